#pragma once

#include "framework/drawing/DC.h"
#include "framework/drawing/Image.h"
#include "framework/windows/Wnd.h"

// A context that draws into a window's client area. What it draws stays until
// the window paints again.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
};

// The context of a WM_PAINT handler.
class CPaintDC : public CClientDC {
public:
    explicit CPaintDC(CWnd* wnd);
};

inline constexpr DWORD LWA_COLORKEY = 0x1;
inline constexpr DWORD LWA_ALPHA = 0x2;

// Shows `picture` (premultiplied) as the whole window, with its per-pixel
// alpha; the window takes the picture's size and shape. The picture stays the
// caller's: the window keeps a copy.
BOOL UpdateLayeredWindow(CWnd* wnd, CImage* picture);

// With LWA_COLORKEY, every pixel the window paints in `key` is transparent.
BOOL SetLayeredWindowAttributes(CWnd* wnd, COLORREF key, BYTE alpha, DWORD flags);
