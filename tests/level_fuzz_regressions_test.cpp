// Every input that once broke or troubled the level loader, and every level
// fixture, loads under the sanitizers into a consistent level.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/level_invariants.h"
#include "tests/level_fixture.h"

// The files of `folder` under the source tree, sorted for a stable order.
static std::vector<std::string> files_in(const char *folder)
{
    std::vector<std::string> paths;
    std::filesystem::path dir = std::filesystem::path(source_dir()) / folder;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file())
            paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST_F(LevelLoadTest, EveryRegressionAndFixtureLoadsConsistently)
{
    // As in the fuzzer: the input is level 1, so a rejected map falls back
    // to a small good level 0 instead of ending the program.
    write_level("S_\n@5@Zero@", 0);
    std::vector<std::string> paths = files_in("tests/fuzz/regressions");
    std::vector<std::string> fixtures = files_in("tests/fixtures/levels");
    ASSERT_GE(paths.size(), 6u);
    paths.insert(paths.end(), fixtures.begin(), fixtures.end());
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        float old_x = game.start_x, old_y = game.start_y;
        load(read_file(path), 1);
        EXPECT_EQ(level_fault(old_x, old_y), "");
    }
}
