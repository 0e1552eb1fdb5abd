#pragma once

#include "framework/Image.h"

// Loads the program's "PNG" resource `id` into `image`, replacing what it held.
// False for a null image or a missing or undecodable resource; the image is
// then empty.
bool LoadPngResource(CImage* image, UINT id);

// Covers the rectangle with unscaled copies of `image`, row by row from the
// top and left to right, the last tile of a row and the last row cut to fit.
// False when the image holds no picture.
bool TileImage(CImage* image, CDC* dc, int left, int top, int width, int height);
