#include "skin/PremultiplyAlpha.h"

bool PremultiplyAlpha(CImage* image) {
    if (image == nullptr) return false;
    if (image->GetBPP() != 32) return true;
    auto* rows = static_cast<BYTE*>(image->GetBits());
    for (int y = 0; y < image->GetPixelHeight(); ++y) {
        BYTE* pixel = rows + static_cast<std::ptrdiff_t>(y) * image->GetPitch();
        for (int x = 0; x < image->GetPixelWidth(); ++x, pixel += 4) {
            const int alpha = pixel[3];
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = BYTE(pixel[channel] * alpha / 255);
        }
    }
    return true;
}
