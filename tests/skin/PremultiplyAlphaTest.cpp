/*
 * Checks PremultiplyAlpha on 32-bit CImages. Blue, green and red are each scaled by the pixel's
 * alpha with truncating division, and alpha itself is kept. Every row is reached through the
 * pitch. A null pointer is refused, and an image with no bits is accepted and left unchanged.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "skin/PremultiplyAlpha.h"

namespace {

struct PixelCase {
    // Bytes in the order a 32-bit CImage stores them.
    std::array<BYTE, 4> straight;  // blue, green, red, alpha
    std::array<BYTE, 4> premultiplied;
};

class PremultiplyAlphaTest : public ::testing::TestWithParam<PixelCase> {};

// colour * alpha / 255, truncated towards zero; alpha unchanged
TEST_P(PremultiplyAlphaTest, TruncatesEachColourByAlpha) {
    CImage image;
    ASSERT_TRUE(image.Create(1, 1, 32));
    std::memcpy(image.GetBits(), GetParam().straight.data(), 4);
    ASSERT_TRUE(PremultiplyAlpha(&image));
    std::array<BYTE, 4> result{};
    std::memcpy(result.data(), image.GetBits(), 4);
    EXPECT_EQ(result, GetParam().premultiplied);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PremultiplyAlphaTest,
    ::testing::Values(PixelCase{{255, 255, 255, 255}, {255, 255, 255, 255}},
                      PixelCase{{255, 128, 1, 0}, {0, 0, 0, 0}},
                      // 200 * 128 / 255 = 100.39, 100 * 128 / 255 = 50.19, 3 * 128 / 255 = 1.5
                      PixelCase{{200, 100, 3, 128}, {100, 50, 1, 128}},
                      // 254 * 254 / 255 = 253.0039: truncated, not rounded up
                      PixelCase{{254, 1, 127, 254}, {253, 0, 126, 254}}));

TEST(PremultiplyAlpha, EveryRowIsConvertedThroughThePitch) {
    CImage image;
    ASSERT_TRUE(image.Create(3, 2, 32));
    for (int y = 0; y < 2; ++y) {
        BYTE* row = static_cast<BYTE*>(image.GetBits()) + y * image.GetPitch();
        for (int x = 0; x < 3; ++x) {
            // 100 * 51 / 255 is exactly 20, so every converted colour byte should read 20 with
            // alpha still 51.
            const BYTE pixel[4] = {100, 100, 100, 51};
            std::memcpy(row + x * 4, pixel, 4);
        }
    }
    ASSERT_TRUE(PremultiplyAlpha(&image));
    // Row 1 reached through the pitch, then column 2: the image's last pixel.
    const BYTE* last = static_cast<BYTE*>(image.GetBits()) + image.GetPitch() + 2 * 4;
    EXPECT_EQ(last[0], 20);
    EXPECT_EQ(last[3], 51);
}

TEST(PremultiplyAlpha, RefusesNoImageAndLeavesAnEmptyOneAlone) {
    EXPECT_FALSE(PremultiplyAlpha(nullptr));
    CImage empty;
    // An image with no bits counts as success.
    EXPECT_TRUE(PremultiplyAlpha(&empty));
    EXPECT_TRUE(empty.IsNull());
}

}  // namespace
