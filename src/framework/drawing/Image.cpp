/*
 * Backs CImage with a QImage that owns the picture's bytes and a second QImage over those same
 * bytes read as premultiplied, the form the drawing contexts blend from. Load and LoadPicture call
 * Destroy first, so a failed decode leaves the image empty. Draw wraps the view in a short-lived
 * reader context and sends it to a keyed copy when a transparent colour is set, otherwise to an
 * alpha blend. GetDC lends a context owned by the image that points at the view until ReleaseDC or
 * Destroy clears it, and sizes are reported in logical pixels by dividing by the device pixel
 * ratio.
 */
#include "framework/drawing/Image.h"

#include <QImage>

#include "framework/drawing/detail/PictureStore.h"
#include "framework/drawing/detail/Surface.h"

struct CImage::Impl {
    QImage pixels;
    // The same bytes seen as premultiplied pixels, the way contexts read them.
    QImage view;
    // The context GetDC lends; its target is reset to null before the view is replaced, so it
    // never keeps the old buffer.
    CDC dc;

    // Makes a decoded picture the image's own; false leaves it as it was.
    // Attaching writes through the pixels: a picture shared with the store
    // of decoded pictures becomes this image's own copy first.
    BOOL Take(QImage decoded, bool& hasAlpha) {
        // A failed decode returns early and leaves hasAlpha unchanged.
        if (decoded.isNull()) return FALSE;
        hasAlpha = decoded.hasAlphaChannel();
        Attach(std::move(decoded));
        return TRUE;
    }

    void Attach(QImage image) {
        pixels = std::move(image);
        // The view borrows the buffer of pixels without owning it, so every change to pixels must
        // go through Attach to rebuild the view.
        view = pixels.isNull() ? QImage()
                               : QImage(pixels.bits(), pixels.width(), pixels.height(),
                                        pixels.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        // The view's logical size then matches GetWidth and GetHeight.
        view.setDevicePixelRatio(pixels.devicePixelRatio());
    }

    int Logical(int pixelCount) const {
        // For example, 64 pixels at ratio 2 give 32, and 3 pixels at ratio 2 round from 1.5 to 2.
        return qRound(pixelCount / pixels.devicePixelRatio());
    }
};

CImage::CImage() : m_impl(std::make_unique<Impl>()) {}
CImage::~CImage() = default;

BOOL CImage::Load(const void* bytes, std::size_t size) {
    Destroy();
    return m_impl->Take(framework::DecodePicture(bytes, size), m_bHasAlpha);
}

BOOL CImage::LoadPicture(UINT id) {
    Destroy();
    return m_impl->Take(framework::Picture(id), m_bHasAlpha);
}

BOOL CImage::Create(int width, int height, int bitsPerPixel) {
    Destroy();
    // Destroy has already run, so a rejected depth or size leaves the image empty.
    if (bitsPerPixel != 32 || width <= 0 || height <= 0) return FALSE;
    QImage blank(width, height, QImage::Format_ARGB32);
    blank.fill(0);
    m_impl->Attach(std::move(blank));
    m_bHasAlpha = true;
    return TRUE;
}

void CImage::Destroy() {
    // The lent context is cleared first, before the view it points at is dropped.
    m_impl->dc.impl().target = nullptr;
    m_impl->Attach(QImage());
    m_bHasAlpha = false;
    m_nTransparentColor = -1;
}

BOOL CImage::IsNull() const { return m_impl->pixels.isNull() ? TRUE : FALSE; }
int CImage::GetWidth() const { return m_impl->Logical(m_impl->pixels.width()); }
int CImage::GetHeight() const { return m_impl->Logical(m_impl->pixels.height()); }
int CImage::GetPixelWidth() const { return m_impl->pixels.width(); }
int CImage::GetPixelHeight() const { return m_impl->pixels.height(); }
int CImage::GetBPP() const { return IsNull() ? 0 : 32; }
int CImage::GetPitch() const { return static_cast<int>(m_impl->pixels.bytesPerLine()); }
void* CImage::GetBits() { return IsNull() ? nullptr : m_impl->pixels.bits(); }

BOOL CImage::Draw(CDC* dc, int x, int y) const {
    return Draw(dc, CRect(CPoint(x, y), CSize(GetWidth(), GetHeight())),
                CRect(0, 0, GetWidth(), GetHeight()));
}

BOOL CImage::Draw(CDC* dc, const CRect& destination, const CRect& source) const {
    if (IsNull() || dc == nullptr) return FALSE;
    CDC reader;
    // The reader reads the premultiplied view and lives only for this call.
    reader.impl().target = &m_impl->view;
    // Any non-negative key selects the keyed path, including 0 for black.
    if (m_nTransparentColor >= 0) {
        return dc->TransparentBlt(destination.left, destination.top, destination.Width(),
                                  destination.Height(), &reader, source.left, source.top,
                                  source.Width(), source.Height(),
                                  static_cast<UINT>(m_nTransparentColor));
    }
    // A picture without an alpha channel is opaque, so the blend is a plain copy.
    return dc->AlphaBlend(destination.left, destination.top, destination.Width(),
                          destination.Height(), &reader, source.left, source.top, source.Width(),
                          source.Height(), BLENDFUNCTION{});
}

CDC* CImage::GetDC() {
    // An empty image lends a context with no target, on which drawing does nothing.
    m_impl->dc.impl().target = IsNull() ? nullptr : &m_impl->view;
    return &m_impl->dc;
}

void CImage::ReleaseDC() { m_impl->dc.impl().target = nullptr; }
