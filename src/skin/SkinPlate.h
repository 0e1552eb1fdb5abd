#pragma once

#include <string>

#include "framework/drawing/DC.h"

// The plates the client draws its own controls on (a button in a picture, a
// line of note), with one pixel of rim, and the lines of text on them.

// Fills `rect` with `plate` inside a one-pixel `rim`; answers the inside.
CRect DrawRimmedPlate(CDC* dc, const CRect& rect, COLORREF rim, COLORREF plate);

// One line of `text` in the client's font at `pixelSize`, centred
// vertically in `box` and placed across it by `align` (DT_LEFT, DT_CENTER).
void DrawSkinLine(CDC* dc, const std::string& text, CRect box, COLORREF colour, int pixelSize,
                  UINT align);

// The largest pixel size, from `pixelSize` down to `smallest`, at which one
// line of `text` in the client's font is no wider than `width`; `smallest`
// when none is.
int FittingSkinLineSize(CDC* dc, const std::string& text, int width, int pixelSize, int smallest);
