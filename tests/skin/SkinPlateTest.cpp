#include "skin/SkinPlate.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/drawing/Image.h"

namespace {

// The width of one line of `text` in the client's font at `pixelSize`.
int LineWidth(CDC* dc, const std::string& text, int pixelSize) {
    CFont font(CFont::GetStockGuiFont()->Family(), pixelSize);
    CFont* previous = dc->SelectObject(&font);
    const int width = dc->GetTextExtent(text).cx;
    dc->SelectObject(previous);
    return width;
}

// A line is drawn at the largest size that fits, and no smaller than the
// smallest, where nothing fits.
TEST(SkinPlate, ALineTooWideIsDrawnSmallerDownToTheSmallestSize) {
    CImage picture;
    ASSERT_TRUE(picture.Create(400, 30, 32));
    CDC* dc = picture.GetDC();
    const std::string note = "为安全未更新，请运行 chmod g-w ~/.local/share/games";
    const int at12 = LineWidth(dc, note, 12);
    const int at11 = LineWidth(dc, note, 11);
    ASSERT_LT(at11, at12);
    EXPECT_EQ(FittingSkinLineSize(dc, note, at12, 12, 10), 12);
    EXPECT_EQ(FittingSkinLineSize(dc, note, at12 - 1, 12, 10), 11);
    EXPECT_EQ(FittingSkinLineSize(dc, note, at11, 12, 10), 11);
    EXPECT_EQ(FittingSkinLineSize(dc, note, 10, 12, 10), 10);
    picture.ReleaseDC();
}

}  // namespace
