// Test support: the level fields, the headless screen, files and processes.
#include "tests/support.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/game_state.h"

// Drops the pointers only, so a block that game still owns has to be freed first; free_level does
// that and then calls this, which makes a second free_level harmless, as free ignores null.
void forget_level()
{
    game.tiles = nullptr;
    game.wall_edges = nullptr;
    game.coins = nullptr;
    game.coin_cells = nullptr;
    game.level_name = nullptr;
}

void free_level()
{
    free(game.tiles);
    free(game.wall_edges);
    free(game.coins);
    free(game.coin_cells);
    free(game.level_name);
    forget_level();
}

void open_test_screen()
{
    // A screen that is already set marks the work as done, so later calls keep the same surface.
    if (game.screen)
        return;
    // This has to come before SDL_Init, which picks its video driver from the environment; the 1
    // replaces a value already set there.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        abort();
    game.screen = SDL_SetVideoMode(320, 240, 32, 0);
    if (!game.screen)
        abort();
}

std::string make_temp_dir(const std::string &name)
{
    // Absolute, and private to this process: ctest runs tests side by side,
    // and a test may call this from inside another temporary folder. Under
    // Node.js every process has the same pid, so a number drawn once per
    // process joins it.
    static const unsigned process_tag = std::random_device()() % 1000000;
    std::string dir = std::string(TEST_WORK_DIR) + "/tmp/" + name + "-" + std::to_string(getpid()) + "-" +
                      std::to_string(process_tag);
    std::error_code error;
    // Removing a folder that is not there sets no error, so a first call passes; a repeated name
    // in one process loses its earlier contents.
    std::filesystem::remove_all(dir, error);
    if (error || !std::filesystem::create_directories(dir, error))
        abort();
    return dir;
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

ProcessResult run_process(const std::string &dir, const std::string &command)
{
    std::string err_path = dir + "/.stderr";
    // The redirection binds to the last command in `command` alone, and `dir` must hold no single
    // quote.
    std::string cmd = "cd '" + dir + "' && " + command + " 2>.stderr";
    int raw = system(cmd.c_str());
    ProcessResult r;
    // A shell killed by signal 9 gives 137, the same number a shell reports for a child killed so.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.err = read_file(err_path);
    return r;
}

const char *source_dir() { return SOURCE_DIR; }
const char *game_exe() { return GAME_EXE; }

std::string full_output_message(const std::string &expected, const std::string &said)
{
    const std::string full = ": No space left on device";
    // The length test comes first, so the subtraction below it cannot wrap round.
    if (ON_GLIBC || expected.size() <= full.size() ||
        expected.compare(expected.size() - full.size(), full.size(), full) != 0)
        return expected;
    // "x: No space left on device" becomes "x: some of it was lost", returned only if `said`
    // contains it.
    std::string lost = expected.substr(0, expected.size() - full.size()) + ": some of it was lost";
    return said.find(lost) != std::string::npos ? lost : expected;
}
