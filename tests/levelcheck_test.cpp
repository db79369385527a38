// levelcheck run as a real process: one small file per diagnostic it must
// give, its exit statuses, its reading of hostile files, the shipped levels,
// and --solve writing a replay that the game's own code plays to the exit.
#include <gtest/gtest.h>

#include <math.h>
#include <signal.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "tests/sim_fixture.h"
#include "tests/support.h"
#include "tools/replay/replay.h"

namespace {

// What one run of levelcheck printed and returned.
struct ToolRun {
    int status;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs levelcheck with `args` (already quoted for the shell) in `dir`.
ToolRun run_levelcheck(const std::string &dir, const std::string &args)
{
    ProcessResult r = run_process(dir, std::string(TOOL_RUNNER) + "'" + LEVELCHECK_EXE + "' " + args + " >.stdout");
    return {r.status, read_file(dir + "/.stdout"), r.err};
}

// The game's font, so that the width check does not depend on where the
// test runs.
std::string font_option()
{
    return std::string("--font '") + source_dir() + "/data/font.bmp'";
}

// A case's name with everything but letters and digits made "_".
std::string safe_name(const char *name)
{
    std::string out;
    for (const char *p = name; *p; p++)
        out += isalnum((unsigned char)*p) ? *p : '_';
    return out;
}

// A level that passes every check.
const char GOOD[] = "#####\n#S_E#\n#####\n@20@Ok@\n";

struct DiagnosticCase {
    const char *name;
    std::string level;     // the file's bytes, checked as f.txt
    const char *expected;  // a line (or its start) that must be printed
    int status;
};

const DiagnosticCase DIAGNOSTIC_CASES[] = {
    {"clean", GOOD, "f.txt: 5 x 3 cells, 0 coins, time limit 20 s, name \"Ok\": no errors, no warnings", 0},
    {"no exit", "#####\n#S__#\n#####\n@20@x@\n", "f.txt: error: no exit (\"E\"): the level can never be finished", 1},
    {"no start", "#####\n#__E#\n#####\n@20@x@\n",
     "f.txt: error: no start (\"S\"): the ball would start where the previous level's start was", 1},
    {"a line one cell too long", "#####\n#S_E_#\n#####\n@20@x@\n",
     "f.txt:2:6: error: this line has 6 cells where the first line has 5: its last cell runs on into the next "
     "row, and every later cell moves 1 place on",
     1},
    {"a line two cells short", "#####\n#SE\n#####\n#####\n@20@x@\n",
     "f.txt:2:4: error: this line has 3 cells where the first line has 5: the next row's first 2 cells fill it, "
     "and every later cell moves 2 places back",
     1},
    {"blanks on the first line", "## ##\n#S_E#\n#####\n@20@x@\n",
     "f.txt:1:3: error: the first line has 5 characters, so the map is 5 cells wide, but blanks take no cell "
     "(1 here): every row after it shifts",
     1},
    {"an empty line before the trailer", "#####\n#S_E#\n#####\n\n@20@x@\n",
     "f.txt:4:1: error: this empty line before the trailer adds row 4 to the map, whose 5 cells are taken from the "
     "trailer's text: the game reads a time limit of 0 s and shows the name \"\"",
     1},
    {"an empty line before the trailer is one error", "#####\n#S_E#\n#####\n\n@20@x@\n",
     "f.txt: 5 x 4 cells, 0 coins, time limit 0 s, name \"\": 1 error, no warnings", 1},
    {"an empty line at the end of a file without a trailer", "#####\n#S_E#\n#####\n\n",
     "f.txt:4:1: warning: this empty line before the end of the file adds row 4 to the map, a row of 5 holes", 0},
    {"a name without its closing @", "#####\n#S_E#\n#####\n@20@Open\n",
     "f.txt:4:5: warning: the name has no closing \"@\": the game takes the rest of the file as the name and shows "
     "\"Open\\n\"",
     0},
    {"a short line shifts the grid into the trailer", "#####\n#S_E\n#####\n@20@Short@\n",
     "f.txt: 5 x 3 cells, 0 coins, time limit 0 s, name \"?\": 1 error, no warnings", 1},
    {"the shifted trailer is a note under the short line", "#####\n#S_E\n#####\n@20@Short@\n",
     "f.txt:2:5: error: this line has 4 cells where the first line has 5: the next row's first cell fills it, "
     "and every later cell moves 1 place back\n"
     "f.txt:4:1: note: so the grid is 1 cell short: the map takes its last cells from here, the text after it, "
     "and the trailer is read from the next \"@\" on\n"
     "f.txt:4:5: note: so the time field starts here: the game reads a time limit of 0 s and the name \"\\n\"\n"
     "f.txt:4:11: note: the name has no closing \"@\": the game takes the rest of the file as the name and shows "
     "\"\\n\"\n"
     "f.txt:4:5: note: a time limit of 0 s",
     1},
    {"a time limit with a fraction", "#####\n#S_E#\n#####\n@12.5@x@\n",
     "f.txt:4:4: warning: a time limit with a fraction: the game reads whole seconds, \"12.5\" as 12 s", 0},
    {"text after the trailer", "#####\n#S_E#\n#####\n@20@x@ by me\n",
     "f.txt:4:8: warning: text after the trailer's closing \"@\": the game never reads it", 0},
    {"a last line with no line end", "#####\n#S_E#\n#####@20@x@\n",
     "f.txt:3:1: error: this line does not end with a line end before the trailer, so it is no row of the map", 1},
    {"a map of no cells", "\n#S_E#\n@20@x@\n", "f.txt:1:1: error: the map has no cells: the first line is empty", 1},
    {"a walled-off exit", "#####\n#S#E#\n#####\n@20@x@\n",
     "f.txt:2:4: error: the exit cannot be reached from the start over floor cells", 1},
    {"a hole cuts the way", "#######\n#S_._E#\n#######\n@20@x@\n",
     "f.txt:2:6: error: the exit cannot be reached from the start over floor cells", 1},
    {"a map too large", std::string(5000, '.') + std::string(4000, '\n'),
     "f.txt: error: the map is 5000 x 4000 cells, more than the 16777216 the game accepts", 1},
    {"a character outside the map's", "#####\n#S_E#\n##?##\n@20@x@\n",
     "f.txt:3:3: warning: '?' is not a map character: its cell becomes a hole", 0},
    {"a byte above 127", "#####\n#S_E#\n##\xE9##\n@20@x@\n",
     "f.txt:3:3: warning: '\\xE9' is not a map character: its cell becomes a hole", 0},
    {"two starts", "#####\n#SSE#\n#####\n@20@x@\n",
     "f.txt:2:2: warning: more than one start: the ball starts on the last one, at line 2 column 3", 0},
    {"a coin behind a wall", "#######\n#S_E#o#\n#######\n@20@x@\n",
     "f.txt:2:6: warning: this coin cannot be reached from the start over floor cells", 0},
    {"no trailer", "#####\n#S_E#\n#####\n",
     "f.txt: warning: no trailer (\"@time@name@\"): the time limit is 10 s and the name is the file's name, "
     "\"level0.txt\" when played as level 0",
     0},
    {"a time field over 79 characters", "#####\n#S_E#\n#####\n@20" + std::string(90, ' ') + "@x@\n",
     "f.txt:4:81: warning: the time field is cut after 79 characters: the rest of it is ignored", 0},
    {"a name over 79 characters", "#####\n#S_E#\n#####\n@20@" + std::string(85, 'n') + "@\n",
     "f.txt:4:84: warning: the name is cut after 79 characters: the rest of it is ignored", 0},
    {"a time limit of 0", "#####\n#S_E#\n#####\n@0@x@\n",
     "f.txt:4:2: warning: a time limit of 0 s: the clock shows 0 from the start and the exit pays no time bonus",
     0},
    {"a negative time limit", "#####\n#S_E#\n#####\n@-5@x@\n", "f.txt:4:2: warning: a time limit of -5 s", 0},
    {"a time field without digits", "#####\n#S_E#\n#####\n@soon@x@\n", "f.txt:4:2: warning: a time limit of 0 s",
     0},
    {"a name too wide for the title line", "#####\n#S_E#\n#####\n@20@A name far too long for the title line@\n",
     "f.txt:4:5: warning: the name is too wide for the title line: the screen shows only \"'A name far", 0},
    {"the file ends inside the time field", "#####\n#S_E#\n#####\n@20",
     "f.txt:4:2: warning: the file ends inside the time field: the game reads a time limit of 20 s and shows an "
     "empty name",
     0},
    {"thirty starts", "#" + std::string(30, 'S') + "E#\n@20@x@\n",
     "f.txt: note: 19 more starts before the last one", 0},
    // What the game reads silently, said: text after the time's number, a
    // control byte the grid skips, a NUL that ends the name.
    {"a time limit with a colon", "#####\n#S_E#\n#####\n@1:30@x@\n",
     "f.txt:4:3: warning: text after the time limit's number: the game reads \"1:30\" as 1 s and ignores \":30\"", 0},
    {"a time limit with an exponent", "#####\n#S_E#\n#####\n@1e9@x@\n",
     "f.txt:4:3: warning: text after the time limit's number: the game reads \"1e9\" as 1 s", 0},
    {"an escape byte in a grid line", "#####\n#S\x1b_E#\n#####\n@20@x@\n",
     "f.txt:2:3: warning: the control byte \"\\x1B\" in the grid: the game skips it, it takes no cell", 0},
    {"a NUL byte in a grid line", std::string("#####\n#S_E#\0\n#####\n@20@x@\n", 26),
     "f.txt:2:6: warning: the control byte \"\\x00\" in the grid", 0},
    {"a NUL byte in the name", std::string("#####\n#S_E#\n#####\n@20@Lo\0ng@\n", 29),
     "f.txt:4:7: warning: a NUL byte in the name: the game ends the name here and shows \"Lo\"", 0},
};

// Names a case in test listings instead of dumping its bytes.
void PrintTo(const DiagnosticCase &c, std::ostream *os)
{
    *os << c.name;
}

class LevelcheckDiagnostics : public ::testing::TestWithParam<DiagnosticCase> {};

TEST_P(LevelcheckDiagnostics, PrintsTheMessageAndReturnsTheStatus)
{
    const DiagnosticCase &c = GetParam();
    std::string dir = make_temp_dir(std::string("levelcheck_") + safe_name(c.name));
    write_file(dir + "/f.txt", c.level);
    ToolRun r = run_levelcheck(dir, font_option() + " f.txt");
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // Each expected text starts a line of the output.
    EXPECT_NE(("\n" + r.out).find(std::string("\n") + c.expected), std::string::npos)
        << "expected: " << c.expected << "\ngot:\n" << r.out;
    // Every file ends with its summary line.
    ASSERT_FALSE(r.out.empty());
    size_t last = r.out.rfind('\n', r.out.size() - 2);
    std::string summary = r.out.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(summary.find("f.txt: "), 0u) << summary;
    EXPECT_NE(summary.find(c.status ? "error" : "no errors"), std::string::npos) << summary;
    EXPECT_EQ(r.out.find('\033'), std::string::npos) << "colour codes written to a file";
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelcheckDiagnostics, ::testing::ValuesIn(DIAGNOSTIC_CASES),
                         [](const ::testing::TestParamInfo<DiagnosticCase> &param) {
                             return safe_name(param.param.name);
                         });

TEST(Levelcheck, OneFileWithAnErrorMakesTheStatusOne)
{
    std::string dir = make_temp_dir("levelcheck_many");
    write_file(dir + "/good.txt", GOOD);
    write_file(dir + "/bad.txt", "#####\n#S__#\n#####\n@20@x@\n");
    ToolRun r = run_levelcheck(dir, font_option() + " good.txt bad.txt missing.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("good.txt: 5 x 3 cells, 0 coins, time limit 20 s, name \"Ok\": no errors, no warnings\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("bad.txt: 5 x 3 cells, 0 coins, time limit 20 s, name \"x\": 1 error, no warnings\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("missing.txt: error: cannot open: No such file or directory\n"
                         "missing.txt: not loaded: 1 error, no warnings\n"),
              std::string::npos)
        << r.out;
    // The files are reported in the order given.
    EXPECT_LT(r.out.find("good.txt"), r.out.find("bad.txt"));
    EXPECT_LT(r.out.find("bad.txt"), r.out.find("missing.txt"));
}

// --strict: a warning fails the check, as a level pack's CI wants.
TEST(Levelcheck, StrictTurnsWarningsIntoAFailingStatus)
{
    std::string dir = make_temp_dir("levelcheck_strict");
    write_file(dir + "/good.txt", GOOD);
    write_file(dir + "/warned.txt", "#####\n#S_E#\n##?##\n@20@x@\n");
    const struct {
        const char *args;
        int status;
    } cases[] = {
        {"warned.txt", 0},
        {"--strict warned.txt", 1},
        {"--strict good.txt", 0},
        {"good.txt --strict warned.txt", 1},
        {"--strict --solve good.txt", 2},
    };
    for (const auto &c : cases) {
        ToolRun r = run_levelcheck(dir, font_option() + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
    }
}

TEST(Levelcheck, AFolderIsAnErrorNotACrash)
{
    std::string dir = make_temp_dir("levelcheck_folder");
    std::filesystem::create_directory(dir + "/sub.txt");
    ToolRun r = run_levelcheck(dir, font_option() + " sub.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("sub.txt: error: the game cannot load it: the file cannot be read\n"), std::string::npos)
        << r.out;
}

TEST(Levelcheck, BadUsageIsStatusTwoAndHelpIsZero)
{
    std::string dir = make_temp_dir("levelcheck_usage");
    write_file(dir + "/f.txt", GOOD);
    const struct {
        const char *args;
        int status;
    } cases[] = {
        {"", 2},
        {"--frobnicate f.txt", 2},
        {"--solve", 2},
        {"--solve f.txt f.txt", 2},
        {"-o out.replay f.txt", 2},
        {"--solve --beam 0 f.txt", 2},
        {"--solve --beam 12x f.txt", 2},
        {"--font", 2},
        {"--help", 0},
        {"--version", 0},
    };
    for (const auto &c : cases) {
        ToolRun r = run_levelcheck(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("Try 'levelcheck --help'."), std::string::npos) << c.args;
        }
    }
    ToolRun help = run_levelcheck(dir, "--help");
    EXPECT_EQ(help.out.find("Usage: levelcheck"), 0u);
    EXPECT_NE(help.out.find("--solve"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

// Text with its line ends and runs of blanks made single spaces, and the
// manual page's escapes and the manuals' code marks taken out.
std::string flattened(std::string text)
{
    for (const char *from : {"\\-", "\\(lq", "\\(rq", "\\~", "`"}) {
        const char *to = strcmp(from, "\\-") == 0 ? "-" : strcmp(from, "\\~") == 0 ? " " : strcmp(from, "`") == 0 ? "" : "\"";
        for (size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, strlen(from), to);
    }
    std::string out;
    for (char ch : text) {
        bool blank = ch == ' ' || ch == '\n' || ch == '\t';
        if (!blank)
            out += ch;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    return out;
}

// The items of the list that follows `heading` ("Errors: ") in `text`, up
// to its full stop.
std::vector<std::string> list_items(const std::string &text, const std::string &heading)
{
    std::vector<std::string> items;
    size_t at = text.find(heading);
    if (at == std::string::npos)
        return items;
    std::string list = text.substr(at + heading.size(), text.find('.', at) - at - heading.size());
    for (size_t start = 0; start <= list.size();) {
        size_t end = std::min(list.find("; ", start), list.size());
        items.push_back(list.substr(start, end - start));
        start = end + 2;
    }
    return items;
}

// The lists of errors and warnings in --help are the level makers' manual's
// and the manual page's, item for item.
TEST(Levelcheck, TheLevelManualAndTheManualPageListWhatHelpLists)
{
    std::string dir = make_temp_dir("levelcheck_lists");
    std::string help = flattened(run_levelcheck(dir, "--help").out);
    std::string guide = flattened(read_file(std::string(source_dir()) + "/docs/making-levels.md"));
    std::string manual = flattened(read_file(std::string(source_dir()) + "/packaging/vortexroll-levelcheck.6.in"));
    for (const char *heading : {"Errors: ", "Warnings: "}) {
        std::vector<std::string> items = list_items(help, heading);
        EXPECT_GE(items.size(), 8u) << heading << help;
        for (const std::string &item : items) {
            EXPECT_NE(guide.find(item), std::string::npos) << "docs/making-levels.md lacks \"" << item << "\"";
            EXPECT_NE(manual.find(item), std::string::npos) << "the manual page lacks \"" << item << "\"";
        }
        // And no more: the manual page has as many as --help.
        EXPECT_EQ(list_items(manual, heading).size(), items.size()) << heading;
    }
}

// Every input that once broke the loader: levelcheck reads each one to the
// end, and always the same way as the game does.
TEST(Levelcheck, SurvivesHostileFilesAndReadsThemAsTheGameDoes)
{
    std::filesystem::path folder = std::filesystem::path(source_dir()) / "tests/fuzz/regressions";
    std::string files;
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        files += " '" + entry.path().string() + "'";
        count++;
    }
    ASSERT_GT(count, 0);
    std::string dir = make_temp_dir("levelcheck_hostile");
    ToolRun r = run_levelcheck(dir, font_option() + files);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
    EXPECT_EQ(r.out.find("differently from the game"), std::string::npos) << r.out;
    // One summary line per file: the only lines that end in the warnings' count.
    std::istringstream lines(r.out);
    int summaries = 0;
    for (std::string line; std::getline(lines, line);) {
        size_t end = line.rfind(" warning");
        summaries += end != std::string::npos && (line.substr(end) == " warning" || line.substr(end) == " warnings");
    }
    EXPECT_EQ(summaries, count) << r.out;
}

TEST(Levelcheck, EveryShippedLevelPasses)
{
    std::string dir = make_temp_dir("levelcheck_shipped");
    ToolRun r = run_levelcheck(dir, std::string("'") + source_dir() + "/data'/level*.txt");
    EXPECT_EQ(r.status, 0) << r.out;
    // Warnings too: a shipped level has no unreachable coin and a name that fits.
    EXPECT_EQ(r.out.find(": error:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(": warning:"), std::string::npos) << r.out;
}

// The figures a --solve run printed.
struct SolveFigures {
    double fastest = -1;      // "fastest finish found: X s"
    double all_coins = -1;    // "fastest finish found with ...: Y s"; -1 when not printed
    long low = -1, high = -1; // "suggested time limit: L to H s"
    double finished = -1;     // "finished in T s"
};

// Reads the figures out of `out` for the file `name`.
SolveFigures read_figures(const std::string &out, const std::string &name)
{
    SolveFigures f;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, name.size() + 2, name + ": ") != 0)
            continue;
        const char *rest = line.c_str() + name.size() + 2;
        const char *with = strstr(rest, ": ");
        if (strncmp(rest, "fastest finish found with ", 26) == 0 && with)
            sscanf(with + 2, "%lf", &f.all_coins);
        else
            sscanf(rest, "fastest finish found: %lf", &f.fastest);
        sscanf(rest, "suggested time limit: %ld to %ld s", &f.low, &f.high);
        sscanf(rest, "finished in %lf", &f.finished);
    }
    return f;
}

// --solve on small levels, with and without --coins: whatever the search
// finds, the replay it writes is played by the game's own code to the exit
// in the very time it printed; the fastest with every coin is searched for
// and found where it exists; the suggested limit is 1.5 to 2.5 x the fastest
// finish with every coin (the fastest finish when the level has no coin);
// the warnings follow from the printed figures and the file's limit; the
// status says whether the kept finish is within the limit.
struct SolveCase {
    const char *name;
    std::string level;  // solved as level3.txt
    const char *options;
    int32_t coins;      // coins on the map, every one of them reachable
    int32_t limit;      // the file's time limit
};

// A corridor with a coin on the way, turning back past slippery floor.
const char TURN[] = "##########\n#S__o____#\n######_###\n#E____=__#\n##########\n";
// A straight run to the exit with a coin in a side pocket.
const char POCKET[] = "#######\n#S___E#\n###o###\n#######\n";
// A hall with three coins along the far wall, away from the way to the exit.
const char HALL[] = "###############\n#S___________E#\n#_____________#\n#_____________#\n#o_____o_____o#\n"
                    "###############\n";

const SolveCase SOLVE_CASES[] = {
    {"a limit over three times the fastest", std::string(TURN) + "@20@x@\n", "", 1, 20},
    {"a limit in proportion", std::string(TURN) + "@5@x@\n", "--coins", 1, 5},
    {"a limit below the fastest", "S______________________________E\n@1@x@\n", "", 0, 1},
    {"a coin off the way", std::string(POCKET) + "@2@x@\n", "", 1, 2},
    {"coins off the way, fastest first", std::string(HALL) + "@8@x@\n", "", 3, 8},
    {"coins off the way, coins first", std::string(HALL) + "@8@x@\n", "--coins", 3, 8},
    {"coins off the way, a limit below every coin", std::string(HALL) + "@2@x@\n", "--coins", 3, 2},
};

void PrintTo(const SolveCase &c, std::ostream *os)
{
    *os << c.name;
}

class LevelcheckSolve : public SimTest, public ::testing::WithParamInterface<SolveCase> {};

TEST_P(LevelcheckSolve, ProvesItsFinishAndReportsWhatFollows)
{
    const SolveCase &c = GetParam();
    std::string dir = make_temp_dir(std::string("levelcheck_solve_") + safe_name(c.name));
    write_file(dir + "/level3.txt", c.level);
    ToolRun r = run_levelcheck(dir, std::string("--solve level3.txt -o level3.replay ") + c.options);
    SolveFigures f = read_figures(r.out, "level3.txt");
    ASSERT_GT(f.fastest, 0) << r.out << r.err;
    ASSERT_GT(f.finished, 0) << r.out << r.err;

    // The replay is the proof: it finishes, in the printed time.
    std::string text = read_file(dir + "/level3.replay");
    Replay replay;
    std::string error;
    ASSERT_TRUE(parse_replay(text, &replay, &error)) << error;
    EXPECT_EQ(replay.level_number, 3);
    ReplayOutcome o = play_replay(replay, dir.c_str());
    EXPECT_EQ(o.result, REPLAY_FINISHED);
    char finished[64];
    snprintf(finished, sizeof finished, "level3.txt: finished in %.2f s", o.play_time_ms / 1000.0);
    EXPECT_NE(r.out.find(finished), std::string::npos) << r.out;
    EXPECT_NE(text.find("\n# coins " + std::to_string(o.coins_taken) + "\n"), std::string::npos) << text;
    EXPECT_EQ(r.status, o.play_time_ms <= c.limit * 1000 ? 0 : 1) << r.out;
    // The fastest counts steps to the exit, the finish the clock: one 10 ms
    // step apart at most.
    EXPECT_GE(f.finished + 0.015, f.fastest) << "a finish faster than the fastest\n" << r.out;

    // Every coin can be taken on these maps: the search finds such a finish.
    double basis = f.fastest;
    if (c.coins > 0) {
        ASSERT_GT(f.all_coins, 0) << r.out;
        EXPECT_GE(f.all_coins, f.fastest) << r.out;
        basis = f.all_coins;
    } else {
        EXPECT_LT(f.all_coins, 0) << r.out;
    }
    EXPECT_EQ(f.low, std::max(1L, lround(basis * 1.5))) << r.out;
    EXPECT_EQ(f.high, std::max(1L, lround(basis * 2.5))) << r.out;
    bool warns = c.limit < f.fastest || c.limit < basis || c.limit > 3 * basis;
    EXPECT_EQ(r.out.find("level3.txt: warning: the time limit") != std::string::npos, warns) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelcheckSolve, ::testing::ValuesIn(SOLVE_CASES),
                         [](const ::testing::TestParamInfo<SolveCase> &param) {
                             return safe_name(param.param.name);
                         });

TEST(Levelcheck, SolveReportsWhatCannotBeDone)
{
    std::string dir = make_temp_dir("levelcheck_unsolvable");
    write_file(dir + "/walled.txt", "#####\n#S#E#\n#####\n@9@x@\n");
    write_file(dir + "/tight.txt", "S______________________________E\n@1@x@\n");
    ToolRun walled = run_levelcheck(dir, "--solve walled.txt -o walled.replay");
    EXPECT_EQ(walled.status, 1);
    EXPECT_NE(walled.out.find("walled.txt: cannot solve: the exit cannot be reached from the start over floor cells"),
              std::string::npos)
        << walled.out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/walled.replay"));
    // Finished, but not within one second: reported, still written, status 1.
    ToolRun tight = run_levelcheck(dir, "--solve tight.txt -o tight.replay");
    EXPECT_EQ(tight.status, 1);
    EXPECT_NE(tight.out.find("(limit 1 s, over it)"), std::string::npos) << tight.out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/tight.replay"));
}

// A 4096 x 4096 map from a few kilobytes: the first line gives the width,
// the line ends the rows, and the cells the file never reaches are holes.
std::string huge_sparse_map(const std::string &first_cells)
{
    std::string first = first_cells + std::string(4096 - first_cells.size(), '.');
    return first + std::string(4096, '\n') + "@20@x@\n";
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer a memory limit cannot be set on the process;
// its allocator refuses blocks over 8 MiB instead (operator new then aborts,
// so only the C allocations can be made to fail this way).
const char STARVED[] = "ASAN_OPTIONS=\"$ASAN_OPTIONS:allocator_may_return_null=1:max_allocation_size_mb=8\" ";
const bool NEW_CAN_FAIL = false;
#else
const char STARVED[] = "ulimit -v 50000; ";
const bool NEW_CAN_FAIL = true;
#endif

// A tool run on a level it cannot take: what it must say and return.
struct RefusalCase {
    const char *name;
    const char *tool;      // "levelcheck" or "levelshot"
    const char *file;      // written into d/ under this name
    std::string (*level)();  // makes its bytes
    bool with_level0;      // a good d/level0.txt lies beside it
    bool starved;          // run with memory too short for the map
    const char *args;      // after the tool's name
    const char *expected;  // a line (or its start) of the output
    int status;
};

// The levels the tools refuse, made only in the test that writes them: the
// 20 MiB one, made and copied as the table was set up, cost the start of
// every test of this program (each its own process) half a second under an
// emulator.
std::string over_size_map()
{
    return std::string(5000, '.') + std::string(4000, '\n');
}

// A huge sparse map of a start and an exit.
std::string sparse_start_exit()
{
    return huge_sparse_map("SE");
}

// 20 MiB of line ends: rows of no cells, more than the game's count of cells.
std::string line_ends_20_mib()
{
    return std::string(20 << 20, '\n');
}

// A huge sparse map with ten coins: too large for the solver's distances.
std::string sparse_ten_coins()
{
    return huge_sparse_map("SE" + std::string(10, 'o'));
}

const RefusalCase REFUSAL_CASES[] = {
    {"levelshot over size", "levelshot", "level5.txt", over_size_map, false, false,
     "d/level5.txt out.bmp", "levelshot: d/level5.txt: the game cannot load it: the map has more cells than the game accepts",
     1},
    {"levelshot over size beside level 0", "levelshot", "level5.txt",
     over_size_map, true, false, "d/level5.txt out.bmp",
     "levelshot: d/level5.txt: the game cannot load it: the map has more cells than the game accepts", 1},
    {"levelshot map without memory", "levelshot", "level5.txt", sparse_start_exit, true, true, "d/level5.txt out.bmp",
     "levelshot: d/level5.txt: the game cannot load it: out of memory for the map", 1},
    {"levelcheck map without memory", "levelcheck", "level7.txt", sparse_start_exit, true, true,
     "d/level7.txt", "d/level7.txt: error: the game cannot load it: out of memory for the map", 1},
    {"levelcheck another name without memory", "levelcheck", "mine.txt", sparse_start_exit, true, true,
     "d/mine.txt", "d/mine.txt: error: the game cannot load it: out of memory for the map", 1},
    {"levelcheck 20 MiB of line ends", "levelcheck", "f.txt", line_ends_20_mib, false, false, "d/f.txt",
     "d/f.txt: error: the map is 0 x 20971520 cells, more than the 16777216 the game accepts", 1},
    {"solving a map too large for the distances", "levelcheck", "f.txt", sparse_ten_coins,
     false, false, "--solve d/f.txt", "d/f.txt: cannot solve: the map is too large to solve: 16777216 cells with 10 coins",
     1},
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class ToolRefusals : public ::testing::TestWithParam<RefusalCase> {};

// The tools name the file they were given and the loader's reason, with a
// non-zero status, whatever else lies in the folder; none leaves a
// temporary folder behind.
TEST_P(ToolRefusals, NameTheFileAndTheReason)
{
    const RefusalCase &c = GetParam();
    if (c.starved && NEW_CAN_FAIL && TOOL_RUNNER[0] != '\0')
        GTEST_SKIP() << "an emulator does not start under the memory limit";
    std::string dir = make_temp_dir(std::string("refusal_") + safe_name(c.name));
    std::filesystem::create_directory(dir + "/d");
    write_file(dir + "/d/" + c.file, c.level());
    if (c.with_level0)
        write_file(dir + "/d/level0.txt", GOOD);
    std::string exe = strcmp(c.tool, "levelshot") == 0 ? LEVELSHOT_EXE : LEVELCHECK_EXE;
    std::string tmp = dir + "/tmp";
    std::filesystem::create_directory(tmp);
    ProcessResult r = run_process(dir, std::string("TMPDIR='") + tmp + "'; export TMPDIR; " +
                                           (c.starved ? STARVED : "") + TOOL_RUNNER + "'" + exe + "' " + c.args +
                                           " >.stdout");
    std::string out = read_file(dir + "/.stdout") + r.err;
    EXPECT_EQ(r.status, c.status) << out;
    EXPECT_NE(("\n" + out).find(std::string("\n") + c.expected), std::string::npos)
        << "expected: " << c.expected << "\ngot:\n" << out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.bmp"));
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolRefusals, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const ::testing::TestParamInfo<RefusalCase> &param) {
                             return safe_name(param.param.name);
                         });

// Memory that runs out is a message and status 1: while the file is read,
// with the game's reason; in a tool's own work (the solver's distances over
// 9 million cells, levelshot's map path of a 10,000,000-step replay,
// difficulty's distance fields over a million cells), naming the file.
TEST(Levelcheck, RunningOutOfMemoryIsAMessage)
{
    if (!NEW_CAN_FAIL)
        GTEST_SKIP() << "the sanitizer's allocator aborts instead of throwing";
    if (TOOL_RUNNER[0] != '\0')
        GTEST_SKIP() << "an emulator does not start under the memory limit";
    std::string dir = make_temp_dir("levelcheck_starved");
    write_file(dir + "/f.txt", std::string(40 << 20, '#'));
    write_file(dir + "/wide.txt", "S" + std::string(2998, '_') + "E" + std::string(3000, '\n') + "@20@x@\n");
    write_file(dir + "/box.txt", "#####\n#S__#\n#####\n@999999@Box@\n");
    write_file(dir + "/long.replay", "vortexroll-replay 1\nlevel 0\n10000000 R\n");
    std::string map;
    for (int y = 0; y < 1024; y++) {
        std::string row(1024, '_');
        row[(size_t)y] = y == 0 ? 'S' : y == 1023 ? 'E' : y % 100 == 5 ? 'o' : '_';
        map += row + "\n";
    }
    write_file(dir + "/big.txt", map + "@20@big@\n");
    const std::string levelcheck = std::string("'") + LEVELCHECK_EXE + "' ";
    const struct {
        std::string command;
        const char *expected;
    } cases[] = {
        {levelcheck + "f.txt", "f.txt: error: the game cannot load it: out of memory for the file"},
        {levelcheck + "--solve wide.txt", "levelcheck: wide.txt: out of memory"},
        {std::string("'") + LEVELSHOT_EXE + "' --map box.txt out.png long.replay", "levelshot: box.txt: out of memory"},
        {std::string("'") + DIFFICULTY_EXE + "' --runs 1 big.txt", "difficulty: big.txt: out of memory"},
    };
    for (const auto &c : cases) {
        ProcessResult r = run_process(dir, std::string(STARVED) + c.command + " >.stdout");
        std::string said = read_file(dir + "/.stdout") + r.err;
        EXPECT_EQ(r.status, 1) << c.command << "\n" << said;
        EXPECT_NE(said.find(c.expected), std::string::npos) << c.command << "\n" << said;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.png"));
    // The screen after the same replay keeps no path: it fits.
    ProcessResult screen =
        run_process(dir, std::string(STARVED) + "'" + LEVELSHOT_EXE + "' box.txt screen.png long.replay");
    EXPECT_EQ(screen.status, 0) << screen.err;
    EXPECT_TRUE(std::filesystem::exists(dir + "/screen.png"));
}

// levelcheck --play: the file checked, then the game started in a private
// folder where level0.txt links to the file itself, beside the pictures;
// every save checked again while it runs; the game's status passed on, the
// game ended and the folder gone afterwards, whatever ends levelcheck.
struct PlayCase {
    const char *name;
    std::string level;     // mine.txt
    const char *game;      // the stand-in game's script (game.sh)
    const char *command;   // run in the test's folder, TMPDIR=tmp and $LC set
    const char *expected;  // in what was printed
    int status;
    bool game_ran;         // the stand-in game left its notes
};

// What every stand-in notes first: where it runs, what level0.txt links to,
// what lies beside it, and its process number.
#define NOTES "#!/bin/sh\npwd > ../../ran\nreadlink level0.txt > ../../link\nls > ../../names\necho $$ > ../../pid\n"
// Ends at once with status 3.
const char ENDS[] = NOTES "exit 3\n";
// Plays until a signal ends it.
const char WAITS[] = NOTES "exec sleep 60\n";
// Saves a level without an exit through level0.txt, as an editor would.
const char SAVES[] = NOTES "printf '#####\\n#S__#\\n#####\\n@20@x@\\n' > level0.txt\nsleep 2\nexit 3\n";
// Moves the level away from under the game.
const char MOVES[] = NOTES "mv ../../mine.txt ../../gone.txt\nsleep 2\nexit 3\n";

// Sends levelcheck `SIG` once the game has started, then waits for it.
#define SIGNAL_ONCE_PLAYING(SIG)                                                                                  \
    "VORTEXROLL_GAME=\"$PWD/game.sh\" $LC --play mine.txt & p=$!; while [ ! -s pid ]; do sleep 0.05; done; kill -" \
    SIG " $p; wait $p"

const PlayCase PLAY_CASES[] = {
    {"the game's status is passed on", GOOD, ENDS, "VORTEXROLL_GAME=\"$PWD/game.sh\" $LC --play mine.txt",
     "mine.txt: 5 x 3 cells, 0 coins, time limit 20 s, name \"Ok\": no errors", 3, true},
    {"a relative game path", GOOD, ENDS, "VORTEXROLL_GAME=./game.sh $LC --play mine.txt", "playing it as level 0", 3,
     true},
    {"a level the game cannot load is not played", std::string(5000, '.') + std::string(4000, '\n'), ENDS,
     "VORTEXROLL_GAME=\"$PWD/game.sh\" $LC --play mine.txt", "the game cannot load it, so it is not played", 1,
     false},
    {"one file only", GOOD, ENDS, "VORTEXROLL_GAME=\"$PWD/game.sh\" $LC --play mine.txt mine.txt",
     "--play takes exactly one level file", 2, false},
    // A save during play is checked again, and said to be loaded with its error.
    {"a save is checked again", GOOD, SAVES, "VORTEXROLL_GAME=\"$PWD/game.sh\" $LC --play mine.txt",
     "mine.txt: saved: checked again\nmine.txt: error: no exit (\"E\"): the level can never be finished\n"
     "mine.txt: 5 x 3 cells, 0 coins, time limit 20 s, name \"x\": 1 error, no warnings\n"
     "mine.txt: the game will load this as it is at the next fall or finish, errors and all",
     3, true},
    {"a level moved away during play", GOOD, MOVES, "VORTEXROLL_GAME=\"$PWD/game.sh\" $LC --play mine.txt",
     "mine.txt: the file is gone: the game will find no level 0 at the next fall or finish, and quit", 3, true},
    // Output into a pipe that closes: levelcheck waits for the game and tidies up.
    {"into head", GOOD, SAVES, "VORTEXROLL_GAME=\"$PWD/game.sh\" $LC --play mine.txt | head -n 1",
     "mine.txt: 5 x 3 cells", 0, true},
    // Signals to levelcheck reach the game, and the folder goes with it.
    {"SIGTERM", GOOD, WAITS, SIGNAL_ONCE_PLAYING("TERM"), "", 128 + SIGTERM, true},
    {"SIGHUP", GOOD, WAITS, SIGNAL_ONCE_PLAYING("HUP"), "", 128 + SIGHUP, true},
    {"SIGUSR1", GOOD, WAITS, SIGNAL_ONCE_PLAYING("USR1"), "", 128 + SIGUSR1, true},
    {"SIGALRM", GOOD, WAITS, SIGNAL_ONCE_PLAYING("ALRM"), "", 128 + SIGALRM, true},
    // Every other signal that ends a process by default does the same
    // (dash knows SIGSTKFLT, 16, by number only; 64 is the last real-time one).
    {"SIGIO", GOOD, WAITS, SIGNAL_ONCE_PLAYING("IO"), "", 128 + SIGIO, true},
    {"SIGPWR", GOOD, WAITS, SIGNAL_ONCE_PLAYING("PWR"), "", 128 + SIGPWR, true},
    {"SIGXCPU", GOOD, WAITS, SIGNAL_ONCE_PLAYING("XCPU"), "", 128 + SIGXCPU, true},
    {"SIGSTKFLT", GOOD, WAITS, SIGNAL_ONCE_PLAYING("16"), "", 128 + 16, true},
    {"a real-time signal", GOOD, WAITS, SIGNAL_ONCE_PLAYING("64"), "", 128 + 64, true},
    // Started with SIGCHLD ignored, levelcheck still learns the game's status.
    {"SIGCHLD ignored", GOOD, ENDS, "trap '' CHLD; VORTEXROLL_GAME=\"$PWD/game.sh\" $LC --play mine.txt", "", 3, true},
    // SIGKILL cannot be caught: the game dies with levelcheck, and the next
    // --play removes the folder left behind.
    {"SIGKILL", GOOD, WAITS,
     SIGNAL_ONCE_PLAYING("KILL") "; sleep 0.5; s=$(cut -d' ' -f3 /proc/$(cat pid)/stat 2>/dev/null); "
                                 "[ -z \"$s\" ] || [ \"$s\" = Z ] || echo 'the game still runs'; "
                                 "VORTEXROLL_GAME=/bin/true $LC --play mine.txt",
     "mine.txt: playing it", 0, true},
    // The real game that cannot set up its screen ends with status 1.
    {"the real game's failure is passed on", GOOD, nullptr,
     "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=\"$SHIM\" VR_SHIM_VIDEO=fail $LC --play mine.txt",
     "Unable to set up video", 1, false},
};

void PrintTo(const PlayCase &c, std::ostream *os)
{
    *os << c.name;
}

class LevelcheckPlay : public ::testing::TestWithParam<PlayCase> {};

TEST_P(LevelcheckPlay, PlaysTheFileItselfAndCleansUp)
{
    const PlayCase &c = GetParam();
    // levelcheck starts the game itself: under an emulator that start has no
    // emulator of its own, and signals reach the emulator.
    if (TOOL_RUNNER[0] != '\0' && (!c.game || strstr(c.command, "kill")))
        GTEST_SKIP() << "the game cannot be started or signalled from inside an emulator";
    std::string dir = make_temp_dir(std::string("levelcheck_play_") + safe_name(c.name));
    write_file(dir + "/mine.txt", c.level);
    write_file(dir + "/game.sh", c.game ? c.game : "");
    std::filesystem::permissions(dir + "/game.sh", std::filesystem::perms::owner_all);
    std::filesystem::create_directory(dir + "/tmp");
    write_file(dir + "/case.sh", std::string("TMPDIR=tmp SHIM='") + SDL_SHIM + "' LC='" + TOOL_RUNNER +
                                     LEVELCHECK_EXE + "'; export TMPDIR SDL_VIDEODRIVER=dummy\n" + c.command + "\n");
    ProcessResult r = run_process(dir, "timeout 120 sh case.sh >.stdout");
    std::string said = read_file(dir + "/.stdout") + r.err;
    EXPECT_EQ(r.status, c.status) << said;
    EXPECT_NE(said.find(c.expected), std::string::npos) << "expected: " << c.expected << "\ngot:\n" << said;
    EXPECT_EQ(said.find("the game still runs"), std::string::npos) << said;
    EXPECT_EQ(std::filesystem::exists(dir + "/ran"), c.game_ran) << said;
    if (c.game_ran) {
        // A link to the designer's own file, not a copy, so a save is seen at once.
        EXPECT_EQ(read_file(dir + "/link"), std::filesystem::weakly_canonical(dir + "/mine.txt").string() + "\n");
        EXPECT_EQ(read_file(dir + "/names"), "font.bmp\nlevel0.txt\ntexture17.bmp\ntiles2.bmp\n");
        EXPECT_EQ(read_file(dir + "/ran").find(std::filesystem::canonical(dir + "/tmp").string() + "/levelcheck-play-"),
                  0u);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/tmp")) << "the private folder was left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelcheckPlay, ::testing::ValuesIn(PLAY_CASES),
                         [](const ::testing::TestParamInfo<PlayCase> &param) {
                             return safe_name(param.param.name);
                         });

}  // namespace
