// Every shipped level is proven finishable: its committed solution, played
// through the real loader and simulation, reaches the exit within the
// level's time limit and takes the coins it claims.
#include <stdio.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/sim_fixture.h"
#include "tools/replay/replay.h"

namespace {

// The shipped levels' folder.
std::string data_dir()
{
    return std::string(source_dir()) + "/data";
}

// The numbers N of the data folder's files named exactly levelN.txt.
std::set<int32_t> shipped_levels()
{
    std::set<int32_t> numbers;
    for (const auto &entry : std::filesystem::directory_iterator(data_dir())) {
        std::string name = entry.path().filename().string();
        int n = -1, end = 0;
        if (sscanf(name.c_str(), "level%d.txt%n", &n, &end) == 1 && end == (int)name.size() &&
            name == "level" + std::to_string(n) + ".txt")
            numbers.insert(n);
    }
    return numbers;
}

// The "# coins N" claim of a replay's text; -1 when it makes none.
int32_t claimed_coins(const std::string &text)
{
    size_t at = text.find("\n# coins ");
    int n = -1;
    if (at == std::string::npos || sscanf(text.c_str() + at, "\n# coins %d", &n) != 1)
        return -1;
    return n;
}

class LevelsProven : public SimTest {};

// The game plays level 0 upwards and goes back to 0 at the first missing
// number, so a gap would hide every level after it.
TEST_F(LevelsProven, AtLeastThirtyLevelsNumberedWithoutGaps)
{
    std::set<int32_t> levels = shipped_levels();
    ASSERT_GE(levels.size(), 30u);
    EXPECT_EQ(*levels.begin(), 0);
    EXPECT_EQ(*levels.rbegin(), (int32_t)levels.size() - 1);
}

TEST_F(LevelsProven, EverySolutionReachesTheExitWithinTheLimitTakingItsCoins)
{
    for (int32_t n : shipped_levels()) {
        SCOPED_TRACE("level" + std::to_string(n) + ".txt");
        std::string path = data_dir() + "/solutions/level" + std::to_string(n) + ".replay";
        Replay replay;
        std::string error;
        ASSERT_TRUE(read_replay(path.c_str(), &replay, &error)) << error;
        EXPECT_EQ(replay.level_number, n);
        int32_t claim = claimed_coins(read_file(path));
        EXPECT_GE(claim, 0) << "no \"# coins N\" line in " << path;

        ReplayOutcome o = play_replay(replay, data_dir().c_str());
        EXPECT_EQ(o.result, REPLAY_FINISHED);
        EXPECT_GT(game.time_limit, 0);
        EXPECT_LE(o.play_time_ms, (int64_t)game.time_limit * 1000);
        EXPECT_EQ(o.coins_taken, claim);
        // Within the limit the exit pays more than its fixed 100.
        EXPECT_GT(o.score, 10 * o.coins_taken + 100);
    }
}

}  // namespace
