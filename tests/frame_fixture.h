// A fixture for whole frames: the shipped pictures, the tunnel tables, the
// ball's dots and the font's metrics made once for the test program, the
// test clock standing at 100 seconds, and the working folder put back after
// each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/common.h"
#include "core/game_state.h"
#include "render/render.h"
#include "shell/shell.h"
#include "tests/render_fixture.h"
#include "tests/support.h"

class ShippedFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        open_test_screen();
        std::string data = std::string(source_dir()) + "/data/";
        if (!game.tunnel_texture) {
            game.tunnel_texture = load_picture((data + TEXTURE_PICTURE_FILE).c_str());
            game.tile_image = load_picture((data + TILES_PICTURE_FILE).c_str());
            game.font_image = load_picture((data + FONT_PICTURE_FILE).c_str());
            build_tunnel_tables();
            make_ball_dots();
            measure_glyphs();
        }
    }

    void SetUp() override
    {
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        test_clock_ms = 100000;
        test_clock_step = 0;
    }

    void TearDown() override { ASSERT_EQ(chdir(old_cwd), 0); }

    char old_cwd[4096];
};
