// The difficulty tool run as a real process on two tiny levels: one that no
// slip can spoil, and one whose line runs along a drop.
#include <gtest/gtest.h>

#include <stdio.h>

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

// The finishing share printed on the table row of the level named `name`;
// -1 when there is no such row.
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
    std::string out = run_difficulty(dir, "--chance 20 --copies 100 .", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("| 0 | Box | 10 s | 0."), std::string::npos) << out;
    EXPECT_EQ(share_of(out, "Box"), 100.0) << out;
    EXPECT_GT(share_of(out, "Bridge"), 0.0) << out;
    EXPECT_LT(share_of(out, "Bridge"), 100.0) << out;
    // The same copies every time: the figure is a measure, not a sample.
    EXPECT_EQ(run_difficulty(dir, "--chance 20 --copies 100 .", &status), out);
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
        std::string out = run_difficulty(dir, ". 0 1", &status, &err);
        EXPECT_EQ(status, 1);
        EXPECT_NE(out.find("| 0 | Box |"), std::string::npos) << out;
        EXPECT_EQ(out.find("| 1 |"), std::string::npos) << out;
        EXPECT_NE(err.find(bad.message), std::string::npos) << err;
    }
    run_difficulty(dir, "--chance 200 .", &status);
    EXPECT_EQ(status, 2);
}

}  // namespace
