#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "skin/ImageRoutines.h"

#include "framework/drawing/Icon.h"
#include "framework/platform/Platform.h"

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

namespace {

TEST(MakeLayeredWindow, ShowsThePictureAtItsSize) {
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, "Layered", "", WS_POPUP, CRect(30, 40, 60, 60), nullptr, 0));
    CImage picture;
    ASSERT_TRUE(picture.Create(12, 7, 32));
    ASSERT_TRUE(MakeLayeredWindow(&window, &picture));
    EXPECT_NE(window.GetExStyle() & WS_EX_LAYERED, 0u);
    CRect rect;
    window.GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(30, 40, 42, 47));  // same place, the picture's size
    EXPECT_FALSE(MakeLayeredWindow(nullptr, &picture));
    EXPECT_FALSE(MakeLayeredWindow(&window, nullptr));
}

TEST(SetWindowIcon, DropsTheOwnerAndSetsTheIcon) {
    CWnd owner;
    CWnd owned;
    ASSERT_TRUE(owner.CreateEx(0, "Owner", "", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    ASSERT_TRUE(owned.CreateEx(0, "Owned", "", WS_POPUP, CRect(0, 0, 20, 20), &owner, 0));
    HICON icon = LoadIcon(128);
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(SetWindowIcon(owned.m_hWnd, icon));
    EXPECT_EQ(owned.GetParent(), nullptr);
    EXPECT_EQ(owned.SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)),
              reinterpret_cast<LRESULT>(icon));  // answers the icon it replaces
    EXPECT_FALSE(SetWindowIcon(nullptr, icon));
    DestroyIcon(icon);
}

}  // namespace
