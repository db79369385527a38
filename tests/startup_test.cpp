// The real game as a process: start-up failures with their messages and
// statuses, bad pictures of every kind, anything but a regular file named as
// a picture, a tall font, a clock past 2^31 ms, and a clean quit with the pad
// closed before SDL shuts down.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support.h"

namespace {

void put16(std::string &b, size_t at, uint32_t v)
{
    b.at(at) = (char)(v & 0xFF);
    b.at(at + 1) = (char)(v >> 8);
}

void put32(std::string &b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A 32-bit bottom-up BMP of w x h filled with a grey ramp and white ink
// dots, enough to stand in for any of the three pictures.
std::string make_bmp(int w, int h)
{
    std::string b(54 + (size_t)w * h * 4, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, (uint32_t)b.size());
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, (uint32_t)w);
    put32(b, 22, (uint32_t)h);
    put16(b, 26, 1);
    put16(b, 28, 32);
    for (int i = 0; i < w * h; i++)
        put32(b, 54 + (size_t)i * 4, (i % 7 == 0) ? 0xFFFFFF : 0);
    return b;
}

// An old-style BMP with the 12-byte header, which holds unsigned 16-bit
// sides: 1 bit per pixel, a two-colour palette of 3-byte entries, and one
// row of pixel data whatever `h` says.
std::string make_old_header_bmp(uint32_t w, uint32_t h)
{
    size_t row = ((w + 31) / 32) * 4;
    std::string b(32 + row, '\x55');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, (uint32_t)b.size());
    put32(b, 6, 0);
    put32(b, 10, 32);
    put32(b, 14, 12);
    put16(b, 18, w);
    put16(b, 20, h);
    put16(b, 22, 1);
    put16(b, 24, 1);
    b.replace(26, 6, "\0\0\0\xff\xff\xff", 6);
    return b;
}

// A folder holding three good pictures and a small level, ready to run.
std::string make_game_dir(const std::string &name)
{
    std::string dir = make_temp_dir(name);
    write_file(dir + "/texture17.bmp", make_bmp(256, 256));
    write_file(dir + "/tiles2.bmp", make_bmp(32, 320));
    write_file(dir + "/font.bmp", make_bmp(8, 8 * 94));
    write_file(dir + "/level0.txt", "#####\n#S_E#\n#####\n@30@Test@\n");
    return dir;
}

// Runs the game in `dir` with extra environment; `seconds` > 0 sends it
// SIGTERM after that long, which SDL turns into a quit event; `kill_after`
// > 0 kills it outright after that long.
ProcessResult run_game(const std::string &dir, const std::string &env, int seconds = 0, int kill_after = 0)
{
    // The environment goes to the game alone: a cross build's preloaded
    // library would make this machine's own timeout complain.
    std::string cmd;
    if (kill_after > 0)
        cmd += "timeout -s KILL " + std::to_string(kill_after) + " ";
    if (seconds > 0)
        cmd += "timeout --preserve-status -s TERM " + std::to_string(seconds) + " ";
    cmd += "env SDL_VIDEODRIVER=dummy " + env + " ";
    return run_process(dir, cmd + game_exe());
}

// A static game (the handheld build) has no loader that could preload the
// shim, and its linker (zig 0.11's) refuses --wrap, the other way to put
// the shim between the game and SDL: the tests that stage SDL through it
// cannot run there.
#define SKIP_WITHOUT_PRELOAD()                                              \
    if (GAME_IS_STATIC)                                                    \
    GTEST_SKIP() << "the game is a static program: the SDL shim cannot be preloaded (and zig's linker has no --wrap)"

std::string preload_shim(const std::string &settings)
{
    return "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" + std::string(SDL_SHIM) + " " + settings;
}

TEST(StartupTest, StartsAndQuitsCleanlyOnQuitEvent)
{
    ProcessResult r = run_game(make_game_dir("clean_quit"), "", 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(StartupTest, PadIsClosedBeforeSdlShutsDown)
{
    SKIP_WITHOUT_PRELOAD();
    ProcessResult r = run_game(make_game_dir("pad_quit"), preload_shim("VR_SHIM_PAD=1"), 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "pad closed\nSDL quit\n");
}

TEST(StartupTest, SdlThatCannotStartEndsWithItsMessage)
{
    ProcessResult r = run_game(make_game_dir("no_driver"), "SDL_VIDEODRIVER=no_such_driver");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Unable to init SDL: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
}

TEST(StartupTest, FailedVideoModeEndsBeforeAnyPictureIsRead)
{
    SKIP_WITHOUT_PRELOAD();
    // No pictures at all: a picture message would show they were looked for.
    ProcessResult r = run_game(make_temp_dir("no_video"), preload_shim("VR_SHIM_VIDEO=fail"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to set up video: no display for this test\n");
}

TEST(StartupTest, ScreenInAnotherPixelLayoutIsRefused)
{
    SKIP_WITHOUT_PRELOAD();
    ProcessResult r = run_game(make_game_dir("wrong_layout"), preload_shim("VR_SHIM_VIDEO=16"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Unable to set up video: screen is 16 bits", 0), 0u) << r.err;
}

// On a 16-bit RGB565 display (the handheld's framebuffer) the game opens
// the video mode at the display's depth and draws it through its own
// conversion (present_screen; the pixels are held to SDL's own in
// render_rgb565_test.cpp).
TEST(StartupTest, SixteenBitDisplayIsOpenedAtItsDepthAndDrawn)
{
    SKIP_WITHOUT_PRELOAD();
    ProcessResult r = run_game(make_game_dir("display565"), preload_shim("VR_SHIM_VIDEO=display565"), 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "video mode 320x240 at 16 bits\na 16-bit screen was drawn\n");
}

TEST(StartupTest, MissingLevelZeroEndsQuietlyWithStatusZero)
{
    std::string dir = make_game_dir("no_level");
    ASSERT_EQ(remove((dir + "/level0.txt").c_str()), 0);
    ProcessResult r = run_game(dir, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// A level 0 that exists but cannot be read ends the game with the reason
// and status 1, promptly; only one that does not exist ends quietly.
TEST(StartupTest, LevelZeroThatCannotBeReadEndsWithItsReason)
{
    struct Case {
        const char *make;    // shell command run in the game's folder
        const char *reason;  // expected after "Unable to load level level0.txt: "
    };
    const Case cases[] = {
        // The C library's own words for ELOOP: glibc and musl differ.
        {"ln -s level0.txt level0.txt", strerror(ELOOP)},
        {"mkdir level0.txt", "the file cannot be read"},
        {"ln -s /dev/zero level0.txt", "not a regular file"},
        {"mkfifo level0.txt", "not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.make);
        std::string dir = make_game_dir("level_zero_unreadable");
        ASSERT_EQ(remove((dir + "/level0.txt").c_str()), 0);
        ASSERT_EQ(run_process(dir, c.make).status, 0);
        // A game that hangs is killed and fails the status check.
        ProcessResult r = run_game(dir, "", 0, 20);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("Unable to load level level0.txt: ") + c.reason + "\n");
    }
}

struct BadPicture {
    const char *file;
    std::string bytes;   // empty with `remove` set: the file is deleted
    bool remove;
    const char *reason;  // expected after "Unable to load picture <file>: "
};

// Bytes of a good header with one field changed.
std::string patched(std::string b, size_t at, uint32_t v, int width = 4)
{
    if (width == 2)
        put16(b, at, v);
    else
        put32(b, at, v);
    return b;
}

std::vector<BadPicture> bad_pictures()
{
    std::string tex = make_bmp(256, 256);
    std::string small8 = make_bmp(4, 4);
    small8 = patched(patched(small8, 28, 8, 2), 46, 1000);  // 8-bit, 1000 colours
    return {
        {"texture17.bmp", "", true, "No such file or directory"},
        {"tiles2.bmp", "", false, "not a BMP file"},
        {"font.bmp", "this is not a picture\n", false, "not a BMP file"},
        {"texture17.bmp", tex.substr(0, 4000), false, "file is shorter than its header says"},
        {"texture17.bmp", make_bmp(255, 256), false, "picture is 255x256, its layout needs at least 256x256"},
        {"texture17.bmp", make_bmp(256, 200), false, "picture is 256x200, its layout needs at least 256x256"},
        {"tiles2.bmp", make_bmp(31, 320), false, "picture is 31x320, its layout needs at least 32x320"},
        {"tiles2.bmp", make_bmp(32, 319), false, "picture is 32x319, its layout needs at least 32x320"},
        {"font.bmp", make_bmp(16, 15), false, "picture is 16x15, its layout needs at least 1x16"},
        {"font.bmp", patched(tex, 22, 0x80000000u), false, "picture has an impossible size"},
        {"font.bmp", patched(tex, 18, 0), false, "picture has an impossible size"},
        {"font.bmp", patched(tex, 18, 0x7FFFFFFF), false, "picture has an impossible size"},
        {"tiles2.bmp", patched(tex, 28, 7, 2), false, "unsupported bits per pixel"},
        {"tiles2.bmp", patched(tex, 30, 1), false, "unsupported BMP compression"},
        {"tiles2.bmp", patched(tex, 14, 1000), false, "unknown BMP header size"},
        {"tiles2.bmp", small8, false, "palette larger than the pixel depth allows"},
        // Wider than SDL makes any surface; taller than SDL's 16-bit height.
        {"texture17.bmp", patched(tex, 18, 16384), false, "picture has an impossible size"},
        {"font.bmp", patched(patched(tex, 18, 1), 22, 65536), false, "picture has an impossible size"},
        // SDL reads 0xFFFF in an old header as 65535 rows, not as -1: one row
        // of data is not enough, and the size is refused before SDL asks for it.
        {"font.bmp", make_old_header_bmp(8192, 0xFFFF), false,
         "picture is 8192x65535, more than the 16777216 pixels a picture may have"},
        {"tiles2.bmp", patched(patched(tex, 18, 4097), 22, 4096), false,
         "picture is 4097x4096, more than the 16777216 pixels a picture may have"},
    };
}

TEST(StartupTest, EveryBadPictureEndsStartUpWithItsMessage)
{
    for (const BadPicture &bad : bad_pictures()) {
        SCOPED_TRACE(std::string(bad.file) + ": " + bad.reason);
        std::string dir = make_game_dir("bad_picture");
        std::string path = dir + "/" + bad.file;
        if (bad.remove)
            ASSERT_EQ(remove(path.c_str()), 0);
        else
            write_file(path, bad.bytes);
        ProcessResult r = run_game(dir, "");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("Unable to load picture ") + bad.file + ": " + bad.reason + "\n");
    }
}
// A FIFO, a folder and a device named as a picture end start-up at once with
// their reason; SDL's reader would wait on a FIFO for ever. The game is
// killed if it still runs after 60 s.
TEST(StartupTest, PictureThatIsNotARegularFileIsRefusedWithoutWaiting)
{
    struct Special {
        const char *file;
        const char *kind;
    };
    const Special specials[] = {{"texture17.bmp", "fifo"}, {"tiles2.bmp", "folder"},
                                {"font.bmp", "device"}, {"font.bmp", "fifo"}};
    for (const Special &sp : specials) {
        SCOPED_TRACE(std::string(sp.file) + " as a " + sp.kind);
        std::string dir = make_game_dir("special_picture");
        std::string path = dir + "/" + sp.file;
        ASSERT_EQ(remove(path.c_str()), 0);
        std::string kind = sp.kind;
        if (kind == "fifo")
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else if (kind == "folder")
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        else
            ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        ProcessResult r = run_process(dir, "timeout -s KILL 60 env SDL_VIDEODRIVER=dummy " + std::string(game_exe()));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("Unable to load picture ") + sp.file + ": not a regular file\n");
    }
}

// A font of 224 cells of 40 x 40 (every code from 33 to 255) is 8960 rows
// tall, far taller than wide: it loads, and the game runs until it is asked
// to quit. The request comes after 5 s: one that comes before SDL has
// taken SIGTERM over ends the game by the signal itself. With 2 s, one run
// of every suite on a busy machine saw that (status 143) in both the
// sanitizer and the armel suites, while the test alone passes.
TEST(StartupTest, TallFontWithEveryCellStarts)
{
    std::string dir = make_game_dir("tall_font");
    write_file(dir + "/font.bmp", make_bmp(40, 40 * 224));
    ProcessResult r = run_game(dir, "", 5);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// A clock that reads 2 s short of 2^31 ms at start-up passes it during
// play: the simulation keeps stepping at its rate past the wrap (30 steps
// in the 300 ms after it), no catch-up runs away, and SIGTERM ends the game
// at once. The shim's clock moves on a fixed amount per reading, so the run
// is the same on any machine: 10 ms up to 200 ms before the wrap, then 1 ms,
// so that a reading falls in every millisecond around it; two starts a
// millisecond apart put the last step before the wrap at every offset from it.
TEST(StartupTest, PlayGoesOnWhenTheClockPasses2To31Ms)
{
    SKIP_WITHOUT_PRELOAD();
    for (uint32_t start : {0x80000000u - 2000, 0x80000000u - 2001}) {
        SCOPED_TRACE(start);
        std::string ticks = std::to_string(start) + "," + std::to_string(0x80000000u - 200) + "," +
                            std::to_string(0x80000000u + 300);
        std::string env = preload_shim("VR_SHIM_PAD=1 VR_SHIM_TICKS=" + ticks);
        ProcessResult r = run_process(make_game_dir("clock_wrap"),
                                      "timeout -s KILL 120 env SDL_VIDEODRIVER=dummy " + env + " " + game_exe());
        EXPECT_EQ(r.status, 0);
        long steps = -1;
        EXPECT_EQ(sscanf(r.err.c_str(), "pad closed\nsteps past 2^31 ms: %ld", &steps), 1) << r.err;
        EXPECT_GE(steps, 29) << r.err;
        EXPECT_LE(steps, 31) << r.err;
    }
}
}  // namespace
