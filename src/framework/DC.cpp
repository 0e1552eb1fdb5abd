/*
 * Implements drawing contexts and off-screen bitmaps on QImage. A CBitmap owns the pixels,
 * SelectObject points a CDC's target at them, and each drawing call opens a QPainter on that
 * target for that one call only. FillSolidRect and BitBlt replace destination pixels, while
 * AlphaBlend and TransparentBlt compose over them. The blits answer FALSE when either the source
 * or the target has no image.
 */
#include "framework/DC.h"

#include <QPainter>

#include "framework/Surface.h"

namespace {

QRect ToQRect(int x, int y, int width, int height) { return QRect(x, y, width, height); }

// Runs `draw` with a painter on the context's target, if it has one.
template <class Draw>
BOOL Paint(const CDC& dc, Draw draw) {
    QImage* target = dc.impl().target;
    // A null image, as left by CBitmap::DeleteObject, counts as no target, and nothing is drawn.
    if (target == nullptr || target->isNull()) return FALSE;
    QPainter painter(target);
    draw(painter);
    return TRUE;
}

const QImage* SourceOf(const CDC* source) {
    if (source == nullptr || source->impl().target == nullptr) return nullptr;
    return source->impl().target;
}

}  // namespace

CDC::CDC() : m_impl(std::make_unique<Impl>()) {}
CDC::~CDC() = default;

BOOL CDC::CreateCompatibleDC(CDC*) {
    m_impl->target = nullptr;
    return TRUE;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    CBitmap* previous = m_pSelected;
    m_pSelected = bitmap;
    // The context draws straight into the bitmap's own pixels until another bitmap is selected, so
    // the bitmap must outlive its selection.
    m_impl->target = bitmap != nullptr ? &bitmap->impl().pixels : nullptr;
    return previous;
}

void CDC::GetClipBox(CRect* rect) const {
    const QImage* target = m_impl->target;
    *rect = target != nullptr ? CRect(0, 0, target->width(), target->height()) : CRect();
}

void CDC::FillSolidRect(const CRect& rect, COLORREF colour) {
    Paint(*this, [&](QPainter& painter) {
        // Source mode writes the colour as an opaque pixel (QColor alpha 255), replacing what is
        // there instead of blending over it.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(ToQRect(rect.left, rect.top, rect.Width(), rect.Height()),
                         QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    });
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                 DWORD) {
    const QImage* from = SourceOf(source);
    if (from == nullptr) return FALSE;
    return Paint(*this, [&](QPainter& painter) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Copies the width×height block at (sourceX, sourceY) unscaled to (x, y), alpha included;
        // the raster operation is not read.
        painter.drawImage(QPoint(x, y), *from, ToQRect(sourceX, sourceY, width, height));
    });
}

BOOL CDC::AlphaBlend(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                     int sourceWidth, int sourceHeight, BLENDFUNCTION blend) {
    const QImage* from = SourceOf(source);
    if (from == nullptr) return FALSE;
    return Paint(*this, [&](QPainter& painter) {
        // Only SourceConstantAlpha is read, so 128 draws at 128/255 ≈ 0.50 opacity; the source
        // rectangle is scaled to fit the destination rectangle.
        painter.setOpacity(blend.SourceConstantAlpha / 255.0);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(ToQRect(x, y, width, height), *from,
                          ToQRect(sourceX, sourceY, sourceWidth, sourceHeight));
    });
}

BOOL CDC::TransparentBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                         int sourceWidth, int sourceHeight, UINT transparent) {
    const QImage* from = SourceOf(source);
    if (from == nullptr) return FALSE;
    QImage keyed = from->copy(ToQRect(sourceX, sourceY, sourceWidth, sourceHeight))
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
    for (int row = 0; row < keyed.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(row));
        for (int column = 0; column < keyed.width(); ++column) {
            // Setting alpha to 0xFF compares colour alone: an opaque 0xFFFF00FF matches the key
            // RGB(255,0,255) and becomes 0, fully transparent.
            if ((line[column] | 0xFF000000u) == key) line[column] = 0;
        }
    }
    return Paint(*this, [&](QPainter& painter) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(ToQRect(x, y, width, height), keyed);
    });
}

DWORD CDC::GetPixelArgb(int x, int y) const {
    const QImage* target = m_impl->target;
    if (target == nullptr || !target->valid(x, y)) return 0;
    // Format_ARGB32_Premultiplied stores each pixel as one 32-bit 0xAARRGGBB value, so the raw
    // word is the answer.
    return reinterpret_cast<const QRgb*>(target->constScanLine(y))[x];
}

CBitmap::CBitmap() : m_impl(std::make_unique<Impl>()) {}
CBitmap::~CBitmap() = default;

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
    // Sizes below 1 become 1, so a 0×0 request gives a 1×1 bitmap instead of a null image that
    // Paint refuses.
    m_impl->pixels =
        QImage(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    m_impl->pixels.fill(Qt::transparent);
    return TRUE;
}

// A context that still has this bitmap selected then draws nothing and reads 0 from every pixel.
void CBitmap::DeleteObject() { m_impl->pixels = QImage(); }
