#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "framework/drawing/Image.h"
#include "framework/windows/Paint.h"
#include "framework/windows/Wnd.h"
#include "support/FrameworkInternals.h"

// The suite runs with the toolkit scaled to 150 % (QT_SCALE_FACTOR=1.5).

namespace {

// Every picture comes in a set drawn at twice its size.
TEST(ScaledPictures, TheTwiceSizeSetIsTheOneDecoded) {
    ASSERT_EQ(framework::PictureScale(), 2);
    for (const UINT id : FindResourceIds("PNG")) {
        const auto once = FindResourceBytes("PNG", id);
        const auto twice = FindResourceBytes("PNG", id, 2);
        ASSERT_TRUE(once && twice) << "PNG " << id;
        QImage small;
        ASSERT_TRUE(small.loadFromData(reinterpret_cast<const uchar*>(once->data()),
                                       static_cast<int>(once->size())));
        const QImage picture = framework::Picture(id);
        EXPECT_EQ(picture.size(), small.size() * 2) << "PNG " << id;
        EXPECT_EQ(picture.devicePixelRatio(), 2.0) << "PNG " << id;
    }
    CImage caption;
    ASSERT_TRUE(caption.LoadPicture(150));
    EXPECT_EQ(caption.GetWidth(), 272);
    EXPECT_EQ(caption.GetHeight(), 35);
    EXPECT_EQ(caption.GetPixelWidth(), 544);
    EXPECT_EQ(caption.GetPixelHeight(), 70);
}

// A window draws at the screen's pixels: what it draws in logical pixels
// lands on the screen's pixels that stand for them.
TEST(ScaledDrawing, AWindowDrawsAtTheScreensPixels) {
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, "Scaled", "", WS_POPUP, CRect(0, 0, 100, 60), nullptr, 0));
    CClientDC dc(&window);
    CRect clip;
    dc.GetClipBox(&clip);
    EXPECT_EQ(clip, CRect(0, 0, 100, 60));
    const QImage& backing = framework::BackingImage(window.m_hWnd);
    EXPECT_EQ(backing.size(), QSize(150, 90));
    EXPECT_EQ(backing.devicePixelRatio(), 1.5);

    dc.FillSolidRect(CRect(0, 0, 100, 60), RGB(16, 16, 16));
    dc.FillSolidRect(CRect(10, 10, 20, 20), RGB(255, 0, 255));
    EXPECT_EQ(backing.pixel(15, 15), qRgb(255, 0, 255));
    EXPECT_EQ(backing.pixel(29, 29), qRgb(255, 0, 255));
    EXPECT_EQ(backing.pixel(30, 30), qRgb(16, 16, 16));
    EXPECT_EQ(dc.GetPixelArgb(19, 19), 0xFFFF00FFu);

    // A memory context made for it is as fine.
    CBitmap memory;
    memory.CreateCompatibleBitmap(&dc, 40, 40);
    CDC memoryDC;
    memoryDC.CreateCompatibleDC(&dc);
    memoryDC.SelectObject(&memory);
    CRect memoryClip;
    memoryDC.GetClipBox(&memoryClip);
    EXPECT_EQ(memoryClip, CRect(0, 0, 40, 40));
    EXPECT_EQ(memory.impl().pixels.size(), QSize(60, 60));
    window.DestroyWindow();
}

// The share of the picture's pixels that are opaque.
double OpaqueShare(const QImage& picture) {
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) opaque += qAlpha(pixels.pixel(x, y)) == 255;
    }
    return static_cast<double>(opaque) / (pixels.width() * pixels.height());
}

// A layered window shows the picture it is given, though the picture is
// finer than the screen (the 2x set at 150 %), each time it is painted.
TEST(ScaledDrawing, ALayeredWindowShowsAPictureFinerThanTheScreen) {
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, "Layered", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    CImage caption;
    ASSERT_TRUE(caption.LoadPicture(150));
    const double share = OpaqueShare(framework::Picture(150));
    ASSERT_GT(share, 0.5);
    ASSERT_TRUE(UpdateLayeredWindow(&window, &caption));
    for (int paint = 0; paint < 2; ++paint) {
        EXPECT_NEAR(OpaqueShare(window.m_hWnd->widget->grab().toImage()), share, 0.05);
    }
    window.DestroyWindow();
}

}  // namespace
