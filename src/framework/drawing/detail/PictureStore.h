#pragma once

// Private to the framework: the program's pictures, decoded.

#include <QImage>
#include <cstddef>

#include "framework/base/WinDef.h"

namespace framework {

// Decodes a PNG (or any format the toolkit reads): ARGB32 with straight alpha
// when it has an alpha channel, else RGB32; null when it does not decode.
QImage DecodePicture(const void* bytes, std::size_t size);

// The program's PNG picture `id`, decoded once per process (straight alpha
// as ARGB32, RGB32 without alpha); null when there is no such picture or it
// does not decode. Waits for the worker if it has the picture in hand.
QImage Picture(UINT id);

}  // namespace framework
