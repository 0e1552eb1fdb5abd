#pragma once

#include <cstddef>
#include <memory>

#include "framework/drawing/DC.h"

// A device-independent picture: 32 bits per pixel, stored top-down as blue,
// green, red, alpha. Decoded pictures keep straight alpha; the client
// premultiplies them itself before blending them. Its size is the size it is
// drawn at, in the windows' (logical) pixels; a program picture of the set
// drawn for scaled screens holds twice as many pixels each way, which
// GetBits, GetPitch and the pixel sizes describe.
class CImage {
public:
    CImage();
    ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Operations

    // Decodes a PNG (or any format the toolkit reads). False leaves the image empty.
    BOOL Load(const void* bytes, std::size_t size);
    // Takes a copy of the program's PNG picture `id`, decoded once per process.
    BOOL LoadPicture(UINT id);
    BOOL Create(int width, int height, int bitsPerPixel);
    void Destroy();

    BOOL IsNull() const;
    int GetWidth() const;
    int GetHeight() const;
    int GetBPP() const;
    // The rows and columns of pixels behind GetBits.
    int GetPixelWidth() const;
    int GetPixelHeight() const;
    int GetPitch() const;
    void* GetBits();
    // True for a picture decoded with an alpha channel.
    bool HasAlphaChannel() const { return m_bHasAlpha; }
    void SetHasAlphaChannel(bool hasAlpha) { m_bHasAlpha = hasAlpha; }
    // The key colour drawn as transparent, or -1 for none.
    int GetTransparentColor() const { return m_nTransparentColor; }
    void SetTransparentColor(int colour) { m_nTransparentColor = colour; }

    // Draws the whole picture at (x, y) at its own size.
    BOOL Draw(CDC* dc, int x, int y) const;
    // Draws `source` of the picture into `destination`: keyed copy with a
    // transparent colour, else alpha blend (colours already premultiplied)
    // with an alpha channel, else a plain copy.
    BOOL Draw(CDC* dc, const CRect& destination, const CRect& source) const;

    // A context that draws into the picture, valid until ReleaseDC.
    CDC* GetDC();
    void ReleaseDC();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    bool m_bHasAlpha = false;
    int m_nTransparentColor = -1;
};
