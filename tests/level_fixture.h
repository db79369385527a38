// A gtest fixture for level loads: a private working folder for the level
// files, and a game record that is put back as it was after each test
// (tests/record_fixture.h).
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "core/common.h"
#include "core/game_state.h"
#include "level/level.h"
#include "shell/shell.h"
#include "tests/record_fixture.h"
#include "tests/support.h"

class LevelLoadTest : public RecordTest {
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        forget_level();
        use_own_dots();
        game.start_x = game.start_y = 0;
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("level_") + info->test_suite_name() + "_" + info->name();
        for (char &ch : name) {
            if (ch == '/')
                ch = '_';
        }
        dir_ = make_temp_dir(name);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }

    void TearDown() override
    {
        EXPECT_EQ(chdir(old_cwd_), 0);
        RecordTest::TearDown();
    }

    // Writes `bytes` as level `number`'s file and loads that level.
    void load(const std::string &bytes, int number = 0)
    {
        write_level(bytes, number);
        game.level_number = number;
        load_level();
    }

    // Writes `bytes` as level `number`'s file in the test's folder.
    static void write_level(const std::string &bytes, int number)
    {
        write_file("level" + std::to_string(number) + ".txt", bytes);
    }

    // The tile code and the flags of cell (c, r) of the loaded map.
    static int tile(int c, int r) { return game.tiles[r * game.level_cols + c]; }
    static int edges(int c, int r) { return game.wall_edges[r * game.level_cols + c]; }

    // The loaded map written back as characters, "." for void, row by row.
    static std::string map_text()
    {
        static const char chars[27] = {'.', '_', 'S', 'E', '?', 'o', '?', '?', '?', '?', '<', '>', '^', 'v',
                                       '?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '#', '=', '~'};
        std::string text;
        for (int64_t i = 0; i < (int64_t)game.level_cols * game.level_rows; i++)
            text += game.tiles[i] < 27 ? chars[game.tiles[i]] : '?';
        return text;
    }

    std::string dir_;

private:
    char old_cwd_[PATH_MAX];
};
