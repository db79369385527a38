// The difficulty tool run as a real process: shaken copies of a proof on two
// tiny levels, the player model on levels a person always or never finishes
// and on a shipped level, and the folders, files and outputs it refuses.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support.h"

namespace {

// Runs the tool with `args` in `dir`; its standard output, and the status
// and standard error when asked for.
std::string run_difficulty(const std::string &dir, const std::string &args, int *status, std::string *err = nullptr)
{
    ProcessResult r = run_process(dir, std::string(TOOL_RUNNER) + "'" + DIFFICULTY_EXE + "' " + args + " >.stdout");
    *status = r.status;
    if (err)
        *err = r.err;
    return read_file(dir + "/.stdout");
}

// The last figure printed on the table row of the level named `name` (the
// shaken copies' share); -1 when there is no such row.
double share_of(const std::string &out, const std::string &name)
{
    size_t row = out.find(" | " + name + " | ");
    if (row == std::string::npos)
        return -1;
    size_t last = out.rfind("| ", out.find('\n', row) - 2);
    double share = -1;
    sscanf(out.c_str() + last, "| %lf%%", &share);
    return share;
}

// The model's runs that finished and the runs in all, from the first line of
// a one-file report ("... : 7 of 40 runs, ..."); -1 each when not found.
void finishes_of(const std::string &out, int *finished, int *runs)
{
    *finished = *runs = -1;
    size_t at = out.find(": ", out.find("finishes this"));
    if (at != std::string::npos)
        sscanf(out.c_str() + at, ": %d of %d runs", finished, runs);
}

// Level 0: exits all round the start, so any motion at all finishes.
// Level 1: a bridge one cell wide over the void, so slips sideways fall.
// Both proofs hold right.
void write_levels(const std::string &dir)
{
    write_file(dir + "/level0.txt", "#####\n#EEE#\n#ESE#\n#EEE#\n#####\n@10@Box@\n");
    write_file(dir + "/level1.txt",
               "................\n"
               ".S____________E.\n"
               "................\n"
               "@10@Bridge@\n");
    std::filesystem::create_directories(dir + "/solutions");
    write_file(dir + "/solutions/level0.replay", "vortexroll-replay 1\nlevel 0\n60 R\n");
    write_file(dir + "/solutions/level1.replay", "vortexroll-replay 1\nlevel 1\n300 R\n");
}

TEST(Difficulty, ForgivingLevelKeepsEveryCopyAndADropLosesSome)
{
    std::string dir = make_temp_dir("difficulty");
    write_levels(dir);
    int status = -1;
    std::string out = run_difficulty(dir, "--runs 4 --chance 20 --copies 100 .", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("| 0 | Box | 10 s | 0."), std::string::npos) << out;
    EXPECT_EQ(share_of(out, "Box"), 100.0) << out;
    EXPECT_GT(share_of(out, "Bridge"), 0.0) << out;
    EXPECT_LT(share_of(out, "Bridge"), 100.0) << out;
    // The same copies and runs every time: the figure is a measure, not a sample.
    EXPECT_EQ(run_difficulty(dir, "--runs 4 --chance 20 --copies 100 .", &status), out);
}

TEST(Difficulty, AProofThatDoesNotFinishOrIsAnotherLevelsIsAnErrorAndBadUsageIsTwo)
{
    std::string dir = make_temp_dir("difficulty_bad");
    write_levels(dir);
    std::string err;
    int status = -1;
    // Level 1's proof: too short to reach the exit, or written for level 0.
    struct BadProof {
        const char *replay;
        const char *message;
    };
    const BadProof bad_proofs[] = {
        {"vortexroll-replay 1\nlevel 1\n30 R\n", "does not reach the exit within the limit"},
        {"vortexroll-replay 1\nlevel 0\n300 R\n", "is the proof of level 0"},
    };
    for (const BadProof &bad : bad_proofs) {
        SCOPED_TRACE(bad.message);
        write_file(dir + "/solutions/level1.replay", bad.replay);
        std::string out = run_difficulty(dir, "--runs 2 --copies 10 . 0 1", &status, &err);
        EXPECT_EQ(status, 1);
        EXPECT_NE(out.find("| 0 | Box |"), std::string::npos) << out;
        EXPECT_EQ(out.find("| 1 |"), std::string::npos) << out;
        EXPECT_NE(err.find(bad.message), std::string::npos) << err;
    }
    for (const char *usage : {"--chance 200 .", "--runs 0 .", "--reaction x .", ". 1x", "", "--runs 3 level0.txt 1"}) {
        SCOPED_TRACE(usage);
        run_difficulty(dir, usage, &status);
        EXPECT_EQ(status, 2);
    }
}

// What a folder or a file the tool cannot use gives: status 1 and the reason,
// never an empty table, a hang or a success.
TEST(Difficulty, FoldersAndFilesItCannotUseAreRefusedWithTheReason)
{
    std::string dir = make_temp_dir("difficulty_refused");
    std::filesystem::create_directories(dir + "/empty");
    std::filesystem::create_directories(dir + "/unproven");
    write_file(dir + "/unproven/level0.txt", "#####\n#EEE#\n#ESE#\n#EEE#\n#####\n@10@Box@\n");
    std::filesystem::create_directories(dir + "/fifo/solutions");
    write_file(dir + "/fifo/level0.txt", "#####\n#EEE#\n#ESE#\n#EEE#\n#####\n@10@Box@\n");
    ASSERT_EQ(mkfifo((dir + "/fifo/solutions/level0.replay").c_str(), 0600), 0);
    std::filesystem::create_directories(dir + "/fifo_level/solutions");
    ASSERT_EQ(mkfifo((dir + "/fifo_level/level0.txt").c_str(), 0600), 0);
    write_file(dir + "/fifo_level/solutions/level0.replay", "vortexroll-replay 1\nlevel 0\n60 R\n");
    struct Refused {
        const char *args;
        const char *reason;
    };
    const Refused cases[] = {
        {"nowhere", "nowhere: No such file or directory"},
        {"empty", "empty has no level0.txt"},
        {"unproven", "unproven has no solutions/ folder"},
        {"fifo", "level0.replay: not a regular file"},
        {"fifo_level", "level0.txt: not a regular file"},
        {"fifo_level/level0.txt", "level0.txt: not a regular file"},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.args);
        int status = -1;
        std::string err;
        std::string out = run_difficulty(dir, std::string("--runs 2 --copies 10 ") + c.args, &status, &err);
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(out.find("| 0 |"), std::string::npos) << out;
    }
}

// A time limit past what milliseconds in 32 bits hold still counts a proof
// that finishes as finishing; a report that cannot be written is a failure.
TEST(Difficulty, AHugeTimeLimitIsNoOverflowAndAFullDiskIsAFailure)
{
    std::string dir = make_temp_dir("difficulty_limits");
    write_levels(dir);
    write_file(dir + "/level0.txt", "#####\n#EEE#\n#ESE#\n#EEE#\n#####\n@2147483647@Box@\n");
    int status = -1;
    std::string out = run_difficulty(dir, "--runs 2 --copies 10 . 0", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("| 0 | Box | 2147483647 s |"), std::string::npos) << out;
    EXPECT_EQ(share_of(out, "Box"), 100.0) << out;
    struct stat full;
    if (stat("/dev/full", &full) != 0)
        GTEST_SKIP() << "no /dev/full here";
    for (const char *args : {"--runs 2 --copies 10 . 0", "--help", "--runs 2 level0.txt"}) {
        SCOPED_TRACE(args);
        ProcessResult r =
            run_process(dir, std::string(TOOL_RUNNER) + "'" + DIFFICULTY_EXE + "' " + args + " >/dev/full");
        EXPECT_EQ(r.status, 1);
        std::string want = full_output_message("cannot write the standard output: No space left on device", r.err);
        EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
    }
}

// The model on levels whose answer is known: a walled corridor any person
// finishes every time; the same corner with a limit of 2 s, which the
// fastest finish makes in 1.97 s, so that the turn must come within 30 ms of
// the best moment: no person does. With a second more, every run finishes.
// One level a case, so that the slow runs under an emulator share the cores.
const char CORNER[] =
    "############\n"
    "#S_________#\n"
    "##########_#\n"
    "##########_#\n"
    "##########_#\n"
    "##########_#\n"
    "##########_#\n"
    "##########E#\n"
    "############\n";
const char CORRIDOR[] =
    "..................\n"
    ".________________.\n"
    ".S______________E.\n"
    ".________________.\n"
    "..................\n"
    "@20@Corridor@\n";

struct KnownLevel {
    const char *name;
    std::string text;
    int finished; // of 100 runs
};

void PrintTo(const KnownLevel &c, std::ostream *os)
{
    *os << c.name;
}

class DifficultyKnown : public ::testing::TestWithParam<KnownLevel> {};

TEST_P(DifficultyKnown, ThePersonAlwaysFinishesACorridorAndNeverAFinishThatNeedsPrecision)
{
    const KnownLevel &c = GetParam();
    std::string dir = make_temp_dir(std::string("difficulty_person_") + c.name);
    write_file(dir + "/" + c.name + ".txt", c.text);
    int status = -1, finished, runs;
    std::string out = run_difficulty(dir, std::string("--runs 100 ") + c.name + ".txt", &status);
    EXPECT_EQ(status, 0) << out;
    finishes_of(out, &finished, &runs);
    EXPECT_EQ(runs, 100) << out;
    EXPECT_EQ(finished, c.finished) << out;
}

INSTANTIATE_TEST_SUITE_P(Levels, DifficultyKnown,
                         ::testing::Values(KnownLevel{"corridor", CORRIDOR, 100},
                                           KnownLevel{"precise", std::string(CORNER) + "@2@Precise@\n", 0},
                                           KnownLevel{"roomy", std::string(CORNER) + "@3@Roomy@\n", 100}),
                         [](const ::testing::TestParamInfo<KnownLevel> &level) { return std::string(level.param.name); });

// The runs are fixed: the same report twice, and in words.
TEST(Difficulty, ThePersonsRunsAreTheSameEveryTime)
{
    std::string dir = make_temp_dir("difficulty_person_again");
    write_file(dir + "/corridor.txt", CORRIDOR);
    int status = -1;
    std::string once = run_difficulty(dir, "--runs 20 corridor.txt", &status);
    EXPECT_EQ(run_difficulty(dir, "--runs 20 corridor.txt", &status), once);
    EXPECT_NE(once.find("a person finishes this almost every time: 20 of 20 runs"), std::string::npos) << once;
}

// Slower reactions never make a person better: on shipped levels that are
// neither easy nor impossible, the figure with a reaction twice as long is
// not above the usual one by more than their uncertainty.
TEST(Difficulty, ALongerReactionNeverRaisesTheFigureOnAShippedLevel)
{
    // 240 runs of the model: over 20 minutes under an emulator, where every
    // float operation is a library call. The model's arithmetic is the
    // game's own step, which the digest tests hold to the desktop's there.
    if (TOOL_RUNNER[0] != '\0')
        GTEST_SKIP() << "240 model runs are too slow under an emulator; the desktop runs them";
    std::string dir = make_temp_dir("difficulty_reaction");
    for (const char *level : {"level2.txt", "level7.txt"}) {
        SCOPED_TRACE(level);
        std::string path = std::string(source_dir()) + "/data/" + level;
        int status = -1, usual, slow, runs;
        finishes_of(run_difficulty(dir, "--runs 60 '" + path + "'", &status), &usual, &runs);
        ASSERT_EQ(runs, 60);
        finishes_of(run_difficulty(dir, "--runs 60 --reaction 400 '" + path + "'", &status), &slow, &runs);
        ASSERT_EQ(runs, 60);
        double p = usual / 60.0, q = slow / 60.0;
        double margin = 2 * sqrt((p * (1 - p) + q * (1 - q)) / 60.0) + 1 / 60.0;
        EXPECT_LE(q, p + margin) << usual << " of 60 usually, " << slow << " of 60 reacting in 400 ms";
    }
}

}  // namespace
