// The level tools as a hostile file, user or environment meets them: none
// hangs on a FIFO or a device, reads without bound, replaces one of its own
// inputs, destroys the file it could not replace, leaves its temporary file
// behind or reports success when its output was lost. Each case is a small
// shell script run in a fresh folder, with $LC (levelcheck), $LS
// (levelshot), $VS (vortexroll_script), $DF (difficulty) and $GAME (the
// game) set; every run is bounded by a timeout, so a hang is a failure and
// not a stuck test.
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

// Sends levelcheck --solve `SIG` while its output's temporary file exists
// (it is made before the search), then prints how levelcheck ended.
#define SIGNAL_WHILE_SOLVING(SIG)                                                                              \
    "$LC --solve m.txt -o out.replay >/dev/null & p=$!; until ls -a | grep -q '^[.]out[.]replay[.]'; do sleep " \
    "0.01; done; kill -" SIG " $p; wait $p; echo status $?"
// A level that takes the solver a while, as m.txt.
#define SLOW_LEVEL "cp \"$DATA/level0.txt\" m.txt"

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
     "levelshot: r.replay: cannot read it: not a regular file", "[ ! -e out.png ]"},
    {"levelshot on /dev/zero", "", "$LS /dev/zero out.png", 1,
     "levelshot: /dev/zero: the game cannot load it: not a regular file", "[ ! -e out.png ]"},
    {"a replay from a FIFO", "mkfifo r.replay", "$VS --replay \"$DATA\" r.replay", 2,
     "vortexroll_script: r.replay: cannot read it: not a regular file", ""},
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
    // Output nobody reads any more ends the work: the script's last line,
    // an unknown event, is never reached.
    {"a script's digests into head", "seq 0 20 200000 > s.txt; echo '200020 +Q' >> s.txt",
     "{ $VS \"$DATA\" s.txt 2>err.txt; echo $? >.piped; } | head -n 1 >/dev/null; cat err.txt; exit $(cat .piped)", 1,
     "vortexroll_script: cannot write the standard output", "! grep -q unknown err.txt"},
    // Any legal output name: a bare one, and one of 254 bytes, whose
    // temporary name is cut to fit the folder.
    {"the solution to a bare name", "", "$LC --solve l.txt -o a", 0, "l.txt: wrote a", "[ -s a ]"},
    {"the picture to a 254-byte name", "", "$LS l.txt $(printf %0250d 0).png", 0, "",
     "[ -s $(printf %0250d 0).png ]"},
    // An output that cannot be written is said before the search.
    {"the solution to /dev/null", "", "$LC --solve l.txt -o /dev/null", 1,
     "levelcheck: cannot write /dev/null: not a regular file", "! grep -q searched .stdout"},
    {"the solution to an empty name", "", "$LC --solve l.txt -o ''", 1,
     "levelcheck: cannot write : an empty name names no file", "! grep -q searched .stdout"},
    // A closed standard output never lends its number to the output: the
    // report (past one buffer, through a long level path) stays out of it.
    {"the solution with the standard output closed",
     "p=.; for i in 1 2 3 4 5 6 7 8; do p=$p/$(printf %0200d 0); done; mkdir -p $p; cp l.txt $p/",
     "$LC --solve $p/l.txt -o out.replay >&-", 1, "levelcheck: cannot write the standard output",
     "[ \"$(head -n 1 out.replay)\" = 'vortexroll-replay 1' ] && ! grep -q searched out.replay"},
    // A working folder deeper than PATH_MAX: the picture is written in it.
    {"levelshot in a folder deeper than PATH_MAX",
     "top=$PWD; for i in $(seq 22); do mkdir $(printf %0200d 0) && cd -P $(printf %0200d 0) || exit 1; done; "
     "cp \"$top/l.txt\" .",
     "$LS l.txt out.png", 0, "", "made=$(find . -name out.png -size +1k); rm -rf 0*; [ -n \"$made\" ]"},
    // Every signal that ends a tool by default removes what it was writing.
    {"the solution ended by SIGHUP", SLOW_LEVEL, SIGNAL_WHILE_SOLVING("HUP"), 0, "status 129", "[ ! -e out.replay ]"},
    {"the solution ended by SIGXCPU", SLOW_LEVEL, SIGNAL_WHILE_SOLVING("XCPU"), 0, "status 152", "[ ! -e out.replay ]"},
    {"the solution ended by SIGIO", SLOW_LEVEL, SIGNAL_WHILE_SOLVING("IO"), 0, "status 157", "[ ! -e out.replay ]"},
    {"the solution ended by SIGPWR", SLOW_LEVEL, SIGNAL_WHILE_SOLVING("PWR"), 0, "status 158", "[ ! -e out.replay ]"},
    {"the solution ended by SIGSTKFLT", SLOW_LEVEL, SIGNAL_WHILE_SOLVING("16"), 0, "status 144",
     "[ ! -e out.replay ]"},
    {"the solution ended by a real-time signal", SLOW_LEVEL, SIGNAL_WHILE_SOLVING("64"), 0, "status 192",
     "[ ! -e out.replay ]"},
    // SDL's own SIGTERM handler never keeps levelshot going.
    {"levelshot ended by SIGTERM",
     "printf '#####\\n#S__#\\n#####\\n@999999@Box@\\n' > box.txt; "
     "printf 'vortexroll-replay 1\\nlevel 0\\n10000000 R\\n' > long.replay",
     "$LS --map box.txt out.png long.replay & p=$!; sleep 0.5; kill -TERM $p; wait $p; echo status $?", 0, "status 143",
     "[ ! -e out.png ]"},
    // A font the user names that cannot be loaded is an error.
    {"levelcheck with a font that cannot be loaded", "", "$LC --strict --font /nonexistent l.txt", 1,
     "levelcheck: the font cannot be loaded: /nonexistent: No such file or directory", ""},
    {"levelcheck with an empty font name", "", "$LC --font '' l.txt", 2,
     "levelcheck: bad value for --font: an empty name names no file", ""},
    // Where --play cannot make its folder, the folder is named.
    {"levelcheck playing with TMPDIR nowhere", "", "TMPDIR=\"$PWD/none\" VORTEXROLL_GAME=/bin/true $LC --play l.txt", 1,
     "/none: No such file or directory", ""},
    // The replay player loads levels as the game does, refused as it refuses them.
    {"a replay on a FIFO level", "mkdir d; mkfifo d/level0.txt", "$VS --replay d \"$DATA/solutions/level0.replay\"", 1,
     "vortexroll_script: d: level 0 cannot be loaded: not a regular file", "[ ! -s .stdout ]"},
    {"a replay on /dev/zero", "mkdir d; ln -s /dev/zero d/level0.txt",
     "$VS --replay d \"$DATA/solutions/level0.replay\"", 1, "level 0 cannot be loaded: not a regular file", ""},
    {"a replay on a folder", "mkdir -p d/level0.txt", "$VS --replay d \"$DATA/solutions/level0.replay\"", 1,
     "level 0 cannot be loaded: the file cannot be read", ""},
    {"a replay on a level longer than the game accepts", "mkdir d; truncate -s 70M d/level0.txt",
     "$VS --replay d \"$DATA/solutions/level0.replay\"", 1, "level 0 cannot be loaded: the file is longer", ""},
    // A display must answer; none, a text driver or a silent one is said, status 1.
    {"the game with an X display that is not there", "",
     "env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=\"$PWD/none:0\" $GAME", 1,
     "Unable to open a window: no display answers: X (DISPLAY=", ""},
    {"the game with a Wayland display that is not there", "",
     "env -u SDL_VIDEODRIVER -u DISPLAY XDG_RUNTIME_DIR=\"$PWD\" WAYLAND_DISPLAY=wayland-0 $GAME", 1,
     "Unable to open a window: no", ""},
    {"the game with an escape in DISPLAY", "",
     "env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=\"$(printf '/none\\033[31m:0')\" $GAME", 1,
     "X (DISPLAY=/none\\x1B[31m:0): cannot connect to it", ""},
    {"the game with a text driver", "", "SDL_VIDEODRIVER=aalib $GAME", 1,
     "Unable to open a window: SDL_VIDEODRIVER=aalib draws on the terminal as text", ""},
    {"the scripted player without a display", "echo 0 > s.txt",
     "env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY $VS \"$DATA\" s.txt", 1,
     "Unable to open a screen: no display", "[ ! -s .stdout ]"},
    // File names are printed escaped, as the file contents are.
    {"a file name with an escape", "cp l.txt \"$(printf 'x\\033[31m.txt')\"", "$LC \"$(printf 'x\\033[31m.txt')\"", 0,
     "x\\x1B[31m.txt: 5 x 3 cells", "! grep -q \"$(printf '\\033')\" .stdout"},
    {"a missing file name with an escape", "", "$LS \"$(printf 'y\\033[31m.txt')\" out.png", 1,
     "levelshot: y\\x1B[31m.txt: cannot open", ""},
    {"a level name with an escape in the table",
     "mkdir -p d/solutions; printf '#####\\n#S_E#\\n#####\\n@20@A\\033[31m@\\n' > d/level0.txt; "
     "printf 'vortexroll-replay 1\\nlevel 0\\n48 R\\n' > d/solutions/level0.replay",
     "$DF --runs 2 --copies 2 d", 0, "| 0 | A\\x1B[31m |", "! grep -q \"$(printf '\\033')\" .stdout"},
    {"a tool started under a name with an escape",
     "[ \"$DF\" = \"${DF#* }\" ] || { echo 'an emulator starts the tool by its own path' >.skip; exit 77; }; "
     "ln -s \"$DF\" \"$(printf 'df\\033[31m')\"",
     "./\"$(printf 'df\\033[31m')\" --runs 0 l.txt", 2, "df\\x1B[31m: bad value '0'", ""},
    {"a script event with an escape", "printf '0 +\\033[31m\\n' > s.txt", "$VS \"$DATA\" s.txt", 2,
     "script line 1: unknown event +\\x1B[31m", ""},
    // Bad values are refused with the reason, never the usage alone.
    {"difficulty with negative runs", "", "$DF --runs -5 l.txt", 2,
     "difficulty: bad value '-5': a whole number of runs from 1 to 1000000", ""},
    {"difficulty with a seed after a blank", "", "$DF --seed ' -1' l.txt", 2, "difficulty: bad value ' -1'", ""},
    {"difficulty with a short reaction", "", "$DF --reaction 19 l.txt", 2,
     "a whole number of milliseconds from 20 to 2000", ""},
    {"difficulty with a negative level", "mkdir solutions", "$DF . -1", 2,
     "difficulty: LEVEL '-1' is not a whole number", ""},
    {"levelshot with negative steps", "", "$LS l.txt out.png \"$DATA/solutions/level0.replay\" -1", 2,
     "levelshot: STEPS must be a whole number of steps from 0 to 10000000, not -1", ""},
    {"levelshot's map too large for a picture", "printf 'S%0300dE\\n' 0 | tr 0 _ > w.txt; printf '@20@w@\\n' >> w.txt",
     "$LS --map w.txt out.png", 1,
     "levelshot: w.txt: the map is 9664 x 32 pixels; a map picture is 1 to 8192 pixels a side", "[ ! -e out.png ]"},
    {"levelshot to a .Bmp name", "", "$LS l.txt o.Bmp", 0, "", "[ \"$(head -c 2 o.Bmp)\" = BM ]"},
    {"levelshot beside a FIFO font", "cp \"$DATA/texture17.bmp\" \"$DATA/tiles2.bmp\" .; mkfifo font.bmp",
     "$LS l.txt out.png", 0, "", "[ -s out.png ]"},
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
                         "'\nVS='" + TOOL_RUNNER + SCRIPT_EXE + "'\nDF='" + TOOL_RUNNER + DIFFICULTY_EXE +
                         "'\nGAME='" + game_exe() + "'\nDATA='" + source_dir() + "/data'\nNOBODY='" +
                         nobody + "'\nexport SDL_VIDEODRIVER=dummy\n" + c.setup + "\n" + c.run + "\n";
    write_file(dir + "/case.sh", script);
    ProcessResult r = run_process(dir, "timeout 120 sh case.sh >.stdout");
    if (r.status == 77)
        GTEST_SKIP() << read_file(dir + "/.skip");
    std::string said = read_file(dir + "/.stdout") + r.err;
    std::string expected = full_output_message(c.expected, said);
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
