/*
 * Small helpers over CImage and CWnd: loading a PNG resource, tiling a picture over a rectangle,
 * showing a picture as a layered window, and giving a window its own icon and taskbar entry.
 */
#include "skin/ImageRoutines.h"

#include <algorithm>

#include "framework/windows/Paint.h"

bool LoadPngResource(CImage* image, UINT id) {
    if (image == nullptr) return false;
    return image->LoadPicture(id) != FALSE;
}

bool TileImage(CImage* image, CDC* dc, int left, int top, int width, int height) {
    if (image == nullptr || image->IsNull()) return false;
    const int tileWidth = image->GetWidth();
    const int tileHeight = image->GetHeight();
    // Tiles step by the picture's size, and the source rectangle starts at the picture's top-left,
    // so a cut tile shows its left or top part. A width of 100 with 32-pixel tiles gives columns
    // at 0, 32, 64 and 96, the last 4 pixels wide.
    for (int y = 0; y < height; y += tileHeight) {
        const int rowHeight = std::min(tileHeight, height - y);
        for (int x = 0; x < width; x += tileWidth) {
            const int columnWidth = std::min(tileWidth, width - x);
            image->Draw(dc, CRect(CPoint(left + x, top + y), CSize(columnWidth, rowHeight)),
                        CRect(0, 0, columnWidth, rowHeight));
        }
    }
    return true;
}

bool MakeLayeredWindow(CWnd* window, CImage* bitmap) {
    if (window == nullptr || bitmap == nullptr) return false;
    // The extended style is set first, because UpdateLayeredWindow works only on a window with
    // WS_EX_LAYERED.
    window->ModifyStyleEx(0, WS_EX_LAYERED);
    return UpdateLayeredWindow(window, bitmap) != FALSE;
}

bool SetWindowIcon(HWND hWnd, HICON icon) {
    CWnd* window = CWnd::FromHandle(hWnd);
    if (window == nullptr) return false;
    // Only an owned window is changed. Its previous owner was non-null, so a 0 from SetWindowLong
    // means the owner could not be dropped.
    if (window->GetParent() != nullptr && window->SetWindowLong(GWL_HWNDPARENT, 0) == 0) {
        return false;
    }
    // The same icon is given for both sizes.
    window->SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    window->SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    return true;
}
