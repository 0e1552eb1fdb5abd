#include "framework/drawing/DC.h"

#include <QFontMetrics>
#include <QPainter>

#include "framework/drawing/Icon.h"
#include "framework/drawing/detail/IconHandle.h"
#include "framework/drawing/detail/PaintingRest.h"
#include "framework/drawing/detail/Surface.h"

namespace {

QRect ToQRect(int x, int y, int width, int height) { return QRect(x, y, width, height); }

QFont ToQFont(const CFont* font) {
    const CFont* chosen = font != nullptr ? font : CFont::GetStockGuiFont();
    QFont qfont(QString::fromStdString(chosen->Family()));
    qfont.setPixelSize(chosen->PixelSize());
    return qfont;
}

int AlignmentOf(UINT format) {
    int alignment = (format & DT_CENTER) != 0 ? Qt::AlignHCenter : Qt::AlignLeft;
    alignment |= (format & DT_VCENTER) != 0 ? Qt::AlignVCenter : Qt::AlignTop;
    if ((format & DT_SINGLELINE) != 0) alignment |= Qt::TextSingleLine;
    return alignment;
}

// Runs `draw` with a painter on the context's target, if it has one.
template <class Draw>
BOOL Paint(const CDC& dc, Draw draw) {
    QImage* target = dc.impl().target;
    if (target == nullptr || target->isNull()) return FALSE;
    QPainter painter(target);
    if (dc.impl().clip) painter.setClipRegion(*dc.impl().clip);
    draw(painter);
    return TRUE;
}

const QImage* SourceOf(const CDC* source) {
    if (source == nullptr || source->impl().target == nullptr) return nullptr;
    return source->impl().target;
}

// A rectangle of logical pixels as the pixels of `image`, which may hold
// more than one to a logical pixel (its device pixel ratio).
QRectF PixelsOf(const QImage& image, int x, int y, int width, int height) {
    const qreal ratio = image.devicePixelRatio();
    return QRectF(x * ratio, y * ratio, width * ratio, height * ratio);
}

// Pictures of another ratio than the target's are scaled smoothly; the same
// ratio copies pixel for pixel.
void ScaleSmoothly(QPainter& painter, const QImage& from) {
    const auto* target = dynamic_cast<const QImage*>(painter.device());
    if (target != nullptr && target->devicePixelRatio() != from.devicePixelRatio()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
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
    m_impl->target = bitmap != nullptr ? &bitmap->impl().pixels : nullptr;
    return previous;
}

void CDC::GetClipBox(CRect* rect) const {
    const QImage* target = m_impl->target;
    QRect box(QPoint(0, 0), target != nullptr ? target->deviceIndependentSize().toSize() : QSize());
    if (m_impl->clip) box &= m_impl->clip->boundingRect();
    *rect =
        box.isEmpty() ? CRect() : CRect(box.left(), box.top(), box.right() + 1, box.bottom() + 1);
}

void CDC::FillSolidRect(const CRect& rect, COLORREF colour) {
    Paint(*this, [&](QPainter& painter) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(ToQRect(rect.left, rect.top, rect.Width(), rect.Height()),
                         QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    });
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    if (icon == nullptr) return FALSE;
    return Paint(*this, [&](QPainter& painter) {
        icon->icon.paint(&painter, x, y, framework::kIconSize, framework::kIconSize);
    });
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                 DWORD) {
    const QImage* from = SourceOf(source);
    if (from == nullptr) return FALSE;
    return Paint(*this, [&](QPainter& painter) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        ScaleSmoothly(painter, *from);
        painter.drawImage(QRectF(x, y, width, height), *from,
                          PixelsOf(*from, sourceX, sourceY, width, height));
    });
}

BOOL CDC::AlphaBlend(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                     int sourceWidth, int sourceHeight, BLENDFUNCTION blend) {
    const QImage* from = SourceOf(source);
    if (from == nullptr) return FALSE;
    return Paint(*this, [&](QPainter& painter) {
        painter.setOpacity(blend.SourceConstantAlpha / 255.0);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        ScaleSmoothly(painter, *from);
        painter.drawImage(ToQRect(x, y, width, height), *from,
                          PixelsOf(*from, sourceX, sourceY, sourceWidth, sourceHeight));
    });
}

BOOL CDC::TransparentBlt(int x, int y, int width, int height, CDC* source, int sourceX, int sourceY,
                         int sourceWidth, int sourceHeight, UINT transparent) {
    const QImage* from = SourceOf(source);
    if (from == nullptr) return FALSE;
    QImage keyed = from->copy(PixelsOf(*from, sourceX, sourceY, sourceWidth, sourceHeight).toRect())
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
    for (int row = 0; row < keyed.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(row));
        for (int column = 0; column < keyed.width(); ++column) {
            if ((line[column] | 0xFF000000u) == key) line[column] = 0;
        }
    }
    return Paint(*this, [&](QPainter& painter) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        ScaleSmoothly(painter, *from);
        painter.drawImage(ToQRect(x, y, width, height), keyed);
    });
}

DWORD CDC::GetPixelArgb(int x, int y) const {
    const QImage* target = m_impl->target;
    if (target == nullptr) return 0;
    const QPoint pixel = PixelsOf(*target, x, y, 1, 1).topLeft().toPoint();
    if (!target->valid(pixel)) return 0;
    return reinterpret_cast<const QRgb*>(target->constScanLine(pixel.y()))[pixel.x()];
}

namespace {

// A window's memory context is made and dropped at every paint. The pixels of
// the last large bitmap dropped on a thread wait there for the next bitmap of
// their size: a fresh buffer that large comes from the system and would be
// faulted in page by page at every paint. On the UI thread they go back to
// the system once painting rests: a window at rest, as the game's frame is
// between resizes, keeps no spare copy of itself.
constexpr qsizetype kKeptFromBytes = 1024 * 1024;
thread_local QImage t_keptPixels;

void ForgetKeptPixels() { t_keptPixels = QImage(); }

// `width` x `height` logical pixels at `ratio` device pixels to each;
// transparent when `clear`, else holding whatever they held before.
QImage NewPixels(int width, int height, qreal ratio, bool clear) {
    const QSize size = framework::DevicePixels(width, height, ratio);
    QImage pixels;
    if (t_keptPixels.size() == size) {
        pixels.swap(t_keptPixels);
    } else {
        pixels = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    pixels.setDevicePixelRatio(ratio);
    if (clear) pixels.fill(Qt::transparent);
    return pixels;
}

void DropPixels(QImage& pixels) {
    if (pixels.sizeInBytes() >= kKeptFromBytes) {
        t_keptPixels.swap(pixels);
        framework::KeepUntilPaintingRests(ForgetKeptPixels);
    }
    pixels = QImage();
}

}  // namespace

CBitmap::CBitmap() : m_impl(std::make_unique<Impl>()) {}
CBitmap::~CBitmap() { DropPixels(m_impl->pixels); }

// As fine as the context it is made for: a window's on a scaled screen holds
// that screen's pixels.
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    Make(dc, width, height, true);
    return TRUE;
}

BOOL CBitmap::CreateBitmapToCover(CDC* dc, int width, int height) {
    Make(dc, width, height, false);
    return TRUE;
}

void CBitmap::Make(CDC* dc, int width, int height, bool clear) {
    DropPixels(m_impl->pixels);
    const QImage* like = SourceOf(dc);
    m_impl->pixels = NewPixels(std::max(width, 1), std::max(height, 1),
                               like != nullptr ? like->devicePixelRatio() : 1.0, clear);
}

void CBitmap::DeleteObject() { DropPixels(m_impl->pixels); }

CFont* CFont::GetStockGuiFont() {
    // The Chinese user interface font of the client, at the size of the
    // platform's 9-point GUI font.
    static CFont font("WenQuanYi Micro Hei", 12);
    return &font;
}

CFont* CDC::SelectObject(CFont* font) {
    CFont* previous = m_pFont;
    m_pFont = font;
    return previous;
}

CFont* CDC::SelectStockObject(int index) {
    return index == DEFAULT_GUI_FONT ? SelectObject(CFont::GetStockGuiFont()) : m_pFont;
}

COLORREF CDC::SetTextColor(COLORREF colour) {
    const COLORREF previous = m_crText;
    m_crText = colour;
    return previous;
}

int CDC::SetBkMode(int mode) {
    const int previous = m_nBkMode;
    m_nBkMode = mode;
    return previous;
}

CSize CDC::GetTextExtent(const std::string& text) const {
    const QFontMetrics metrics(ToQFont(m_pFont));
    return CSize(metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height());
}

int CDC::DrawText(const std::string& text, CRect* rect, UINT format) {
    const QString qtext = QString::fromStdString(text);
    const QRect box = ToQRect(rect->left, rect->top, rect->Width(), rect->Height());
    if ((format & DT_CALCRECT) != 0) {
        const CSize size = GetTextExtent(text);
        rect->right = rect->left + size.cx;
        rect->bottom = rect->top + size.cy;
        return size.cy;
    }
    Paint(*this, [&](QPainter& painter) {
        painter.setFont(ToQFont(m_pFont));
        const QColor colour(GetRValue(m_crText), GetGValue(m_crText), GetBValue(m_crText));
        if (m_nBkMode == OPAQUE) painter.fillRect(box, Qt::white);
        painter.setPen(colour);
        painter.drawText(box, AlignmentOf(format), qtext);
    });
    return GetTextExtent(text).cy;
}
