/*
 * Draws the skin's rimmed plates and single lines of text in the stock GUI font's family, and
 * picks the largest font size that fits one line into a width.
 */
#include "skin/SkinPlate.h"

CRect DrawRimmedPlate(CDC* dc, const CRect& rect, COLORREF rim, COLORREF plate) {
    dc->FillSolidRect(rect, rim);
    CRect inside = rect;
    inside.DeflateRect(1, 1);
    dc->FillSolidRect(inside, plate);
    return inside;
}

void DrawSkinLine(CDC* dc, const std::string& text, CRect box, COLORREF colour, int pixelSize,
                  UINT align) {
    CFont font(CFont::GetStockGuiFont()->Family(), pixelSize);
    CFont* previous = dc->SelectObject(&font);
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(colour);
    dc->DrawText(text, &box, align | DT_VCENTER | DT_SINGLELINE);
    dc->SetBkMode(previousMode);
    dc->SelectObject(previous);
}

int FittingSkinLineSize(CDC* dc, const std::string& text, int width, int pixelSize, int smallest) {
    // `smallest` itself is never measured: with 14 and 10, sizes 14 down to 11 are tried, and then
    // 10 is returned without measuring.
    for (int size = pixelSize; size > smallest; --size) {
        CFont font(CFont::GetStockGuiFont()->Family(), size);
        CFont* previous = dc->SelectObject(&font);
        const int needed = dc->GetTextExtent(text).cx;
        dc->SelectObject(previous);
        if (needed <= width) return size;
    }
    return smallest;
}
