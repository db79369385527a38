// The base of the fixtures whose tests change the game record: the record
// and the test clock are saved before each test and put back after it, with
// the level the test made freed, and the ball's dots can live in the
// fixture's own arrays.
#pragma once

#include <gtest/gtest.h>

#include "core/common.h"
#include "core/game_state.h"
#include "tests/support.h"

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_game_ = game;
        saved_clock_ = test_clock_ms;
    }

    void TearDown() override
    {
        free_level();
        game = saved_game_;
        test_clock_ms = saved_clock_;
    }

    // Points the record's dots at the fixture's arrays, all zero until the
    // test fills them.
    void use_own_dots()
    {
        game.ball_dots_base = dots_base_;
        game.ball_dots = dots_;
    }

    float dots_base_[3 * BALL_DOT_COUNT] = {};
    float dots_[3 * BALL_DOT_COUNT] = {};

private:
    GameState saved_game_;
    uint32_t saved_clock_ = 0;
};
