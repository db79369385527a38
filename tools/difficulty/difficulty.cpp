// difficulty: how hard each level is. For a folder of levels with their
// proofs, a table: the share of runs of a model person that reach the exit
// within the time limit (and with every coin), and the share of shaken copies
// of the proof that still do. For one level file, the model's figure in words
// for the designer at work on it.
#include <errno.h>
#include <getopt.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/game_state.h"
#include "level/level.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "tools/difficulty/difficulty.h"
#include "tools/replay/replay.h"
#include "tools/tool_files/tool_files.h"

// Runs of the model per level when none are asked for: the table's, and the
// designer's quick look at one file.
static const int32_t TABLE_RUNS = 100;
static const int32_t FILE_RUNS = 40;

// The name the tool was started under, for its messages.
static const char *program_name = "difficulty";

// What the command line asked for.
struct Options {
    Shaking shaking;
    Person person;
    bool runs_given = false;  // --runs was on the command line
    bool player_only = false; // --player: the model's figures alone
    bool careful = false;     // --careful: the careful person's figure too
    const char *target = nullptr;  // the folder or the one level file
    std::vector<int32_t> levels;   // levels picked in the folder; all when empty
};

// Reads a level file as the game does (tools/tool_files: the game's reader
// and size watch); false with the file and the reason in `error`.
static bool read_game_level(const std::string &path, std::string *bytes, std::string *error)
{
    std::string reason;
    if (read_level_bytes(path.c_str(), true, bytes, &reason) == FILE_READ)
        return true;
    *error = printable(path) + ": " + reason;
    return false;
}

// Stops a replay's reading past the size a replay may have.
static const char *watch_replay_bytes(void *context, const uint8_t *, size_t size)
{
    size_t *seen = (size_t *)context;
    *seen += size;
    return *seen > REPLAY_MAX_BYTES ? "replay larger than 1 MiB" : nullptr;
}

// Reads and parses the replay at `path` through the game's file reader.
static bool read_proof(const std::string &path, Replay *proof, std::string *error)
{
    size_t seen = 0;
    uint8_t *data;
    size_t size;
    const char *reason;
    int32_t read = platform_read_file(path.c_str(), watch_replay_bytes, &seen, &data, &size, &reason);
    if (read != FILE_READ) {
        *error = printable(path) + ": " + (read == FILE_MISSING ? "no such file" : reason);
        return false;
    }
    std::string text((const char *)data, size);
    free(data);
    return parse_replay(text, proof, error);
}

// A share as a percentage and its uncertainty: about two standard errors,
// and three runs' worth at 0 or all (no run seen otherwise in that many).
static void share_and_margin(int32_t part, int32_t runs, double *percent, double *margin)
{
    double p = (double)part / runs;
    *percent = 100.0 * p;
    *margin = (part == 0 || part == runs) ? 300.0 / runs : 200.0 * sqrt(p * (1 - p) / runs);
}

// A table cell for `part` of `runs`: "45% ±7".
static std::string share_cell(int32_t part, int32_t runs)
{
    double percent, margin;
    share_and_margin(part, runs, &percent, &margin);
    char cell[40];
    snprintf(cell, sizeof cell, "%.0f%% ±%.0f", percent, ceil(margin));
    return cell;
}

// One level's figures in the table.
struct Row {
    int32_t time_limit;
    int32_t proof_ms;
    std::string name;
    int32_t shaken;          // shaken copies finishing
    PersonFigures person;
    PersonFigures careful;
};

// Measures level `n` of `dir`: its proof, then the model and the copies.
static bool measure_level(const char *dir, int32_t n, const Options &o, Row *row, std::string *error)
{
    std::string level_path = std::string(dir) + "/level" + std::to_string(n) + ".txt";
    std::string proof_path = std::string(dir) + "/solutions/level" + std::to_string(n) + ".replay";
    std::string bytes;
    Replay proof;
    if (!read_game_level(level_path, &bytes, error) || !read_proof(proof_path, &proof, error))
        return false;
    if (proof.level_number != n)
        return *error = printable(proof_path) + " is the proof of level " + std::to_string(proof.level_number),
               false;
    ReplayOutcome out = play_replay_level(proof, bytes);
    if (out.result == REPLAY_NO_LEVEL)
        return *error = printable(level_path) + ": the game cannot load it: " + out.refused, false;
    row->time_limit = game.time_limit;
    row->name = game.level_name ? game.level_name : "";
    row->proof_ms = out.play_time_ms;
    if (out.result != REPLAY_FINISHED || (int64_t)out.steps > limit_steps(row->time_limit))
        return *error = printable(proof_path) + " does not reach the exit within the limit", false;
    row->shaken = o.player_only ? 0 : shaken_finishes(proof, bytes, row->time_limit, o.shaking);
    if (!play_person(bytes, n, o.person, &row->person, error))
        return *error = printable(level_path) + ": " + *error, false;
    row->careful = {0, 0, 0, 0};
    if (o.careful && !play_person(bytes, n, careful_person(o.person), &row->careful, error))
        return *error = printable(level_path) + ": " + *error, false;
    return true;
}

// Prints the table's heading for the columns asked for.
static void print_heading(const Options &o)
{
    printf("| Level | Name | Limit | Proof | Person | Person, all coins |%s%s\n", o.careful ? " Careful |" : "",
           o.player_only ? "" : " Open-loop |");
    printf("|---|---|---|---|---|---|%s%s\n", o.careful ? "---|" : "", o.player_only ? "" : "---|");
}

// Prints one level's row.
static void print_row(int32_t n, const Row &r, const Options &o)
{
    printf("| %d | %s | %d s | %.2f s | %s | %s |", (int)n, printable(r.name).c_str(), (int)r.time_limit,
           r.proof_ms / 1000.0, share_cell(r.person.finished, r.person.runs).c_str(),
           share_cell(r.person.all_coins, r.person.runs).c_str());
    if (o.careful)
        printf(" %s |", share_cell(r.careful.finished, r.careful.runs).c_str());
    if (!o.player_only)
        printf(" %.1f%% |", 100.0 * r.shaken / o.shaking.copies);
    printf("\n");
}

// "about 1 time in 3", "about 7 times in 10", "almost every time" or "never
// in N runs" for `part` of `runs`.
static std::string in_words(int32_t part, int32_t runs)
{
    double p = (double)part / runs;
    if (part == 0)
        return "hardly ever (not once in " + std::to_string(runs) + " runs)";
    if (p >= 0.95)
        return "almost every time";
    if (p >= 0.45)
        return "about " + std::to_string((int)lround(10 * p)) + " times in 10";
    return "about 1 time in " + std::to_string((int)lround(1 / p));
}

// The level number the game would load `path` as: N for a file named
// exactly as the game names levelN.txt, else 0.
static int32_t level_number_of_file(const char *path)
{
    const char *slash = strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    if (strncmp(name, "level", 5) != 0)
        return 0;
    long n = strtol(name + 5, nullptr, 10);
    if (n < 0 || n > INT32_MAX)
        return 0;
    char expected[LEVEL_FILE_NAME_SIZE];
    format_level_file_name((int32_t)n, expected);
    return strcmp(expected, name) == 0 ? (int32_t)n : 0;
}

// The designer's look at one level file: the model's figures in words.
static int measure_file(const Options &o)
{
    std::string bytes, error;
    if (!read_game_level(o.target, &bytes, &error)) {
        fprintf(stderr, "%s: %s\n", program_name, error.c_str());
        return 1;
    }
    int32_t number = level_number_of_file(o.target);
    PersonFigures f, careful = {0, 0, 0, 0};
    if (!play_person(bytes, number, o.person, &f, &error) ||
        (o.careful && !play_person(bytes, number, careful_person(o.person), &careful, &error))) {
        fprintf(stderr, "%s: %s: %s\n", program_name, printable(o.target).c_str(), error.c_str());
        return 1;
    }
    std::string shown_target = printable(o.target);
    const char *shown = shown_target.c_str();
    double percent, margin;
    share_and_margin(f.finished, f.runs, &percent, &margin);
    printf("%s: a person finishes this %s: %d of %d runs, %.0f%% ±%.0f\n", shown,
           in_words(f.finished, f.runs).c_str(), (int)f.finished, (int)f.runs, percent, ceil(margin));
    int32_t failed = f.runs - f.finished;
    if (failed > 0)
        printf("%s: of the %d runs that did not finish, %d fell off and %d ran out of time\n", shown,
               (int)failed, (int)f.fell, (int)(failed - f.fell));
    if (game.coin_count > 0) {
        share_and_margin(f.all_coins, f.runs, &percent, &margin);
        printf("%s: with every coin: %s: %d of %d runs, %.0f%% ±%.0f\n", shown,
               in_words(f.all_coins, f.runs).c_str(), (int)f.all_coins, (int)f.runs, percent, ceil(margin));
    }
    if (o.careful) {
        share_and_margin(careful.finished, careful.runs, &percent, &margin);
        printf("%s: a careful person: %s: %d of %d runs, %.0f%% ±%.0f\n", shown,
               in_words(careful.finished, careful.runs).c_str(), (int)careful.finished, (int)careful.runs, percent,
               ceil(margin));
    }
    return 0;
}

// The numbers of the folder's levels from 0 up to the first missing file.
static std::vector<int32_t> every_level(const char *dir)
{
    std::vector<int32_t> levels;
    struct stat info;
    for (int32_t n = 0; stat((std::string(dir) + "/level" + std::to_string(n) + ".txt").c_str(), &info) == 0; n++)
        levels.push_back(n);
    return levels;
}

// Why `dir` cannot be measured as a folder of levels with proofs; empty when
// it can.
static std::string folder_problem(const char *dir)
{
    struct stat info;
    if (stat(dir, &info) != 0)
        return printable(dir) + ": " + strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return printable(dir) + ": not a folder or a level file";
    if (stat((std::string(dir) + "/level0.txt").c_str(), &info) != 0)
        return printable(dir) + " has no level0.txt: not a folder of levels";
    if (stat((std::string(dir) + "/solutions").c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return printable(dir) + " has no solutions/ folder: the table needs each level's proof in it";
    return "";
}

// The table for the folder's levels; the exit status.
static int measure_folder(const Options &o)
{
    std::string problem = folder_problem(o.target);
    if (!problem.empty()) {
        fprintf(stderr, "%s: %s\n", program_name, problem.c_str());
        return 1;
    }
    std::vector<int32_t> levels = o.levels.empty() ? every_level(o.target) : o.levels;
    int status = 0;
    print_heading(o);
    for (int32_t n : levels) {
        Row row;
        std::string error;
        if (!measure_level(o.target, n, o, &row, &error)) {
            fprintf(stderr, "%s: level %d: %s\n", program_name, (int)n, error.c_str());
            status = 1;
            continue;
        }
        print_row(n, row, o);
        // A row at a time, so that a long table shows its progress; a table
        // nobody reads any more ends the work, and the status says so.
        if (!flush_standard_output())
            break;
    }
    return status;
}

#ifndef VORTEX_VERSION
#define VORTEX_VERSION "unknown"
#endif

// Prints how to run the tool.
static void usage(FILE *out)
{
    fprintf(out,
            "Usage: %s [OPTION...] DIR [LEVEL...]\n"
            "       %s [OPTION...] FILE.txt\n"
            "       %s --help | --version\n"
            "For DIR, a table of its levels (levelN.txt from 0 up to the first missing one,\n"
            "or the LEVELs named) with their proofs in DIR/solutions/levelN.replay: the share\n"
            "of runs of a model person that reach the exit within the time limit, and with\n"
            "every coin; and the share of shaken copies of the proof that still do. For one\n"
            "level file, the model's figure in words, as a quick look while editing it.\n"
            "  --runs N        runs of the model per level (%d for a table, %d for a file)\n"
            "  --reaction MS   the person's typical reaction time (default 200)\n"
            "  --careful       also a careful person: half as slow again to react and act\n"
            "  --player        the model's figures alone (no shaken copies)\n"
            "  --copies N      shaken copies per level (default 1000)\n"
            "  --chance PCT    chance a step of a copy holds another key (default 0.2)\n"
            "  --seed N        first seed of the runs and copies (default 1)\n",
            program_name, program_name, program_name, (int)TABLE_RUNS, (int)FILE_RUNS);
}

// A whole number from `low` to `high` in `text`; false when it is not one.
static bool whole_number(const char *text, long low, long high, long *value)
{
    char *end;
    errno = 0;
    *value = strtol(text, &end, 10);
    return errno == 0 && end != text && *end == 0 && *value >= low && *value <= high;
}

// Reads one option of getopt_long's `code`; false on a bad value.
static bool read_option(int code, const char *arg, Options *o)
{
    long v;
    switch (code) {
    case 'r':
        o->runs_given = true;
        return whole_number(arg, 1, 1000000, &v) && (o->person.runs = (int32_t)v, true);
    case 'a':
        return whole_number(arg, 20, 2000, &v) && (o->person.reaction_ms = (int32_t)v, true);
    case 'c':
        return whole_number(arg, 1, 100000000, &v) && (o->shaking.copies = (int32_t)v, true);
    case 'h': {
        char *end;
        double pct = strtod(arg, &end);
        if (end == arg || *end || !(pct >= 0 && pct <= 100))
            return false;
        o->shaking.chance_per_10k = (int32_t)(pct * 100.0 + 0.5);
        return true;
    }
    case 's': {
        // Digits only: strtoull would also take " -1" as 2^64 - 1.
        char *end;
        errno = 0;
        unsigned long long seed = strtoull(arg, &end, 10);
        if (errno || end == arg || *end || arg[0] < '0' || arg[0] > '9')
            return false;
        o->shaking.seed = o->person.seed = seed;
        return true;
    }
    case 'p':
        return o->player_only = true;
    case 'C':
        return o->careful = true;
    default:
        return false;
    }
}

// What each option with a value takes, for the message about a bad one.
static const char *accepted_value(int code)
{
    switch (code) {
    case 'r': return "a whole number of runs from 1 to 1000000";
    case 'a': return "a whole number of milliseconds from 20 to 2000";
    case 'c': return "a whole number of copies from 1 to 100000000";
    case 'h': return "a percentage from 0 to 100";
    case 's': return "a whole number from 0 to 18446744073709551615, digits only";
    default: return nullptr;
    }
}

// Reads the command line; false on bad usage, with the reason in `*why`.
static bool parse_options(int argc, char **argv, Options *o, std::string *why)
{
    static const struct option known[] = {
        {"runs", required_argument, nullptr, 'r'},   {"reaction", required_argument, nullptr, 'a'},
        {"copies", required_argument, nullptr, 'c'}, {"chance", required_argument, nullptr, 'h'},
        {"seed", required_argument, nullptr, 's'},   {"player", no_argument, nullptr, 'p'},
        {"careful", no_argument, nullptr, 'C'},      {nullptr, 0, nullptr, 0}};
    opterr = 0;
    for (int code; (code = getopt_long(argc, argv, ":", known, nullptr)) != -1;) {
        const char *given = argv[optind - 1];
        if (code == ':')
            return *why = std::string("missing value for ") + printable(given), false;
        // "-1" reads as an option, but it is a LEVEL that is no level number.
        if (code == '?' && given[0] == '-' && given[1] >= '0' && given[1] <= '9')
            return *why = std::string("LEVEL '") + printable(given) + "' is not a whole number from 0 to 2147483647",
                   false;
        if (code == '?')
            return *why = std::string("unknown option ") + printable(given), false;
        if (!read_option(code, optarg, o))
            return *why = std::string("bad value '") + printable(optarg) + "': " + accepted_value(code), false;
    }
    if (optind >= argc)
        return *why = "no folder of levels or level file given", false;
    o->target = argv[optind++];
    for (; optind < argc; optind++) {
        long n;
        if (!whole_number(argv[optind], 0, INT32_MAX, &n))
            return *why = std::string("LEVEL '") + printable(argv[optind]) +
                          "' is not a whole number from 0 to 2147483647", false;
        o->levels.push_back((int32_t)n);
    }
    return true;
}

// Bad usage: the reason, the usage, status 2.
static int usage_error(const std::string &why)
{
    fprintf(stderr, "%s: %s\n", program_name, why.c_str());
    usage(stderr);
    return 2;
}

// True when `path` names a file rather than a folder (or nothing).
static bool is_file(const char *path)
{
    struct stat info;
    return stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

// Does what the command line asks; the exit status.
static int run(int argc, char **argv)
{
    if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "--version"))) {
        if (!strcmp(argv[1], "--help"))
            usage(stdout);
        else
            printf("%s (Vortex Roll) %s\n", program_name, VORTEX_VERSION);
        return 0;
    }
    Options o;
    std::string why;
    if (!parse_options(argc, argv, &o, &why))
        return usage_error(why);
    bool one_file = is_file(o.target);
    if (one_file && !o.levels.empty())
        return usage_error("LEVEL numbers go with a folder of levels, not with one level file");
    tool_subject = o.target;
    if (!o.runs_given)
        o.person.runs = one_file ? FILE_RUNS : TABLE_RUNS;
    return one_file ? measure_file(o) : measure_folder(o);
}

int main(int argc, char **argv)
{
    program_name = started_name(argc > 0 ? argv[0] : nullptr, program_name);
    return run_tool(program_name, run, argc, argv);
}
