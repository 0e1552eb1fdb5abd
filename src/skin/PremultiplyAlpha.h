#pragma once

#include "framework/drawing/Image.h"

// Converts a decoded 32-bit picture to premultiplied colours, as blending
// expects: each of blue, green and red becomes colour * alpha / 255,
// truncated. Pictures of another depth stay as they are. False for no image.
bool PremultiplyAlpha(CImage* image);
