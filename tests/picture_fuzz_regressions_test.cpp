// Every input in tests/fuzz/pictures/ (the picture fuzzer's finds and the
// crafted hostile headers it was seeded with) goes through the header check,
// SDL's reader, the conversion and drawing under the sanitizers; the crafted
// ones and the finds kept end as their table says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/fuzz/picture_checks.h"
#include "tests/render_fixture.h"

namespace {

// What becomes of a crafted or found picture: refused by the check with
// `reason`, or passed by it and then loaded by SDL or not.
struct Outcome {
    const char *reason;  // "" when the check passes it
    bool loads;
};

const std::map<std::string, Outcome> OUTCOMES = {
    {"os2_8192_by_65535.bmp", {"picture is 8192x65535, more than the 16777216 pixels a picture may have", false}},
    {"os2_65535_by_1.bmp", {"picture has an impossible size", false}},
    {"os2_8bit_4x4.bmp", {"", true}},
    {"os2_24bit_3x2.bmp", {"", true}},
    {"top_down_32x33.bmp", {"", true}},
    {"one_bit_40x40.bmp", {"", true}},
    {"four_bit_9x9.bmp", {"", true}},
    {"bitfields_565_8x8.bmp", {"", true}},
    {"v5_header_2x2.bmp", {"", true}},
    {"index_past_palette.bmp", {"", false}},
    {"width_16384.bmp", {"picture has an impossible size", false}},
    {"height_65536.bmp", {"picture has an impossible size", false}},
    {"width_wraps_rows.bmp", {"picture has an impossible size", false}},
    {"pixels_4097x4096.bmp", {"picture is 4097x4096, more than the 16777216 pixels a picture may have", false}},
    {"offset_inside_header.bmp", {"file is shorter than its header says", false}},
    // Shapes the fuzzer reached past the check, old headers among them.
    {"found_old_header_1x20_8bit.bmp", {"", true}},
    {"found_old_header_3x258_24bit.bmp", {"", true}},
    {"found_old_header_516x20_1bit.bmp", {"", true}},
    {"found_7x1316_4bit_no_palette.bmp", {"", true}},
    {"found_top_down_7x33_32bit.bmp", {"", true}},
    {"found_7x40_1bit.bmp", {"", true}},
};

class PictureRegressionTest : public RenderTest {};

TEST_F(PictureRegressionTest, EveryFoundAndCraftedPictureIsHandledSafely)
{
    std::vector<std::filesystem::path> paths;
    for (const auto &entry : std::filesystem::directory_iterator(std::string(source_dir()) + "/tests/fuzz/pictures"))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    size_t listed_seen = 0;
    for (const std::filesystem::path &path : paths) {
        SCOPED_TRACE(path.filename().string());
        std::string bytes = read_file(path.string());
        const uint8_t *data = (const uint8_t *)bytes.data();
        EXPECT_EQ(picture_fault(data, bytes.size()), "");

        auto listed = OUTCOMES.find(path.filename().string());
        if (listed == OUTCOMES.end())
            continue;
        listed_seen++;
        char reason[200] = "";
        bool passed = check_bmp_file(path.c_str(), reason, sizeof reason);
        EXPECT_EQ(passed ? "" : std::string(reason), listed->second.reason);
        SDL_Surface *loaded = passed ? SDL_LoadBMP_RW(SDL_RWFromConstMem(data, (int)bytes.size()), 1) : nullptr;
        EXPECT_EQ(loaded != nullptr, listed->second.loads);
        SDL_FreeSurface(loaded);
    }
    EXPECT_EQ(listed_seen, OUTCOMES.size());
}

}  // namespace
