// The level loader: the worked example to the byte in every line-end style,
// the edge cases of the format, the choices for malformed files, the fallback
// to level 0 and the two ways a load ends the game.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fuzz/level_invariants.h"
#include "tests/level_fixture.h"

using namespace std::string_literals;

// The same map and trailer with LF, CR LF and CR line ends.
class WorkedExampleTest : public LevelLoadTest, public testing::WithParamInterface<const char *> {
};

TEST_P(WorkedExampleTest, LoadsToTheByte)
{
    std::string bytes = read_file(std::string(source_dir()) + "/tests/fixtures/levels/" + GetParam());
    ASSERT_FALSE(bytes.empty());
    load(bytes);

    EXPECT_EQ(game.level_cols, 5);
    EXPECT_EQ(game.level_rows, 4);
    EXPECT_EQ(map_text(), "#####"
                          "#S_o#"
                          "#__E#"
                          "#####");
    EXPECT_EQ(game.start_x, 48.0f);
    EXPECT_EQ(game.start_y, 48.0f);
    EXPECT_EQ(game.attempt.ball_x, 48.0f);
    EXPECT_EQ(game.attempt.ball_y, 48.0f);
    EXPECT_EQ(game.attempt.scroll_x, 112.0f);
    EXPECT_EQ(game.attempt.scroll_y, 72.0f);
    ASSERT_EQ(game.coin_count, 1);
    EXPECT_EQ(game.coins[0].x, 112.0f);
    EXPECT_EQ(game.coins[0].y, 48.0f);
    EXPECT_EQ(game.coins[0].colour, 0xFFFF00u);
    EXPECT_EQ(game.coins[0].radius, 8);
    EXPECT_EQ(game.coins[0].taken, 0);
    EXPECT_EQ(game.attempt.coins_taken, 0);
    EXPECT_EQ(game.time_limit, 45);
    EXPECT_STREQ(game.level_name, "First steps");

    struct Flags {
        int c, r, flags;
    };
    const Flags table[] = {{1, 1, 0x8F}, {2, 1, 0x83}, {3, 1, 0xE3}, {1, 2, 0x3E},
                           {2, 2, 0x38}, {3, 2, 0xF8}, {0, 0, 0x50}};
    for (const Flags &f : table)
        EXPECT_EQ(edges(f.c, f.r), f.flags) << "cell (" << f.c << ", " << f.r << ")";
    EXPECT_EQ(level_fault(0, 0), "");
}

INSTANTIATE_TEST_SUITE_P(LineEnds, WorkedExampleTest,
                         testing::Values("worked_example_lf.txt", "worked_example_crlf.txt",
                                         "worked_example_cr.txt"));

TEST_F(LevelLoadTest, EachMapCharacterStoresItsCode)
{
    load("._SEo<>^v#=~\n");
    const int codes[] = {TILE_VOID, TILE_FLOOR, TILE_START, TILE_EXIT, TILE_COIN, TILE_PUSH_LEFT,
                         TILE_PUSH_RIGHT, TILE_PUSH_UP, TILE_PUSH_DOWN, TILE_WALL, TILE_SLIPPERY, TILE_ROUGH};
    ASSERT_EQ(game.level_cols, 12);
    for (int c = 0; c < 12; c++)
        EXPECT_EQ(tile(c, 0), codes[c]) << "column " << c;
}

TEST_F(LevelLoadTest, EveryTileFixtureLoads)
{
    load(read_file(std::string(source_dir()) + "/tests/fixtures/levels/every_tile.txt"));
    EXPECT_EQ(map_text(), "##########"
                          "#S_o<>^v=#"
                          "#~~.._o__#"
                          "#__####__#"
                          "#v_=E..o_#"
                          "##########");
    EXPECT_EQ(game.coin_count, 3);
    EXPECT_EQ(game.time_limit, 120);
    EXPECT_STREQ(game.level_name, "Every tile\non two lines");
    EXPECT_EQ(level_fault(0, 0), "");
}

TEST_F(LevelLoadTest, StartsANewAttempt)
{
    for (int i = 0; i < 30; i++) {
        dots_base_[i] = 0.25f * (float)i - 3.0f;
        dots_[i] = 99.0f;
    }
    game.attempt.input.held = REPLAY_LEFT | REPLAY_RIGHT | REPLAY_UP | REPLAY_DOWN;
    game.attempt.vel_x = game.attempt.vel_y = game.attempt.spin_x = game.attempt.spin_y = 2.5f;
    game.attempt.spin_travel = 7.0f;
    game.attempt.exit_credited = 1;
    game.attempt.coins_taken = 4;
    game.score = 1234;
    test_clock_ms = 777000;

    load("S_o\n");

    EXPECT_EQ(level_fault(0, 0), "");  // controls, motion, coins_taken, ball and scroll
    EXPECT_EQ(game.score, 1234);
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(dots_[i], dots_base_[i]) << "dot value " << i;
    EXPECT_EQ(game.attempt.sim_ticks, 777000);
    EXPECT_EQ(game.attempt.play_start_ticks, 777000);
}

// One malformed or unusual file and what it must load as.
struct FormatCase {
    const char *what;
    std::string bytes;
    int cols, rows;
    const char *map;  // tiles row by row, "." for void
    int32_t time_limit;
    std::string name;
};

// Names the case in failure messages instead of dumping its bytes.
static void PrintTo(const FormatCase &c, std::ostream *out) { *out << c.what; }

class FormatCaseTest : public LevelLoadTest, public testing::WithParamInterface<FormatCase> {
};

TEST_P(FormatCaseTest, LoadsAsTheRulesSay)
{
    const FormatCase &c = GetParam();
    load(c.bytes);
    EXPECT_EQ(game.level_cols, c.cols);
    EXPECT_EQ(game.level_rows, c.rows);
    EXPECT_EQ(map_text(), c.map);
    EXPECT_EQ(game.time_limit, c.time_limit);
    EXPECT_EQ(std::string(game.level_name), c.name);
    EXPECT_EQ(level_fault(0, 0), "");
}

static std::string repeat(char ch, int count) { return std::string((size_t)count, ch); }

// `piece` written `count` times, made by doubling: millions of rows cost a
// few copies rather than an append a row (under an emulator, seconds).
static std::string repeat_text(const std::string &piece, int64_t count)
{
    size_t want = piece.size() * (size_t)count;
    std::string text = count > 0 ? piece : std::string();
    text.reserve(want);
    while (text.size() * 2 <= want)
        text += text;
    return text + text.substr(0, want - text.size());
}

static const FormatCase FORMAT_CASES[] = {
    {"blanks between cells are skipped", "___\n_ S\t_\n___\n", 3, 3, "____S____", 10, "level0.txt"},
    {"blanks on the first line count towards the width", "_ _\n___\n", 3, 2, "_____.", 10, "level0.txt"},
    {"a ragged line shifts every later cell", "#__\n_#__\n__#\n", 3, 3, "#___#____", 10, "level0.txt"},
    {"CR LF: the LFs are skipped and not counted", "__\r\n__\n__\r\n", 2, 2, "____", 10, "level0.txt"},
    {"time without digits", "S\n@abc@N@", 1, 1, "S", 0, "N"},
    {"negative time", "S\n@-5@N@", 1, 1, "S", -5, "N"},
    {"time with a plus sign", "S\n@+7@N@", 1, 1, "S", 7, "N"},
    {"blanks before the digits", "S\n@ 90@N@", 1, 1, "S", 90, "N"},
    {"line end and tab before the digits", "S\n@\n\t12s@N@", 1, 1, "S", 12, "N"},
    {"time beyond int32 saturates", "S\n@99999999999@N@", 1, 1, "S", INT32_MAX, "N"},
    {"time below int32 saturates", "S\n@-99999999999@N@", 1, 1, "S", INT32_MIN, "N"},
    {"file ends right after the second @", "S\n@30@", 1, 1, "S", 30, ""},
    {"empty name between two @", "S\n@30@@", 1, 1, "S", 30, ""},
    {"name running to the end keeps its line end", "S\n@30@Long way\n", 1, 1, "S", 30, "Long way\n"},
    {"name keeps its spaces; nothing after the third @ is read", "S\n@30@ A  b @9@x", 1, 1, "S", 30, " A  b "},
    {"@ on the last grid line drops that line", "___\n_S_\n___@20@x@", 3, 2, "____S_", 20, "x"},
    {"a blank line before the trailer adds a row", "S_\n__\n\n@5@x@", 2, 3, "S___..", 0, ""},
    {"characters outside the twelve are void", "aS1\n\x80Z#\n", 3, 2, ".S...#", 10, "level0.txt"},
    {"a grid that ends early leaves void cells", "___\n_\n", 3, 2, "____..", 10, "level0.txt"},
    {"NUL bytes are skipped in the grid and end the name", "S_\n\0_S\n@3@ab\0cd@"s, 2, 2,
     "S__S", 3, "ab"},
    // The choices for files the format leaves open.
    {"no line end: one row of its cell characters", "_S E", 3, 1, "_SE", 10, "level0.txt"},
    {"no line end, with a trailer", "_S\tE@7@Solo@", 3, 1, "_SE", 7, "Solo"},
    {"first line empty: no cells", "\n_S_\n___\n@5@Empty@", 0, 3, "", 5, "Empty"},
    {"empty file", "", 0, 1, "", 10, "level0.txt"},
    {"only an @", "@", 0, 1, "", 0, ""},
    {"a lone CR", "\r", 0, 1, "", 10, "level0.txt"},
    {"file ends inside the time field: empty name", "S\n@12", 1, 1, "S", 12, ""},
    {"time field cut at 79 characters, the rest skipped to its @", "S\n@" + repeat('0', 77) + "12345@ok@", 1, 1,
     "S", 12, "ok"},
    {"name cut at 79 characters", "S\n@1@" + repeat('n', 100) + "@", 1, 1, "S", 1, repeat('n', 79)},
};

INSTANTIATE_TEST_SUITE_P(Files, FormatCaseTest, testing::ValuesIn(FORMAT_CASES),
                         [](const testing::TestParamInfo<FormatCase> &param) {
                             return "case" + std::to_string(param.index);
                         });

TEST_F(LevelLoadTest, LevelWithoutTrailerIsNamedAfterItsFile)
{
    write_level("S\n@1@Zero@", 0);
    load("S_\n", 3);
    EXPECT_EQ(game.level_number, 3);
    EXPECT_EQ(game.time_limit, 10);
    EXPECT_STREQ(game.level_name, "level3.txt");
}

TEST_F(LevelLoadTest, LaterStartWins)
{
    load("S_\n_S\n");
    EXPECT_EQ(game.start_x, 48.0f);
    EXPECT_EQ(game.start_y, 48.0f);
}

TEST_F(LevelLoadTest, LevelWithoutStartKeepsThePreviousStart)
{
    load("__\n_S\n");
    load("o_E\n");
    EXPECT_EQ(game.start_x, 48.0f);
    EXPECT_EQ(game.start_y, 48.0f);
    EXPECT_EQ(level_fault(48, 48), "");  // ball and scroll follow the kept start
}

TEST_F(LevelLoadTest, WallFlagsEachNeighbourWithItsOwnBit)
{
    load("___\n_#_\n___\n");
    EXPECT_EQ(edges(0, 0), EDGE_DOWN_RIGHT);
    EXPECT_EQ(edges(1, 0), EDGE_DOWN);
    EXPECT_EQ(edges(2, 0), EDGE_DOWN_LEFT);
    EXPECT_EQ(edges(0, 1), EDGE_RIGHT);
    EXPECT_EQ(edges(1, 1), 0);
    EXPECT_EQ(edges(2, 1), EDGE_LEFT);
    EXPECT_EQ(edges(0, 2), EDGE_UP_RIGHT);
    EXPECT_EQ(edges(1, 2), EDGE_UP);
    EXPECT_EQ(edges(2, 2), EDGE_UP_LEFT);
}

TEST_F(LevelLoadTest, BorderWallsFlagOnlyCellsInsideTheMap)
{
    load("#\n");
    EXPECT_EQ(edges(0, 0), 0);
    load("##\n##\n");
    EXPECT_EQ(edges(0, 0), EDGE_RIGHT | EDGE_DOWN | EDGE_DOWN_RIGHT);
    EXPECT_EQ(edges(1, 0), EDGE_LEFT | EDGE_DOWN_LEFT | EDGE_DOWN);
    EXPECT_EQ(edges(0, 1), EDGE_UP | EDGE_UP_RIGHT | EDGE_RIGHT);
    EXPECT_EQ(edges(1, 1), EDGE_UP | EDGE_UP_LEFT | EDGE_LEFT);
}

TEST_F(LevelLoadTest, CoinsFollowCellOrder)
{
    load("o_o\n_o_\n");
    ASSERT_EQ(game.coin_count, 3);
    const float centres[3][2] = {{16, 16}, {80, 16}, {48, 48}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(game.coins[i].x, centres[i][0]) << "coin " << i;
        EXPECT_EQ(game.coins[i].y, centres[i][1]) << "coin " << i;
    }
    load("S_E\n");
    EXPECT_EQ(game.coin_count, 0);
    EXPECT_NE(game.coins, nullptr);
}

TEST_F(LevelLoadTest, MissingLevelFallsBackToLevelZeroKeepingTheScore)
{
    write_level("S_E\n@9@Zero@", 0);
    game.level_number = 4;
    game.score = 4321;
    load_level();
    EXPECT_EQ(game.level_number, 0);
    EXPECT_EQ(game.score, 4321);
    EXPECT_STREQ(game.level_name, "Zero");
    EXPECT_EQ(map_text(), "S_E");
}

// A first line of `cols` floors and `rows` - 1 more line ends: a map of
// cols x rows cells in very few bytes.
static std::string sized_map(int cols, int rows)
{
    return repeat('_', cols) + "\n" + repeat('\n', rows - 1);
}

// 257 x 65281 is 2^24 + 1: one cell above the limit.
static std::string map_one_cell_too_large() { return sized_map(257, 65281); }

TEST_F(LevelLoadTest, MapAboveTheCellLimitFallsBackToLevelZero)
{
    write_level("S_E\n@9@Zero@", 0);
    load(map_one_cell_too_large(), 1);
    EXPECT_EQ(game.level_number, 0);
    EXPECT_STREQ(game.level_name, "Zero");
    EXPECT_EQ(map_text(), "S_E");
}

TEST_F(LevelLoadTest, MapAtTheCellLimitLoads)
{
    load(sized_map(4096, 4096), 1);
    ASSERT_EQ(game.level_number, 1);
    ASSERT_EQ(game.level_cols, 4096);
    ASSERT_EQ(game.level_rows, 4096);
    EXPECT_EQ(tile(4095, 0), TILE_FLOOR);
    EXPECT_EQ(tile(0, 1), TILE_VOID);
    EXPECT_EQ(tile(4095, 4095), TILE_VOID);
    EXPECT_EQ(game.coin_count, 0);
}

TEST_F(LevelLoadTest, MapOfNoColumnsButTooManyRowsFallsBack)
{
    write_level("S_E\n@9@Zero@", 0);
    load(repeat('\n', (int)LEVEL_MAX_CELLS + 1), 1);
    EXPECT_EQ(game.level_number, 0);
    EXPECT_EQ(map_text(), "S_E");
}

TEST_F(LevelLoadTest, UnreadableLevelFallsBackToLevelZero)
{
    write_level("S_E\n@9@Zero@", 0);
    ASSERT_EQ(mkdir("level2.txt", 0755), 0);
    game.level_number = 2;
    load_level();
    EXPECT_EQ(game.level_number, 0);
    EXPECT_STREQ(game.level_name, "Zero");
}

// Files the watch on a level's reading must judge exactly as the parser
// does: around each of the limits on the width, the rows and the cells.
TEST(LevelWatchTest, StopsForExactlyTheMapsTheParserRefuses)
{
    const int M = (int)LEVEL_MAX_CELLS;
    struct Case {
        const char *what;
        std::string bytes;
        bool too_large;
    };
    const std::vector<Case> cases = {
        {"first line at the width limit", repeat('_', M) + "\n@5@w@", false},
        {"first line one over", repeat('_', M + 1) + "\n", true},
        {"no line end: limit cells, then blanks and a trailer", repeat('_', M) + "   @5@w@" + repeat(' ', 99), false},
        {"no line end: one cell over", repeat('_', M + 1), true},
        {"no line end: long text after the first @", "_@" + repeat('x', M + 9), false},
        {"no columns, rows at the limit", repeat('\n', M), false},
        {"no columns, one row over", repeat('\n', M + 1), true},
        {"4096 x 4096", sized_map(4096, 4096), false},
        {"257 x 65281", map_one_cell_too_large(), true},
        {"rows after the first @ are not counted", "__\n@1@n@" + repeat('\n', M), false},
        {"CR LF rows count once each", repeat_text("_\r\n", M) + "@9@tall@", false},
        {"CR LF, one row over", "_\r\n_" + repeat('\r', M), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t *bytes = (const uint8_t *)c.bytes.data();
        StagedLevel level = {};
        const char *reason = parse_level(bytes, c.bytes.size(), "level1.txt", &level, nullptr);
        free_staged_level(&level);
        ASSERT_EQ(reason == LEVEL_TOO_LARGE, c.too_large) << (reason ? reason : "parsed");
        // In one piece, and in the pieces a read gives.
        LevelSizeWatch whole = {}, pieces = {};
        EXPECT_EQ(watch_level_bytes(&whole, bytes, c.bytes.size()) == LEVEL_TOO_LARGE, c.too_large);
        const char *said = nullptr;
        for (size_t at = 0; at < c.bytes.size() && !said; at += 4093)
            said = watch_level_bytes(&pieces, bytes + at, std::min<size_t>(4093, c.bytes.size() - at));
        EXPECT_EQ(said == LEVEL_TOO_LARGE, c.too_large);
    }
}

// The longest file the game reads: a map of the most cells in one column,
// a CR LF after every row, its trailer, and blank lines after it up to the
// byte limit. One byte more and it is refused.
TEST_F(LevelLoadTest, FileAtTheByteLimitLoadsAndOneByteMoreFallsBack)
{
    write_level("S_E\n@9@Zero@", 0);
    std::string tall = repeat_text("_\r\n", LEVEL_MAX_CELLS - 1);
    tall.reserve((size_t)LEVEL_MAX_BYTES + 1);
    tall += "S\r\n@9@Tall@";
    tall.append((size_t)LEVEL_MAX_BYTES - tall.size(), '\n');
    load(tall, 1);
    ASSERT_EQ(game.level_number, 1);
    EXPECT_STREQ(game.level_name, "Tall");
    EXPECT_EQ(game.level_cols, 1);
    EXPECT_EQ(game.level_rows, LEVEL_MAX_CELLS);
    EXPECT_EQ(tile(0, (int)LEVEL_MAX_CELLS - 1), TILE_START);
    tall += '\n';
    load(tall, 1);
    EXPECT_EQ(game.level_number, 0);
    EXPECT_STREQ(game.level_name, "Zero");
}

// Names that lead to no regular file are refused unread, never waited on.
TEST_F(LevelLoadTest, NoRegularFileFallsBackToLevelZero)
{
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "the browser build's file system has no FIFOs or devices";
#endif
    const char *makes[] = {"fifo", "zero", "loop"};
    for (const char *make : makes) {
        SCOPED_TRACE(make);
        write_level("S_E\n@9@Zero@", 0);
        unlink("level4.txt");
        if (strcmp(make, "fifo") == 0)
            ASSERT_EQ(mkfifo("level4.txt", 0644), 0);
        else
            ASSERT_EQ(symlink(strcmp(make, "zero") == 0 ? "/dev/zero" : "level4.txt", "level4.txt"), 0);
        game.level_number = 4;
        load_level();
        EXPECT_EQ(game.level_number, 0);
        EXPECT_STREQ(game.level_name, "Zero");
    }
}

// The two loads that end the process, each in a child of the test program
// (where there are child processes: not under Node.js).
#if GTEST_HAS_DEATH_TEST
using LevelLoadDeathTest = LevelLoadTest;

TEST_F(LevelLoadDeathTest, MissingLevelZeroEndsQuietlyWithStatusZero)
{
    game.level_number = 0;
    EXPECT_EXIT(load_level(), testing::ExitedWithCode(0), "^$");
    game.level_number = 5;
    EXPECT_EXIT(load_level(), testing::ExitedWithCode(0), "^$");
}

TEST_F(LevelLoadDeathTest, UnplayableLevelZeroEndsWithMessageAndStatusOne)
{
    write_level(map_one_cell_too_large(), 0);
    game.level_number = 2;
    EXPECT_EXIT(load_level(), testing::ExitedWithCode(1),
                "^Unable to load level level0.txt: the map has more cells than the game accepts\n$");
    ASSERT_EQ(unlink("level0.txt"), 0);
    ASSERT_EQ(mkdir("level0.txt", 0755), 0);
    EXPECT_EXIT(load_level(), testing::ExitedWithCode(1),
                "^Unable to load level level0.txt: the file cannot be read\n$");
}

// Level 0 exists but cannot be had: every such load ends with the system's
// reason, never quietly.
TEST_F(LevelLoadDeathTest, LevelZeroThatCannotBeOpenedEndsWithItsReason)
{
    game.level_number = 3;
    ASSERT_EQ(symlink("level0.txt", "level0.txt"), 0);
    // The reason is the C library's own words for ELOOP (glibc and musl word
    // it differently).
    EXPECT_EXIT(load_level(), testing::ExitedWithCode(1),
                std::string("^Unable to load level level0.txt: ") + strerror(ELOOP) + "\n$");
    ASSERT_EQ(unlink("level0.txt"), 0);
    // The game's folder deleted under it: the file is not merely absent.
    std::string gone = make_temp_dir("gone");
    EXPECT_EXIT(
        {
            if (chdir(gone.c_str()) == 0 && rmdir(gone.c_str()) == 0)
                load_level();
        },
        testing::ExitedWithCode(1), "^Unable to load level level0.txt: its folder has been deleted\n$");
    // A link to nowhere is a level 0 that does not exist.
    ASSERT_EQ(symlink("nowhere.txt", "level0.txt"), 0);
    EXPECT_EXIT(load_level(), testing::ExitedWithCode(0), "^$");
}
#endif
