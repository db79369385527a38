// levelshot run as a real process: the map with a replay's path and the
// screen as the game shows it, drawn by the game's own renderer, a level
// alone in its folder written as PNG, and its usage. (What it refuses to
// read or write is in tool_files_test.cpp and levelcheck_test.cpp.)
#include <gtest/gtest.h>
#include <SDL.h>

#include <filesystem>
#include <string>

#include "tests/support.h"

namespace {

// A level that passes every check.
const char GOOD[] = "#####\n#S_E#\n#####\n@20@Ok@\n";

// Runs levelshot with `args` (already quoted for the shell) in `dir`.
ProcessResult run_levelshot(const std::string &dir, const std::string &args)
{
    return run_process(dir, std::string(TOOL_RUNNER) + "'" + LEVELSHOT_EXE + "' " + args + " >.stdout");
}

// levelshot draws with the game's renderer: the whole map with the path of
// a replay over it, and the screen as the game shows it.
TEST(Levelshot, DrawsTheMapWithThePathAndTheScreen)
{
    std::string dir = make_temp_dir("levelshot");
    std::string level = std::string("'") + source_dir() + "/data/level0.txt'";
    std::string replay = std::string("'") + source_dir() + "/data/solutions/level0.replay'";
    ASSERT_EQ(run_levelshot(dir, "--map " + level + " map.bmp " + replay).status, 0);
    ASSERT_EQ(run_levelshot(dir, level + " screen.bmp " + replay + " 300").status, 0);
    SDL_Surface *map = SDL_LoadBMP((dir + "/map.bmp").c_str());
    SDL_Surface *screen = SDL_LoadBMP((dir + "/screen.bmp").c_str());
    ASSERT_TRUE(map && screen);
    EXPECT_EQ(map->w, 24 * 32);  // level 0 is 24 x 12 cells
    EXPECT_EQ(map->h, 12 * 32);
    EXPECT_EQ(screen->w, 320);
    EXPECT_EQ(screen->h, 240);
    // The path starts on the start cell (1, 1): its dot at the cell's centre.
    SDL_Surface *rgb = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_Surface *pixels = SDL_ConvertSurface(map, rgb->format, SDL_SWSURFACE);
    ASSERT_NE(pixels, nullptr);
    const uint32_t *row = (const uint32_t *)((const uint8_t *)pixels->pixels + 48 * pixels->pitch);
    EXPECT_EQ(row[48] & 0xFFFFFF, 0xFF2020u);
    SDL_FreeSurface(pixels);
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(map);
    SDL_FreeSurface(screen);
}

// A designer's level alone in its folder: the pictures come from the game's
// data, the picture is a PNG of the map's size.
TEST(Levelshot, TakesALevelFileAloneAndWritesPng)
{
    std::string dir = make_temp_dir("levelshot_png");
    std::filesystem::create_directory(dir + "/mine");
    write_file(dir + "/mine/my level.txt", "#######\n#S_o_E#\n#######\n@9@Mine@\n");
    ASSERT_EQ(run_levelshot(dir, "--map 'mine/my level.txt' map.png").status, 0);
    std::string png = read_file(dir + "/map.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    auto be32 = [&png](size_t at) {
        return (uint32_t)(uint8_t)png[at] << 24 | (uint32_t)(uint8_t)png[at + 1] << 16 |
               (uint32_t)(uint8_t)png[at + 2] << 8 | (uint32_t)(uint8_t)png[at + 3];
    };
    EXPECT_EQ(be32(16), 7u * 32);
    EXPECT_EQ(be32(20), 3u * 32);
    EXPECT_EQ(png[24], 8);  // 8 bits per channel
    EXPECT_EQ(png[25], 2);  // RGB
}

TEST(Levelshot, HelpIsStatusZeroAndBadUsageTwo)
{
    std::string dir = make_temp_dir("levelshot_usage");
    write_file(dir + "/f.txt", GOOD);
    const struct {
        const char *args;
        int status;
        const char *expected;  // in the output or the error stream
    } cases[] = {
        {"--help", 0, "Usage: levelshot [--map] LEVEL.txt OUT.png [REPLAY [STEPS]]"},
        {"", 2, "levelshot: a level file and an output picture are needed"},
        {"f.txt out.png r.replay 12x", 2, "levelshot: STEPS must be a whole number of steps"},
        {"missing.txt out.png", 1, "levelshot: missing.txt: cannot open: No such file or directory"},
        {"f.txt out.png missing.replay", 1, "levelshot: missing.replay: "},
        {"f.txt nofolder/out.png", 1, "levelshot: cannot write "},
    };
    for (const auto &c : cases) {
        ProcessResult r = run_levelshot(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args << r.err;
        std::string said = read_file(dir + "/.stdout") + r.err;
        EXPECT_NE(said.find(c.expected), std::string::npos) << c.args << "\n" << said;
    }
}

}  // namespace
