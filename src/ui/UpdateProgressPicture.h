#pragma once

#include <cstdint>

#include "framework/drawing/Image.h"

// The update picture while the setup program downloads: where it said it was
// checking, it says how much has come, with the picture's own track filled to
// match, and, once offered, a button to go to the game instead. Everything is
// drawn inside the picture's opaque panel, so that a window shaped by a
// one-bit mask shows it whole.
struct UpdateProgress {
    std::int64_t received = 0;
    std::int64_t total = -1;  // -1: not known; the track stays empty
    bool laterOffered = false;
    bool laterHot = false;  // under the pointer
};

// Draws `progress` over `frame`, a fresh premultiplied copy of the update
// picture (636 x 142, at any pixel scale).
void DrawUpdateProgress(CImage& frame, const UpdateProgress& progress);

// Where the button that puts the update off stands, in the picture's
// coordinates.
CRect UpdateLaterButtonRect();
