/*
 * Premultiplies a 32-bit picture's colour channels by its alpha, in place and row by row.
 */
#include "skin/PremultiplyAlpha.h"

bool PremultiplyAlpha(CImage* image) {
    if (image == nullptr) return false;
    // Other depths are not an error: they stay as they are and the result is true.
    if (image->GetBPP() != 32) return true;
    auto* rows = static_cast<BYTE*>(image->GetBits());
    const int width = image->GetPixelWidth();
    const int height = image->GetPixelHeight();
    // The pitch is signed, and for a bottom-up picture it is negative; `rows + y * pitch` reaches
    // row y either way.
    const std::ptrdiff_t pitch = image->GetPitch();
    for (int y = 0; y < height; ++y) {
        BYTE* pixel = rows + y * pitch;
        for (int x = 0; x < width; ++x, pixel += 4) {
            // Bytes 0 to 2 are the colour channels and byte 3 is alpha. Red 200 with alpha 128
            // becomes 200 × 128 / 255 = 100, truncated.
            const int alpha = pixel[3];
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = BYTE(pixel[channel] * alpha / 255);
        }
    }
    return true;
}
