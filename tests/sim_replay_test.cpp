// Replay files: what parses, what is rejected and why, the written form,
// and playing one through the real loader.
#include <unistd.h>

#include "tests/sim_fixture.h"
#include "tools/replay/replay.h"

namespace {

const char HEAD[] = "vortexroll-replay 1\nlevel 3\n";

// Line ends, comments, blank lines, direction sets in any order.
TEST(ReplayParse, ReadsRunsInOrder)
{
    Replay r;
    std::string error;
    ASSERT_TRUE(parse_replay("vortexroll-replay 1\r\n# a comment\n\nlevel 12\r\n120 R\n  35\tUL \n10 -\n"
                             "1 DRUL\n# end\n7 D",
                             &r, &error))
        << error;
    EXPECT_EQ(r.level_number, 12);
    ASSERT_EQ(r.runs.size(), 5u);
    EXPECT_EQ(r.runs[0].steps, 120);
    EXPECT_EQ(r.runs[0].held, REPLAY_RIGHT);
    EXPECT_EQ(r.runs[1].steps, 35);
    EXPECT_EQ(r.runs[1].held, REPLAY_UP | REPLAY_LEFT);
    EXPECT_EQ(r.runs[2].held, 0);
    EXPECT_EQ(r.runs[3].held, REPLAY_LEFT | REPLAY_RIGHT | REPLAY_UP | REPLAY_DOWN);
    EXPECT_EQ(r.runs[4].steps, 7);
    EXPECT_EQ(r.runs[4].held, REPLAY_DOWN);

    ASSERT_TRUE(parse_replay("vortexroll-replay 1\nlevel 0\n", &r, &error)) << error;
    EXPECT_EQ(r.level_number, 0);
    EXPECT_TRUE(r.runs.empty());
}

// Every malformed input is refused with the line at fault, and leaves the
// caller's replay untouched.
TEST(ReplayParse, RejectsMalformedInput)
{
    struct Case {
        std::string text;
        const char *message;
    };
    const Case cases[] = {
        {"", "line 1: not a vortexroll-replay 1 file"},
        {"vortexroll-replay 2\nlevel 0\n", "line 1: not a vortexroll-replay 1 file"},
        {"# comment first\nvortexroll-replay 1\n", "line 1: not a vortexroll-replay 1 file"},
        {"vortexroll-replay 1\n", "line 1: no \"level N\" line"},
        {"vortexroll-replay 1\n\n10 R\n", "line 3: expected \"level N\""},
        {"vortexroll-replay 1\nlevel -1\n", "line 2: expected \"level N\""},
        {"vortexroll-replay 1\nlevel 2147483648\n", "line 2: expected \"level N\""},
        {"vortexroll-replay 1\nlevel 3x\n", "line 2: expected \"level N\""},
        {"vortexroll-replay 1\nlevel\n", "line 2: expected \"level N\""},
        {std::string(HEAD) + "level 4\n", "line 3: expected a step count from 1 and directions"},
        {std::string(HEAD) + "0 R\n", "line 3: expected a step count from 1 and directions"},
        {std::string(HEAD) + "-5 R\n", "line 3: expected a step count from 1 and directions"},
        {std::string(HEAD) + "99999999999 R\n", "line 3: expected a step count from 1 and directions"},
        {std::string(HEAD) + "10000001 R\n", "line 3: expected a step count from 1 and directions"},
        {std::string(HEAD) + "10\n", "line 3: expected a step count from 1 and directions"},
        {std::string(HEAD) + "10 R U\n", "line 3: too many words"},
        {std::string(HEAD) + "10 RR\n", "line 3: directions must be \"-\" or letters of LRUD, each once"},
        {std::string(HEAD) + "10 r\n", "line 3: directions must be \"-\" or letters of LRUD, each once"},
        {std::string(HEAD) + "10 -R\n", "line 3: directions must be \"-\" or letters of LRUD, each once"},
        {std::string(HEAD) + "10 --\n", "line 3: directions must be \"-\" or letters of LRUD, each once"},
        {std::string(HEAD) + "10000000 R\n1 L\n", "line 4: replay holds too many steps"},
        {std::string(HEAD) + "1 R" + std::string(300, ' ') + "\n", "line 3: line too long"},
        {std::string(HEAD) + std::string("1 R\0\n", 5), "line 3: NUL byte in line"},
        {std::string(HEAD) + "1 \xff\n", "line 3: directions must be \"-\" or letters of LRUD, each once"},
    };
    for (const Case &c : cases) {
        Replay r = {99, {{5, REPLAY_LEFT}}};
        std::string error;
        EXPECT_FALSE(parse_replay(c.text, &r, &error)) << c.message;
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(r.level_number, 99);
        EXPECT_EQ(r.runs.size(), 1u);
    }
}

// The written form reads back as the same replay; equal runs merge.
TEST(ReplayParse, WritesWhatItReads)
{
    Replay r = {5, {}};
    append_replay_steps(&r, REPLAY_RIGHT, 10);
    append_replay_steps(&r, REPLAY_RIGHT, 5);
    append_replay_steps(&r, 0, 3);
    append_replay_steps(&r, REPLAY_DOWN | REPLAY_LEFT, 0);
    append_replay_steps(&r, REPLAY_DOWN | REPLAY_LEFT | REPLAY_UP, 2);
    std::string text = format_replay(r);
    EXPECT_EQ(text, "vortexroll-replay 1\nlevel 5\n15 R\n3 -\n2 LUD\n");
    Replay back;
    std::string error;
    ASSERT_TRUE(parse_replay(text, &back, &error)) << error;
    EXPECT_EQ(format_replay(back), text);

    // A run at the step limit starts a new run instead of growing past it.
    Replay big = {0, {}};
    append_replay_steps(&big, 0, REPLAY_MAX_STEPS);
    append_replay_steps(&big, 0, 1);
    EXPECT_EQ(big.runs.size(), 2u);
}

// Files: missing, oversized, and a good one.
TEST(ReplayParse, ReadsFilesWithinTheSizeLimit)
{
    std::string dir = make_temp_dir("sim_replay_files");
    Replay r;
    std::string error;
    EXPECT_FALSE(read_replay((dir + "/missing.txt").c_str(), &r, &error));
    EXPECT_EQ(error, "cannot open it: no such file");

    std::string big = std::string(HEAD);
    while (big.size() <= REPLAY_MAX_BYTES)
        big += "# padding padding padding padding padding padding padding\n";
    write_file(dir + "/big.txt", big);
    EXPECT_FALSE(read_replay((dir + "/big.txt").c_str(), &r, &error));
    EXPECT_EQ(error, "replay larger than 1 MiB");

    write_file(dir + "/good.txt", std::string(HEAD) + "4 U\n");
    ASSERT_TRUE(read_replay((dir + "/good.txt").c_str(), &r, &error)) << error;
    EXPECT_EQ(r.level_number, 3);
    ASSERT_EQ(r.runs.size(), 1u);
    EXPECT_EQ(r.runs[0].held, REPLAY_UP);
}

// Random damage to a valid replay never crashes the parser: each result is
// either a replay within the limits or a message naming a line.
TEST(ReplayParse, SurvivesDamagedText)
{
    const std::string good = std::string(HEAD) + "120 R\n35 UL\n10 -\n# note\n7 D\n";
    uint32_t seed = 12345;
    int accepted = 0;
    for (int i = 0; i < 3000; i++) {
        std::string text = good;
        for (int k = 0; k < 1 + i % 4; k++) {
            seed = seed * 1103515245u + 12345u;
            size_t at = (seed >> 8) % (text.size() + 1);
            char byte = (char)(seed >> 24);
            if (seed & 1)
                text.insert(at, 1, byte);
            else if (at < text.size())
                text[at] = byte;
        }
        Replay r;
        std::string error;
        if (parse_replay(text, &r, &error)) {
            accepted++;
            int64_t total = 0;
            for (const ReplayRun &run : r.runs) {
                EXPECT_GE(run.steps, 1);
                EXPECT_EQ(run.held & ~15, 0);
                total += run.steps;
            }
            EXPECT_LE(total, REPLAY_MAX_STEPS);
        } else {
            EXPECT_EQ(error.compare(0, 5, "line "), 0) << error;
        }
    }
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 3000);
}

class ReplayPlayTest : public SimTest {};

// The start on the left, a coin, the exit three cells right: holding right
// takes the coin and finishes; the outcome tells the step and the time.
const char CORRIDOR[] =
    "#####\n"
    "So_E_\n"
    "#####\n"
    "@20@Corridor@\n";

TEST_F(ReplayPlayTest, PlaysToTheExit)
{
    std::string dir = make_temp_dir("sim_replay_play");
    write_file(dir + "/level4.txt", CORRIDOR);
    char cwd_before[4096];
    ASSERT_NE(getcwd(cwd_before, sizeof cwd_before), nullptr);
    game.score = 777;

    Replay r;
    std::string error;
    ASSERT_TRUE(parse_replay("vortexroll-replay 1\nlevel 4\n5 -\n500 R\n", &r, &error)) << error;
    ReplayOutcome out = play_replay(r, dir.c_str());
    EXPECT_EQ(out.result, REPLAY_FINISHED);
    EXPECT_EQ(out.coins_taken, 1);
    // The run starts from 0 points: the coin, then 100 + 25 * (20 - s).
    int32_t seconds = (out.play_time_ms - 10) / 1000;
    EXPECT_EQ(out.score, 10 + 100 + 25 * (20 - seconds));
    EXPECT_EQ(out.play_time_ms, out.steps * 10);
    EXPECT_GT(out.steps, 5);
    EXPECT_EQ(game.requested_phase, PHASE_FINISHED);
    EXPECT_EQ(game.tiles[(int32_t)(game.attempt.ball_y / 32) * 5 + (int32_t)(game.attempt.ball_x / 32)], TILE_EXIT);
    char cwd_after[4096];
    ASSERT_NE(getcwd(cwd_after, sizeof cwd_after), nullptr);
    EXPECT_STREQ(cwd_after, cwd_before);

    // Fewer steps than the ball needs: still rolling, every step run.
    ASSERT_TRUE(parse_replay("vortexroll-replay 1\nlevel 4\n5 -\n20 R\n", &r, &error)) << error;
    out = play_replay(r, dir.c_str());
    EXPECT_EQ(out.result, REPLAY_ROLLING);
    EXPECT_EQ(out.steps, 25);
    EXPECT_EQ(out.play_time_ms, 250);

    // Holding left from the start rolls off the open left end.
    ASSERT_TRUE(parse_replay("vortexroll-replay 1\nlevel 4\n1000 L\n", &r, &error)) << error;
    out = play_replay(r, dir.c_str());
    EXPECT_EQ(out.result, REPLAY_FELL);
    EXPECT_EQ(out.score, 0);
    EXPECT_LT(game.attempt.ball_x, 0.0f);
}

// A level file that is not there loads nothing and ends nothing: the loader
// would fall back to level 0, or end the process without one.
TEST_F(ReplayPlayTest, MissingLevelRunsNothing)
{
    std::string dir = make_temp_dir("sim_replay_missing");
    Replay r = {0, {{10, REPLAY_RIGHT}}};
    ReplayOutcome out = play_replay(r, dir.c_str());
    EXPECT_EQ(out.result, REPLAY_NO_LEVEL);
    EXPECT_EQ(out.steps, 0);
    EXPECT_EQ(game.tiles, nullptr);

    write_file(dir + "/level0.txt", CORRIDOR);
    r.level_number = 1;
    out = play_replay(r, dir.c_str());
    EXPECT_EQ(out.result, REPLAY_NO_LEVEL);
    EXPECT_EQ(game.tiles, nullptr);

    out = play_replay(r, (dir + "/no such folder").c_str());
    EXPECT_EQ(out.result, REPLAY_NO_LEVEL);
}

// A level too large to play makes the loader fall back to level 0: that is
// not the replay's level, so nothing runs.
TEST_F(ReplayPlayTest, RefusedLevelRunsNothing)
{
    std::string dir = make_temp_dir("sim_replay_refused");
    write_file(dir + "/level0.txt", CORRIDOR);
    // 4097 x 4097 cells, more than LEVEL_MAX_CELLS, in a file of 8 KiB.
    write_file(dir + "/level2.txt", std::string(4097, '_') + std::string(4097, '\n'));
    Replay r = {2, {{10, REPLAY_RIGHT}}};
    ReplayOutcome out = play_replay(r, dir.c_str());
    EXPECT_EQ(out.result, REPLAY_NO_LEVEL);
    EXPECT_EQ(out.steps, 0);
}

// Without a start cell the ball starts at (0, 0) whatever was loaded before.
TEST_F(ReplayPlayTest, LevelWithoutStartBeginsAtTheOrigin)
{
    std::string dir = make_temp_dir("sim_replay_no_start");
    write_file(dir + "/level0.txt", CORRIDOR);
    write_file(dir + "/level1.txt", "___\n___\n");
    Replay r = {0, {{3, 0}}};
    play_replay(r, dir.c_str());
    EXPECT_EQ(game.attempt.ball_x, 16.0f);
    r.level_number = 1;
    ReplayOutcome out = play_replay(r, dir.c_str());
    EXPECT_EQ(out.result, REPLAY_ROLLING);
    EXPECT_EQ(game.attempt.ball_x, 0.0f);
    EXPECT_EQ(game.attempt.ball_y, 0.0f);
}

// Runs built by hand skip parse_replay's checks: empty runs are skipped.
TEST_F(ReplayPlayTest, HandBuiltRunsAreBounded)
{
    std::string dir = make_temp_dir("sim_replay_hand");
    write_file(dir + "/level0.txt", CORRIDOR);
    Replay r = {0, {{0, REPLAY_RIGHT}, {-4, REPLAY_RIGHT}, {3, REPLAY_UP}}};
    ReplayOutcome out = play_replay(r, dir.c_str());
    EXPECT_EQ(out.result, REPLAY_ROLLING);
    EXPECT_EQ(out.steps, 3);
}

}  // namespace
