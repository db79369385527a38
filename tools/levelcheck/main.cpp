// levelcheck: the command line, the output of the checks, the exit status.
// Usage: levelcheck [--font FILE] FILE...   or   levelcheck --solve FILE [-o OUT]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "tools/levelcheck/levelcheck.h"

static const char USAGE[] =
    "Usage: levelcheck [--font FONT.bmp] FILE...\n"
    "       levelcheck --solve FILE [-o OUT.replay] [--coins] [--beam N] [--per-cell N]\n"
    "                  [--move-steps N]\n"
    "\n"
    "Checks level files the way the game reads them: each file is loaded with\n"
    "the game's own loader, and every problem is reported as\n"
    "FILE:LINE:COLUMN: error: ... or FILE:LINE:COLUMN: warning: ..., followed\n"
    "by a summary line per file (size, coins, time limit, name).\n"
    "\n"
    "Errors: no exit; no start; a grid line with more or fewer cells than the\n"
    "first line; blanks on the first line; a last grid line without its line\n"
    "end; a map of no cells or too many; an exit that the start cannot reach\n"
    "over floor cells; a file that cannot be read.\n"
    "Warnings: characters outside the twelve map characters; more than one\n"
    "start; coins the start cannot reach; no trailer; a trailer field cut at\n"
    "79 characters; a time limit of 0 or below; a name too wide for the\n"
    "title line (measured with font.bmp from the first file's folder, or the\n"
    "game's data folder, or --font).\n"
    "\n"
    "--solve searches for held directions that finish the level within its\n"
    "time limit, using the game's own loader and simulation: a beam search\n"
    "over moves of a few steps each, guided by the distance to the exit (and\n"
    "to the coins) over the floor cells. It tries the exit alone and every\n"
    "coin on the way, keeps the finish with the best score, prints its time,\n"
    "score and coins, and writes it as a replay to OUT (vortexroll-replay 1,\n"
    "with a \"# coins N\" line).\n"
    "  --coins         keep the finish with the most coins within the limit\n"
    "  --beam N        positions kept after every move (default 400)\n"
    "  --per-cell N    positions kept in any one cell at one speed (default 4)\n"
    "  --move-steps N  10 ms steps each held direction lasts (default 8)\n"
    "\n"
    "Exit status: 0 when no file has an error (or, with --solve, when the\n"
    "level was finished within its time limit), 1 otherwise, 2 on bad usage.\n";

// Where the built game keeps its pictures; set by the build.
#ifndef LEVELCHECK_DATA_DIR
#define LEVELCHECK_DATA_DIR "data"
#endif
// Where an installed game keeps them: absolute, or relative to the folder
// that holds levelcheck itself; set by the build from the install layout.
#ifndef LEVELCHECK_INSTALLED_DATA
#define LEVELCHECK_INSTALLED_DATA ""
#endif

// Terminal colours for the diagnostic kinds; empty when not a terminal.
struct Colours {
    const char *bold, *error, *warning, *note, *reset;
};

static Colours pick_colours()
{
    const char *term = getenv("TERM");
    bool on = isatty(STDOUT_FILENO) && !getenv("NO_COLOR") && !(term && strcmp(term, "dumb") == 0);
    if (!on)
        return {"", "", "", "", ""};
    return {"\033[1m", "\033[1;31m", "\033[1;35m", "\033[1;36m", "\033[0m"};
}

// Bad usage: a message, the hint, status 2.
[[noreturn]] static void usage_error(const char *message, const char *what)
{
    fprintf(stderr, "levelcheck: %s%s\nTry 'levelcheck --help'.\n", message, what);
    exit(2);
}

// Reads a whole-number option value in [1, max].
static int32_t number_argument(const char *option, const char *text, int32_t max)
{
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (!text[0] || *end || v < 1 || v > max)
        usage_error("bad value for ", option);
    return (int32_t)v;
}

// "1 error" / "2 warnings" / "no errors".
static std::string count_text(int n, const char *what)
{
    char buffer[64];
    if (n == 0)
        snprintf(buffer, sizeof buffer, "no %ss", what);
    else
        snprintf(buffer, sizeof buffer, "%d %s%s", n, what, n == 1 ? "" : "s");
    return buffer;
}

// Prints one file's diagnostics in place order, whole-file ones first, then
// its summary line; returns the number of errors.
static int print_report(const char *path, CheckReport *report, const Colours &c)
{
    std::stable_sort(report->items.begin(), report->items.end(), [](const Diagnostic &a, const Diagnostic &b) {
        return a.pos.line != b.pos.line ? a.pos.line < b.pos.line : a.pos.column < b.pos.column;
    });
    int errors = 0, warnings = 0;
    for (const Diagnostic &d : report->items) {
        const char *kind = d.note ? "note" : d.error ? "error" : "warning";
        const char *colour = d.note ? c.note : d.error ? c.error : c.warning;
        errors += d.error && !d.note;
        warnings += !d.error && !d.note;
        if (d.pos.line > 0)
            printf("%s%s:%lld:%lld:%s ", c.bold, path, (long long)d.pos.line, (long long)d.pos.column, c.reset);
        else
            printf("%s%s:%s ", c.bold, path, c.reset);
        printf("%s%s:%s %s\n", colour, kind, c.reset, d.message.c_str());
    }
    printf("%s%s:%s ", c.bold, path, c.reset);
    if (report->loaded) {
        std::string name;
        for (unsigned char ch : report->name)
            name += (ch < 32 || ch > 126) ? '?' : (char)ch;
        printf("%lld x %lld cells, %d coin%s, time limit %d s, name \"%s\": ", (long long)report->cols,
               (long long)report->rows, (int)report->coins, report->coins == 1 ? "" : "s", (int)report->time_limit,
               name.c_str());
    } else {
        printf("not loaded: ");
    }
    printf("%s, %s\n", count_text(errors, "error").c_str(), count_text(warnings, "warning").c_str());
    return errors;
}

// The folder part of `path`, "." when it has none.
static std::string folder_of(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? std::string(path, (size_t)(slash - path + 1)) : std::string("./");
}

// The font of an installed game, found from levelcheck's own place; empty
// when the install layout is unknown or the program's path cannot be read.
static std::string installed_font()
{
    const char *data = LEVELCHECK_INSTALLED_DATA;
    if (!data[0])
        return "";
    if (data[0] == '/')
        return std::string(data) + "/font.bmp";
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "";
    exe[n] = 0;
    return folder_of(exe) + data + "/font.bmp";
}

// Checks every file; status 0 when none has an error, 1 otherwise.
static int check_files(const std::vector<const char *> &files, const char *font)
{
    std::vector<std::string> fonts;
    if (font)
        fonts.push_back(font);
    else
        fonts = {folder_of(files[0]) + "font.bmp", installed_font(),
                 std::string(LEVELCHECK_DATA_DIR) + "/font.bmp"};
    bool font_loaded = load_game_font(fonts);
    if (!font_loaded)
        fprintf(stderr, "levelcheck: no font.bmp could be loaded: the names' widths are not checked\n");
    Colours colours = pick_colours();
    int status = 0;
    for (const char *path : files) {
        CheckReport report = check_level_file(path, font_loaded);
        if (print_report(path, &report, colours) > 0)
            status = 1;
        fflush(stdout);
    }
    return status;
}

int main(int argc, char **argv)
{
    std::vector<const char *> files;
    const char *out_path = nullptr, *font = nullptr;
    bool solve = false, options_done = false, solve_option = false;
    SolveOptions options = {400, 8, 4, false};
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        bool has_value = i + 1 < argc;
        if (options_done || a[0] != '-' || strcmp(a, "-") == 0) {
            files.push_back(a);
        } else if (strcmp(a, "--") == 0) {
            options_done = true;
        } else if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            fputs(USAGE, stdout);
            return 0;
        } else if (strcmp(a, "--solve") == 0) {
            solve = true;
        } else if (strcmp(a, "-o") == 0 && has_value) {
            out_path = argv[++i];
            solve_option = true;
        } else if (strcmp(a, "--font") == 0 && has_value) {
            font = argv[++i];
        } else if (strcmp(a, "--beam") == 0 && has_value) {
            options.beam = number_argument(a, argv[++i], 1000000);
            solve_option = true;
        } else if (strcmp(a, "--coins") == 0) {
            options.prefer_coins = true;
            solve_option = true;
        } else if (strcmp(a, "--per-cell") == 0 && has_value) {
            options.per_cell = number_argument(a, argv[++i], 1000000);
            solve_option = true;
        } else if (strcmp(a, "--move-steps") == 0 && has_value) {
            options.move_steps = number_argument(a, argv[++i], 1000);
            solve_option = true;
        } else {
            usage_error("unknown option or missing value: ", a);
        }
    }
    if (files.empty())
        usage_error("no level file given", "");
    if (!solve && solve_option)
        usage_error("-o, --coins, --beam, --per-cell and --move-steps go with --solve", "");
    if (solve && font)
        usage_error("--font goes with checking, not with --solve", "");
    if (solve && files.size() != 1)
        usage_error("--solve takes exactly one level file", "");
    if (solve)
        return solve_level_file(files[0], out_path, options);
    return check_files(files, font);
}
