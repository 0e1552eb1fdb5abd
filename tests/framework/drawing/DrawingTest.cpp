#include <gtest/gtest.h>

#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <cstring>

#include "framework/drawing/Image.h"
#include "support/EventLoopWait.h"

namespace {

// A memory context over a fresh bitmap, as the windows paint off screen; a
// `covered` one is made for a paint that draws every pixel.
struct MemoryContext {
    CDC dc;
    CBitmap bitmap;

    MemoryContext(int width, int height, bool covered = false) {
        dc.CreateCompatibleDC(nullptr);
        if (covered) {
            bitmap.CreateBitmapToCover(&dc, width, height);
        } else {
            bitmap.CreateCompatibleBitmap(&dc, width, height);
        }
        dc.SelectObject(&bitmap);
    }
};

QByteArray EncodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes one straight-alpha pixel into a 32-bit image, bytes blue, green, red, alpha.
void SetBgra(CImage& image, int x, int y, BYTE b, BYTE g, BYTE r, BYTE a) {
    auto* row = static_cast<BYTE*>(image.GetBits()) + y * image.GetPitch();
    const BYTE pixel[4] = {b, g, r, a};
    std::memcpy(row + x * 4, pixel, 4);
}

TEST(CDCDrawing, FillAndCopyWritePixelsAsTheyAre) {
    MemoryContext source(4, 4);
    source.dc.FillSolidRect(CRect(0, 0, 4, 4), RGB(10, 20, 30));
    MemoryContext target(8, 8);
    target.dc.BitBlt(2, 3, 4, 4, &source.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(target.dc.GetPixelArgb(2, 3), 0xFF0A141Eu);
    EXPECT_EQ(target.dc.GetPixelArgb(5, 6), 0xFF0A141Eu);
    EXPECT_EQ(target.dc.GetPixelArgb(1, 3), 0u);  // outside the copy: untouched
}

// Large bitmaps hand their pixels on to the next one of their size; one made
// for a paint that covers it keeps them, any other is cleared.
TEST(CDCDrawing, ANewBitmapIsTransparentEvenOverAnEarlierOnesPixels) {
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    for (const bool earlierCovered : {false, true}) {
        SCOPED_TRACE(earlierCovered);
        {
            MemoryContext earlier(kWidth, kHeight, earlierCovered);
            earlier.dc.FillSolidRect(CRect(0, 0, kWidth, kHeight), RGB(200, 10, 10));
        }
        MemoryContext fresh(kWidth, kHeight);
        for (int y = 0; y < kHeight; y += 7) {
            for (int x = 0; x < kWidth; x += 7) {
                ASSERT_EQ(fresh.dc.GetPixelArgb(x, y), 0u) << x << "," << y;
            }
        }
    }
}

// The process's resident memory, in bytes.
long ResidentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// The pixels kept for the next paint go back to the system once the UI
// thread has painted nothing for a while.
TEST(CDCDrawing, KeptPixelsAreGivenBackWhenThePaintsStop) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory for itself";
#endif
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    constexpr long kPixelBytes = 4L * kWidth * kHeight;
    {
        MemoryContext painted(kWidth, kHeight);
        painted.dc.FillSolidRect(CRect(0, 0, kWidth, kHeight), RGB(200, 10, 10));
    }
    const long kept = ResidentBytes();
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return ResidentBytes() < kept - kPixelBytes * 3 / 4; }, 5000));
}

TEST(CDCDrawing, AlphaBlendIsPremultipliedSourceOver) {
    MemoryContext target(1, 1);
    target.dc.FillSolidRect(CRect(0, 0, 1, 1), RGB(0, 0, 200));
    CImage image;
    ASSERT_TRUE(image.Create(1, 1, 32));
    // half-transparent red, already premultiplied: red 128 at alpha 128
    SetBgra(image, 0, 0, 0, 0, 128, 128);
    image.Draw(&target.dc, 0, 0);
    const DWORD pixel = target.dc.GetPixelArgb(0, 0);
    EXPECT_EQ(pixel >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 128, 1);  // red: 128 + 0
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 100, 1);          // blue: 0 + 200 * 127 / 255
}

TEST(CDCDrawing, TransparentColourIsSkipped) {
    CImage image;
    ASSERT_TRUE(image.Create(2, 1, 32));
    SetBgra(image, 0, 0, 255, 0, 255, 255);  // the key colour RGB(255, 0, 255)
    SetBgra(image, 1, 0, 0, 255, 0, 255);
    image.SetTransparentColor(static_cast<int>(RGB(255, 0, 255)));
    MemoryContext target(2, 1);
    target.dc.FillSolidRect(CRect(0, 0, 2, 1), RGB(1, 2, 3));
    image.Draw(&target.dc, 0, 0);
    EXPECT_EQ(target.dc.GetPixelArgb(0, 0), 0xFF010203u);
    EXPECT_EQ(target.dc.GetPixelArgb(1, 0), 0xFF00FF00u);
}

// Decoding keeps straight alpha and reports the channel.
TEST(CImageLoading, DecodesAPngWithStraightAlpha) {
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 100, 50, 128));
    const QByteArray png = EncodePng(picture);
    CImage image;
    ASSERT_TRUE(image.Load(png.constData(), static_cast<std::size_t>(png.size())));
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetBPP(), 32);
    EXPECT_TRUE(image.HasAlphaChannel());
    const auto* bits = static_cast<const BYTE*>(image.GetBits());
    EXPECT_EQ(bits[0], 50);   // blue
    EXPECT_EQ(bits[1], 100);  // green
    EXPECT_EQ(bits[2], 200);  // red
    EXPECT_EQ(bits[3], 128);  // alpha
}

TEST(CImageLoading, GarbageLeavesTheImageEmpty) {
    CImage image;
    const char garbage[] = "not a picture";
    EXPECT_FALSE(image.Load(garbage, sizeof garbage));
    EXPECT_TRUE(image.IsNull());
    EXPECT_EQ(image.GetBits(), nullptr);
}

TEST(CImageLoading, APictureWithoutAlphaIsOpaque) {
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(qRgb(9, 8, 7));
    const QByteArray png = EncodePng(picture);
    CImage image;
    ASSERT_TRUE(image.Load(png.constData(), static_cast<std::size_t>(png.size())));
    EXPECT_FALSE(image.HasAlphaChannel());
    MemoryContext target(2, 2);
    image.Draw(&target.dc, 0, 0);
    EXPECT_EQ(target.dc.GetPixelArgb(1, 1), 0xFF090807u);
}

}  // namespace
