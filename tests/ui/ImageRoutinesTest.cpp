#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "util/ImageRoutines.h"

namespace {

// An opaque image whose pixel (x, y) has red x and green y, so a drawn pixel
// tells which part of the image landed there.
void FillCoordinates(CImage& image, int width, int height) {
    ASSERT_TRUE(image.Create(width, height, 32));
    for (int y = 0; y < height; ++y) {
        BYTE* row = static_cast<BYTE*>(image.GetBits()) + y * image.GetPitch();
        for (int x = 0; x < width; ++x) {
            const BYTE pixel[4] = {0, BYTE(y), BYTE(x), 255};
            std::memcpy(row + x * 4, pixel, 4);
        }
    }
}

TEST(TileImage, CoversTheRectangleWithUnscaledTilesCutAtTheEdges) {
    CImage tile;
    FillCoordinates(tile, 10, 10);
    CDC dc;
    CBitmap bitmap;
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, 40, 30);
    dc.SelectObject(&bitmap);
    ASSERT_TRUE(TileImage(&tile, &dc, 5, 5, 25, 15));
    struct Probe {
        int x;
        int y;
        DWORD argb;
    };
    const Probe probes[] = {
        {5, 5, 0xFF000000},    // first tile, its top-left pixel
        {14, 14, 0xFF090900},  // first tile, bottom-right
        {15, 5, 0xFF000000},   // second tile starts over
        {25, 5, 0xFF000000},   // third tile, cut to 5 columns
        {29, 19, 0xFF040400},  // last pixel: column 4, row 4 of the cut last row
        {30, 5, 0x00000000},   // right of the rectangle: untouched
        {5, 20, 0x00000000},   // below the rectangle: untouched
        {4, 5, 0x00000000},    // left of it
    };
    for (const Probe& probe : probes) {
        EXPECT_EQ(dc.GetPixelArgb(probe.x, probe.y), probe.argb) << probe.x << "," << probe.y;
    }
}

TEST(TileImage, RefusesAnEmptyImage) {
    CImage empty;
    CDC dc;
    EXPECT_FALSE(TileImage(&empty, &dc, 0, 0, 10, 10));
    EXPECT_FALSE(TileImage(nullptr, &dc, 0, 0, 10, 10));
}

TEST(LoadPngResource, LoadsAPictureWithStraightAlpha) {
    CImage image;
    ASSERT_TRUE(LoadPngResource(&image, 140));
    EXPECT_EQ(image.GetWidth(), 1010);
    EXPECT_EQ(image.GetHeight(), 643);
    EXPECT_TRUE(image.HasAlphaChannel());
}

TEST(LoadPngResource, AMissingIdLeavesTheImageEmpty) {
    CImage image;
    ASSERT_TRUE(LoadPngResource(&image, 109));
    EXPECT_FALSE(LoadPngResource(&image, 146));
    EXPECT_TRUE(image.IsNull());
    EXPECT_FALSE(LoadPngResource(nullptr, 109));
}

}  // namespace
