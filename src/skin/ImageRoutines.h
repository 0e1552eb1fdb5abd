#pragma once

#include "framework/drawing/Image.h"
#include "framework/windows/Wnd.h"

// Loads the program's "PNG" resource `id` into `image`, replacing what it held.
// False for a null image or a missing or undecodable resource; the image is
// then empty.
bool LoadPngResource(CImage* image, UINT id);

// Shows `bitmap` (premultiplied alpha) as the window, with per-pixel alpha;
// the window takes the bitmap's size and shape at its current position. The
// bitmap stays the caller's. False if either is null.
bool MakeLayeredWindow(CWnd* window, CImage* bitmap);

// Makes the window an independent top-level window (no owner, so its own
// taskbar entry) and gives it `icon` as large and small icon. False when the
// handle is no window or the owner cannot be dropped.
bool SetWindowIcon(HWND hWnd, HICON icon);

// Covers the rectangle with unscaled copies of `image`, row by row from the
// top and left to right, the last tile of a row and the last row cut to fit.
// False when the image holds no picture.
bool TileImage(CImage* image, CDC* dc, int left, int top, int width, int height);
