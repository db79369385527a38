// The level tools as a hostile file, user or environment meets them: none
// hangs on a FIFO or a device, reads without bound, replaces one of its own
// inputs, destroys the file it could not replace, leaves its temporary file
// behind or reports success when its output was lost. Each case is a small
// shell script run in a fresh folder, with $LC (levelcheck), $LS
// (levelshot) and $VS (vortexroll_script) set; every run is bounded by a
// timeout, so a hang is a failure and not a stuck test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/support.h"

namespace {

// A level every tool takes.
const char LEVEL[] = "#####\n#S_E#\n#####\n@20@Ok@\n";

struct HostileCase {
    const char *name;
    const char *setup;     // shell commands before the run; "exit 77" skips (reason in .skip)
    const char *run;       // the tool's run
    int status;            // its exit status
    const char *expected;  // in what it printed, standard error included
    const char *after;     // shell test that must hold afterwards; "" for none
};

// Writes the output under a limit of 100 bytes a file.
#define FSIZE_100 "prlimit --fsize=100 "
// Runs a command as an unprivileged user when the test runs as root.
#define AS_NOBODY "$NOBODY "

const HostileCase HOSTILE_CASES[] = {
    // Special files as input: refused at once with the game's reason.
    {"levelcheck on a FIFO", "mkfifo f.txt", "$LC f.txt", 1, "f.txt: error: the game cannot load it: not a regular file",
     ""},
    {"levelcheck solving a FIFO", "mkfifo f.txt", "$LC --solve f.txt", 1,
     "f.txt: cannot solve: the game cannot load it: not a regular file", ""},
    {"levelcheck playing a FIFO", "mkfifo f.txt", "VORTEXROLL_GAME=/bin/false $LC --play f.txt", 1,
     "f.txt: error: the game cannot load it: not a regular file", ""},
    {"levelshot on a FIFO", "mkfifo f.txt", "$LS f.txt out.png", 1,
     "levelshot: f.txt: the game cannot load it: not a regular file", "[ ! -e out.png ]"},
    {"levelshot on a FIFO replay", "mkfifo r.replay", "$LS l.txt out.png r.replay", 1,
     "levelshot: r.replay: cannot read r.replay: not a regular file", "[ ! -e out.png ]"},
    {"levelshot on /dev/zero", "", "$LS /dev/zero out.png", 1,
     "levelshot: /dev/zero: the game cannot load it: not a regular file", "[ ! -e out.png ]"},
    {"a replay from a FIFO", "mkfifo r.replay", "$VS --replay \"$DATA\" r.replay", 2,
     "r.replay: cannot read r.replay: not a regular file", ""},
    {"a folder", "mkdir d.txt", "$LC d.txt", 1, "d.txt: error: the game cannot load it: the file cannot be read", ""},
    // A file beyond the game's bound: refused as the game refuses it.
    {"levelshot on a 70 MB file", "truncate -s 70M big.txt", "$LS big.txt out.png", 1,
     "levelshot: big.txt: the game cannot load it: the file is longer than the game accepts", "[ ! -e out.png ]"},
    {"levelcheck on a 70 MB file", "truncate -s 70M big.txt", "$LC big.txt", 1,
     "big.txt: error: the game cannot load it: the file is longer than the game accepts", ""},
    // An output that is an input: refused, the input untouched.
    {"the solution over the level", "", "$LC --solve l.txt -o l.txt", 1,
     "levelcheck: cannot write l.txt: it is one of the inputs (l.txt)", "cmp -s l.txt l.orig"},
    {"the solution over a hard link to the level", "ln l.txt same.txt", "$LC --solve l.txt -o same.txt", 1,
     "levelcheck: cannot write same.txt: it is one of the inputs (l.txt)", "cmp -s l.txt l.orig"},
    {"the picture over the level", "", "$LS l.txt l.txt", 1, "it is one of the inputs", "cmp -s l.txt l.orig"},
    {"the picture over the replay", "cp \"$DATA/solutions/level0.replay\" r.replay; cp r.replay r.orig",
     "$LS l.txt r.replay r.replay", 1, "it is one of the inputs", "cmp -s r.replay r.orig"},
    // Outputs that are no regular file: refused and left as they are.
    {"the picture to /dev/full", "", "$LS l.txt /dev/full", 1, "levelshot: cannot write /dev/full: not a regular file",
     "[ -c /dev/full ]"},
    {"the picture to a device node",
     "mknod full c 1 7 2>/dev/null || { echo 'making a device node needs root' >.skip; exit 77; }", "$LS l.txt full",
     1, "not a regular file", "[ -c full ]"},
    {"the solution to a folder", "mkdir out", "$LC --solve l.txt -o out", 1, "levelcheck: cannot write out: not a regular file",
     "[ -d out ]"},
    // Links: written through, the link kept.
    {"the picture through a link", "ln -s real.png link.png; echo old > real.png", "$LS l.txt link.png", 0, "",
     "[ -L link.png ] && [ \"$(head -c 4 real.png | tail -c 3)\" = PNG ]"},
    {"the picture through a link to nothing", "ln -s nowhere.png link.png", "$LS l.txt link.png", 1,
     "a link to a file that does not exist", "[ -L link.png ] && [ ! -e nowhere.png ]"},
    // A read-only output, as a user who may not write it: kept.
    {"a read-only picture", "echo precious > precious.png; chmod 444 precious.png; chmod 777 .",
     AS_NOBODY "$LS l.txt precious.png", 1, "Permission denied", "[ \"$(cat precious.png)\" = precious ]"},
    // A size limit: the previous output kept whole, nothing half-written.
    {"the solution under a size limit", "printf 'old proof\\n' > l.replay",
     FSIZE_100 "$LC --solve l.txt -o l.replay", 1, "levelcheck: cannot write l.replay: File too large",
     "[ \"$(cat l.replay)\" = 'old proof' ]"},
    {"the picture under a size limit", "echo old > out.png", FSIZE_100 "$LS l.txt out.png", 1,
     "levelshot: cannot write", "[ \"$(cat out.png)\" = old ]"},
    // A lost standard output is a failure with its reason.
    {"levelcheck's report to /dev/full", "", "$LC l.txt >/dev/full", 1,
     "levelcheck: cannot write the standard output: No space left on device", ""},
    {"levelcheck's solution report to /dev/full", "", "$LC --solve l.txt >/dev/full", 1,
     "levelcheck: cannot write the standard output: No space left on device", ""},
    {"levelshot's help to /dev/full", "", "$LS --help >/dev/full", 1,
     "levelshot: cannot write the standard output: No space left on device", ""},
    {"a replay's score to /dev/full", "", "$VS --replay \"$DATA\" \"$DATA/solutions/level0.replay\" >/dev/full", 1,
     "vortexroll_script: cannot write the standard output: No space left on device", ""},
    {"levelcheck into head", "for i in $(seq 3000); do set -- \"$@\" l.txt; done",
     "{ $LC \"$@\"; echo $? >.piped; } | head -c 10 >/dev/null; exit $(cat .piped)", 1,
     "levelcheck: cannot write the standard output: Broken pipe", ""},
};

void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.name;
}

// A case's name with everything but letters and digits made "_".
std::string safe_name(const char *name)
{
    std::string out;
    for (const char *p = name; *p; p++)
        out += isalnum((unsigned char)*p) ? *p : '_';
    return out;
}

class HostileTools : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileTools, RefuseWithTheReasonAndDestroyNothing)
{
    const HostileCase &c = GetParam();
    if (TOOL_RUNNER[0] != '\0' && strstr(c.run, "prlimit"))
        GTEST_SKIP() << "an emulator does not start under a size limit";
    if (TOOL_RUNNER[0] != '\0' && geteuid() == 0 && strstr(c.run, "$NOBODY"))
        GTEST_SKIP() << "the emulator's system folder lies in root's home, which nobody may read";
    std::string dir = make_temp_dir(std::string("hostile_") + safe_name(c.name));
    write_file(dir + "/l.txt", LEVEL);
    write_file(dir + "/l.orig", LEVEL);
    // The unprivileged user: nobody when root, else the user the test runs as.
    std::string nobody = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups" : "";
    std::string script = std::string("LC='") + TOOL_RUNNER + LEVELCHECK_EXE + "'\nLS='" + TOOL_RUNNER + LEVELSHOT_EXE +
                         "'\nVS='" + TOOL_RUNNER + SCRIPT_EXE + "'\nDATA='" + source_dir() + "/data'\nNOBODY='" +
                         nobody + "'\nexport SDL_VIDEODRIVER=dummy\n" + c.setup + "\n" + c.run + "\n";
    write_file(dir + "/case.sh", script);
    ProcessResult r = run_process(dir, "timeout 120 sh case.sh >.stdout");
    if (r.status == 77)
        GTEST_SKIP() << read_file(dir + "/.skip");
    std::string said = read_file(dir + "/.stdout") + r.err;
    std::string expected = c.expected;
#ifndef __GLIBC__
    // glibc buffers 4 KiB of a redirected standard output, musl 1 KiB: a
    // longer report fails while it is printed, where the C library keeps no
    // reason, and the tools say instead that some of it was lost.
    const std::string full = ": No space left on device";
    if (expected.size() > full.size() && expected.compare(expected.size() - full.size(), full.size(), full) == 0) {
        std::string lost = expected.substr(0, expected.size() - full.size()) + ": some of it was lost";
        if (said.find(lost) != std::string::npos)
            expected = lost;
    }
#endif
    EXPECT_EQ(r.status, c.status) << said;
    EXPECT_NE(said.find(expected), std::string::npos) << "expected: " << expected << "\ngot:\n" << said;
    if (c.after[0]) {
        write_file(dir + "/after.sh", std::string(c.after) + "\n");
        EXPECT_EQ(run_process(dir, "sh after.sh").status, 0) << "afterwards, this does not hold: " << c.after;
    }
    // No temporary file (".NAME.XXXXXX") is left beside any output.
    std::regex temp("\\..+\\.[A-Za-z0-9]{6}");
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        EXPECT_FALSE(std::regex_match(entry.path().filename().string(), temp)) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileTools, ::testing::ValuesIn(HOSTILE_CASES),
                         [](const ::testing::TestParamInfo<HostileCase> &param) {
                             return safe_name(param.param.name);
                         });

}  // namespace
