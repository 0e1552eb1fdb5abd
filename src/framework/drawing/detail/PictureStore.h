#pragma once

// Private to the framework: the program's pictures, decoded.

#include <QImage>
#include <cstddef>

#include "framework/base/WinDef.h"

namespace framework {

// Decodes a PNG (or any format the toolkit reads): ARGB32 with straight alpha
// when it has an alpha channel, else RGB32; null when it does not decode.
QImage DecodePicture(const void* bytes, std::size_t size);

// The program's PNG picture `id`, decoded once until ReleasePictures (straight alpha
// as ARGB32, RGB32 without alpha); null when there is no such picture or it
// does not decode. Waits for the worker if it has the picture in hand. It
// comes from the set for PictureScale(), with that device pixel ratio.
QImage Picture(UINT id);

// The set of pictures the program draws from, chosen once, at the first
// picture: 2 (each <id>@2x.png, twice the size) when any screen is scaled
// past 100 % (the toolkit's highest device pixel ratio above 1), else 1. Only
// that set is ever decoded; the windows scale its pictures down to their
// screen's ratio.
int PictureScale();

}  // namespace framework
