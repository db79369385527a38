// The game's own pseudo-random generator against glibc's rand(), where the
// test runs on glibc; elsewhere the digest test holds it to the desktop's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "render/render.h"
#include "tests/support.h"

namespace {

// Seeds to follow: the generator never seeded (1), 0 (taken as 1), small
// ones, and seeds above 2^31 - 1 whose first word is negative.
const uint32_t SEEDS[] = {1, 0, 7, 12345, 2147483647u, 2147483648u, 4294967295u};

TEST(SteadyRandTest, EqualsGlibcRandForEverySeed)
{
    if (!ON_GLIBC)
        GTEST_SKIP() << "glibc's rand is not here to compare with";
    for (uint32_t seed : SEEDS) {
        srand(seed);
        steady_srand(seed);
        int differ = 0;
        for (int i = 0; i < 1000000 && differ < 5; i++) {
            int32_t theirs = rand(), ours = steady_rand();
            if (theirs != ours) {
                ADD_FAILURE() << "seed " << seed << " number " << i << ": " << ours << ", glibc " << theirs;
                differ++;
            }
        }
    }
    srand(1);
    steady_srand(1);  // leave both as if never used
}

TEST(SteadyRandTest, SeedOneGivesTheUnseededNumbers)
{
    // glibc's first three numbers of the unseeded generator.
    steady_srand(1);
    EXPECT_EQ(steady_rand(), 1804289383);
    EXPECT_EQ(steady_rand(), 846930886);
    EXPECT_EQ(steady_rand(), 1681692777);
    steady_srand(1);
}

}  // namespace
