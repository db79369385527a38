// levelcheck: the command line, the output of the checks, the exit status.
// Usage: levelcheck [--strict] [--font FILE] FILE...   or   levelcheck --solve FILE [-o OUT]
// Installed, it is vortexroll-levelcheck: it names itself as it was started.
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>


#include "tools/game_files/game_files.h"
#include "tools/levelcheck/levelcheck.h"
#include "tools/tool_files/tool_files.h"

// The usage lines, with the program's name in place of each %s.
static const char USAGE_LINES[] =
    "Usage: %s [--strict] [--font FONT.bmp] FILE...\n"
    "       %s --solve FILE [-o OUT.replay] [--coins] [--beam N]\n"
    "             [--per-cell N] [--move-steps N]\n"
    "       %s --play FILE\n"
    "       %s --version\n";

// The rest of --help. Its lists of errors and warnings are the ones the
// README and the manual page give, word for word: the tests compare them.
static const char USAGE[] =
    "\n"
    "Checks level files the way the game reads them: each file is loaded with\n"
    "the game's own loader, and every problem is reported as\n"
    "FILE:LINE:COLUMN: error: ... or FILE:LINE:COLUMN: warning: ..., followed\n"
    "by a summary line per file (size, coins, time limit, name). What follows\n"
    "from one mistake (a short line that makes the map take the trailer's\n"
    "text, say) is printed under it as FILE:LINE:COLUMN: note: ... lines.\n"
    "\n"
    "Errors: no exit; no start; a grid line with more or fewer cells than the\n"
    "first line; blanks on the first line; a last grid line without its line\n"
    "end; a map of no cells or too many; an exit that the start cannot reach\n"
    "over floor cells; an empty line before the trailer, whose row takes the\n"
    "trailer's text; a file that the game cannot read.\n"
    "Warnings: characters outside the twelve map characters; more than one\n"
    "start; coins the start cannot reach; an empty line at the end of a file\n"
    "without a trailer; no trailer; a trailer field cut at 79 characters; a\n"
    "file that ends inside the time field; a name without its closing \"@\"; a\n"
    "time limit of 0 or below, or with a fraction; text after the trailer's\n"
    "closing \"@\"; a name too wide for the title line.\n"
    "The names' widths are measured with font.bmp from the first file's\n"
    "folder, or the game's data folder, or --font (a --font that cannot be\n"
    "loaded is an error, status 1).\n"
    "  --strict        warnings fail the check too (status 1)\n"
    "\n"
    "--solve searches for held directions that finish the level within its\n"
    "time limit, using the game's own loader and simulation: a beam search\n"
    "over moves of a few steps each, guided by the distance to the exit (and\n"
    "to the coins) over the floor cells. It searches for the finish it keeps\n"
    "(the best score, or with --coins the most coins within the limit), and\n"
    "on their own terms for the fastest finish and the fastest with every\n"
    "coin. It prints both, a suggested time limit (1.5 to 2.5 x the fastest\n"
    "finish with every coin, or the fastest finish when the level has no\n"
    "coin, in whole seconds) and a warning when the file's limit is below the\n"
    "fastest finish, below the fastest with every coin, or more than 3 x the\n"
    "one the suggestion comes from; then the kept finish's time, score and\n"
    "coins, written as a replay to OUT (vortexroll-replay 1, with a \"# coins\n"
    "N\" line; never over the level itself). A map whose distances would need\n"
    "more than 1 GiB is reported as too large to solve.\n"
    "  --coins         keep the finish with the most coins within the limit\n"
    "  --beam N        positions kept after every move (default 400)\n"
    "  --per-cell N    positions kept in any one cell at one speed (default 4)\n"
    "  --move-steps N  10 ms steps each held direction lasts (default 8)\n"
    "\n"
    "--play checks FILE, then starts the game (the installed one, or the one\n"
    "built beside levelcheck; VORTEXROLL_GAME names another) in a private\n"
    "folder where level0.txt is a link to FILE, beside links to the game's\n"
    "pictures (found as the font is). The game re-reads level0.txt after\n"
    "every fall and every finish, so edit, save, fall off and see the change.\n"
    "Every save is checked again here while the game runs, with what the game\n"
    "will make of it. The folder is removed when the game ends, also when\n"
    "levelcheck is interrupted (the signal is passed on to the game, which\n"
    "never outlives levelcheck); the exit status is the game's.\n"
    "\n"
    "Files are read as the game reads them: regular files only, at most\n"
    "64 MiB. An output is written beside its target and renamed over it only\n"
    "when whole; it is never one of the inputs.\n"
    "\n"
    "Exit status: 0 when no file has an error (nor, with --strict, a warning;\n"
    "with --solve, when the level was finished within its time limit), 1\n"
    "otherwise (a file the game cannot load, memory that runs out or an\n"
    "output that cannot be written included), 2 on bad usage.\n";

// Where the game program lies as seen from levelcheck's folder, installed and
// in the build tree; set by the build.
#ifndef LEVELCHECK_INSTALLED_GAME
#define LEVELCHECK_INSTALLED_GAME ""
#endif
#ifndef LEVELCHECK_BUILT_GAME
#define LEVELCHECK_BUILT_GAME ""
#endif
// The game's version, set by the build.
#ifndef VORTEX_VERSION
#define VORTEX_VERSION "unknown"
#endif

// The name the program was started under, for its messages.
static const char *program_name = "levelcheck";

// Bad usage: a message, the hint, status 2.
[[noreturn]] static void usage_error(const char *message, const char *what)
{
    fprintf(stderr, "%s: %s%s\nTry '%s --help'.\n", program_name, message, printable(what).c_str(), program_name);
    exit(2);
}

// Reads a whole-number option value in [1, max].
static int32_t number_argument(const char *option, const char *text, int32_t max)
{
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (!text[0] || *end || v < 1 || v > max) {
        std::string what = std::string(option) + ": '" + text + "' is not a whole number from 1 to " +
                           std::to_string(max);
        usage_error("bad value for ", what.c_str());
    }
    return (int32_t)v;
}

// The font of an installed game, found from levelcheck's own place; empty
// when the install layout is unknown or the program's path cannot be read.
static std::string installed_font()
{
    std::string data = installed_data_folder();
    return data.empty() ? "" : data + "/" + FONT_PICTURE_FILE;
}

// The game program: VORTEXROLL_GAME when set, else the installed game when
// levelcheck is the installed one, else the game built beside it.
static std::string find_game()
{
    const char *chosen = getenv("VORTEXROLL_GAME");
    // A relative path names a file from here, not from the folder the game
    // is started in; a bare name is looked for on the PATH.
    if (chosen && chosen[0] && chosen[0] != '/' && strchr(chosen, '/')) {
        // Asked for at whatever length it has: a deep folder is no error.
        char *cwd = getcwd(nullptr, 0);
        std::string game = cwd ? std::string(cwd) + "/" + chosen : "";
        free(cwd);
        return game;
    }
    if (chosen && chosen[0])
        return chosen;
    for (const char *place : {LEVELCHECK_INSTALLED_GAME, LEVELCHECK_BUILT_GAME}) {
        std::string game = from_own_folder(place);
        if (!game.empty() && access(game.c_str(), X_OK) == 0)
            return game;
    }
    return "";
}

// Checks the file, then plays it in the game; the game's exit status, or 1
// when the game cannot load the file or cannot be found.
static int play_file(const char *path)
{
    std::vector<std::string> fonts = {folder_of(path) + FONT_PICTURE_FILE, installed_font()};
    std::string why;
    bool font_loaded = load_game_font(fonts, &why);
    if (!font_loaded)
        fprintf(stderr, "%s: no font.bmp could be loaded (%s): the names' widths are not checked\n", program_name,
                why.c_str());
    tool_subject = path;
    CheckReport report = check_level_file(path, font_loaded);
    print_report(path, &report, nullptr);
    flush_standard_output();
    if (!report.loaded) {
        fprintf(stderr, "%s: %s: the game cannot load it, so it is not played\n", program_name,
                printable(path).c_str());
        return 1;
    }
    std::string game = find_game();
    if (game.empty()) {
        fprintf(stderr, "%s: the game program cannot be found beside levelcheck nor installed\n", program_name);
        return 1;
    }
    std::string pictures = find_pictures(path);
    if (pictures.empty()) {
        fprintf(stderr, "%s: the game's pictures are neither beside %s nor installed\n", program_name,
                printable(path).c_str());
        return 1;
    }
    return play_level_file(path, game, pictures, font_loaded);
}

// Checks every file; status 0 when none has an error (nor, when `strict`,
// a warning), 1 otherwise.
static int check_files(const std::vector<const char *> &files, const char *font, bool strict)
{
    std::vector<std::string> fonts;
    if (font)
        fonts.push_back(font);
    else
        fonts = {folder_of(files[0]) + FONT_PICTURE_FILE, installed_font()};
    std::string why;
    bool font_loaded = load_game_font(fonts, &why);
    // A font the user names must be the one the names are measured with.
    if (!font_loaded && font) {
        fprintf(stderr, "%s: the font cannot be loaded: %s\n", program_name, why.c_str());
        return 1;
    }
    if (!font_loaded)
        fprintf(stderr, "%s: no font.bmp could be loaded (%s): the names' widths are not checked\n", program_name,
                why.c_str());
    int status = 0;
    for (const char *path : files) {
        tool_subject = path;
        CheckReport report = check_level_file(path, font_loaded);
        int warnings = 0;
        if (print_report(path, &report, &warnings) > 0 || (strict && warnings > 0))
            status = 1;
        // Reports nobody reads any more end the checks; the status says so.
        if (!flush_standard_output())
            break;
    }
    return status;
}

// What the command line asked for.
struct Request {
    std::vector<const char *> files;
    const char *out_path, *font;
    bool solve, play, strict, solve_option;
    SolveOptions options;
};

// The long options; each short one is its own first letter where it has one.
enum { OPT_SOLVE = 256, OPT_PLAY, OPT_FONT, OPT_BEAM, OPT_COINS, OPT_PER_CELL, OPT_MOVE_STEPS, OPT_STRICT, OPT_VERSION };
static const struct option LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPT_VERSION},
    {"solve", no_argument, nullptr, OPT_SOLVE},
    {"play", no_argument, nullptr, OPT_PLAY},
    {"strict", no_argument, nullptr, OPT_STRICT},
    {"font", required_argument, nullptr, OPT_FONT},
    {"coins", no_argument, nullptr, OPT_COINS},
    {"beam", required_argument, nullptr, OPT_BEAM},
    {"per-cell", required_argument, nullptr, OPT_PER_CELL},
    {"move-steps", required_argument, nullptr, OPT_MOVE_STEPS},
    {nullptr, 0, nullptr, 0},
};

// Reads the command line into `r`; returns -1 to go on, or the status to
// end with at once (--help, --version).
static int parse_command_line(int argc, char **argv, Request *r)
{
    *r = {{}, nullptr, nullptr, false, false, false, false, {400, 8, 4, false}};
    opterr = 0;
    int opt;
    while ((opt = getopt_long(argc, argv, ":ho:", LONG_OPTIONS, nullptr)) != -1) {
        switch (opt) {
        case 'h':
            printf(USAGE_LINES, program_name, program_name, program_name, program_name);
            fputs(USAGE, stdout);
            return 0;
        case OPT_VERSION:
            printf("%s (Vortex Roll) %s\n", program_name, VORTEX_VERSION);
            return 0;
        case OPT_SOLVE: r->solve = true; break;
        case OPT_PLAY: r->play = true; break;
        case OPT_STRICT: r->strict = true; break;
        case OPT_FONT:
            if (!optarg[0])
                usage_error("bad value for --font: ", "an empty name names no file");
            r->font = optarg;
            break;
        case 'o': r->out_path = optarg; r->solve_option = true; break;
        case OPT_COINS: r->options.prefer_coins = true; r->solve_option = true; break;
        case OPT_BEAM: r->options.beam = number_argument("--beam", optarg, 1000000); r->solve_option = true; break;
        case OPT_PER_CELL:
            r->options.per_cell = number_argument("--per-cell", optarg, 1000000);
            r->solve_option = true;
            break;
        case OPT_MOVE_STEPS:
            r->options.move_steps = number_argument("--move-steps", optarg, 1000);
            r->solve_option = true;
            break;
        case ':': usage_error("missing value for ", argv[optind - 1]);
        default: usage_error("unknown option ", argv[optind - 1]);
        }
    }
    for (int i = optind; i < argc; i++)
        r->files.push_back(argv[i]);
    return -1;
}

// Refuses options that do not go together; returns only when they do.
static void check_combination(const Request &r)
{
    if (r.files.empty())
        usage_error("no level file given", "");
    if (!r.solve && r.solve_option)
        usage_error("-o, --coins, --beam, --per-cell and --move-steps go with --solve", "");
    if (r.solve && (r.font || r.strict))
        usage_error("--font and --strict go with checking, not with --solve", "");
    if (r.solve && r.files.size() != 1)
        usage_error("--solve takes exactly one level file", "");
    if (r.play && (r.solve || r.solve_option || r.font || r.strict || r.files.size() != 1))
        usage_error("--play takes exactly one level file and no other option", "");
}

// Does what the command line asks.
static int run(int argc, char **argv)
{
    Request r;
    int done = parse_command_line(argc, argv, &r);
    if (done >= 0)
        return done;
    check_combination(r);
    if (r.play)
        return play_file(r.files[0]);
    if (r.solve) {
        tool_subject = r.files[0];
        return solve_level_file(r.files[0], r.out_path, r.options);
    }
    return check_files(r.files, r.font, r.strict);
}

int main(int argc, char **argv)
{
    program_name = started_name(argc > 0 ? argv[0] : nullptr, program_name);
    return run_tool(program_name, run, argc, argv);
}
