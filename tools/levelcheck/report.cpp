// levelcheck's reports: one file's diagnostics and summary line as printed,
// and the check of a save during --play. Called by the command line
// (main.cpp) and by play (play.cpp), and calling neither.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "tools/levelcheck/levelcheck.h"
#include "tools/tool_files/tool_files.h"

// Terminal colours for the diagnostic kinds; empty when not a terminal.
struct Colours {
    // Each field is either an escape sequence or an empty string, so the same printf formats serve
    // with and without colour.
    const char *bold, *error, *warning, *note, *reset;
};

// The colours for the standard output as it is now.
static Colours pick_colours()
{
    const char *term = getenv("TERM");
    // NO_COLOR counts as soon as it exists, even with an empty value. An unset TERM leaves colours
    // on; only "dumb" turns them off.
    bool on = isatty(STDOUT_FILENO) && !getenv("NO_COLOR") && !(term && strcmp(term, "dumb") == 0);
    if (!on)
        return {"", "", "", "", ""};
    return {"\033[1m", "\033[1;31m", "\033[1;35m", "\033[1;36m", "\033[0m"};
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

// Prints one diagnostic line: FILE:LINE:COLUMN: kind: message.
static void print_diagnostic(const std::string &shown, const Diagnostic &d, const Colours &c)
{
    // The note flag is tested first because a note also has `error` false and would otherwise be
    // labelled a warning.
    const char *kind = d.note ? "note" : d.error ? "error" : "warning";
    const char *colour = d.note ? c.note : d.error ? c.error : c.warning;
    if (d.pos.line > 0)
        printf("%s%s:%lld:%lld:%s ", c.bold, shown.c_str(), (long long)d.pos.line, (long long)d.pos.column,
               c.reset);
    else
        printf("%s%s:%s ", c.bold, shown.c_str(), c.reset);
    printf("%s%s:%s %s\n", colour, kind, c.reset, d.message.c_str());
}

int print_report(const char *path, CheckReport *report, int *warnings_out)
{
    Colours c = pick_colours();
    std::string shown = printable(path);
    std::stable_sort(report->items.begin(), report->items.end(), [](const Diagnostic &a, const Diagnostic &b) {
        return a.pos.line != b.pos.line ? a.pos.line < b.pos.line : a.pos.column < b.pos.column;
    });
    int errors = 0, warnings = 0;
    // Nested notes are printed under their parent but not counted: an error with two notes prints
    // three lines and adds 1 to `errors`.
    for (const Diagnostic &d : report->items) {
        errors += d.error && !d.note;
        warnings += !d.error && !d.note;
        print_diagnostic(shown, d, c);
        for (const Diagnostic &n : d.notes)
            print_diagnostic(shown, n, c);
    }
    printf("%s%s:%s ", c.bold, shown.c_str(), c.reset);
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
    if (warnings_out)
        *warnings_out = warnings;
    return errors;
}

void report_saved_level(const char *path, bool font_loaded)
{
    std::string shown = printable(path);
    printf("%s: saved: checked again\n", shown.c_str());
    // When the file parses, this call also commits its map into the global `game`.
    CheckReport report = check_level_file(path, font_loaded);
    int errors = print_report(path, &report, nullptr);
    // Loading and errors are separate questions: a map without an exit counts an error, yet loads.
    if (!report.loaded)
        printf("%s: the game will not load this: at the next fall or finish it ends, with the error above\n",
               shown.c_str());
    else if (errors > 0)
        printf("%s: the game will load this as it is at the next fall or finish, errors and all: a %lld x %lld map, "
               "time limit %d s\n",
               shown.c_str(), (long long)report.cols, (long long)report.rows, (int)report.time_limit);
    else
        printf("%s: the game will load this at the next fall or finish\n", shown.c_str());
    // Output to a pipe or file is usually held in a buffer, so without this the lines could appear
    // late.
    flush_standard_output();
}
