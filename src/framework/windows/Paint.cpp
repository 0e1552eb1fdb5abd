#include <QBitmap>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <set>

#include "framework/drawing/detail/PaintingRest.h"
#include "framework/drawing/detail/Surface.h"
#include "framework/windows/Paint.h"
#include "framework/windows/detail/WindowHandle.h"

namespace {

// Pixels of the key colour become fully transparent.
void ClearKeyColour(QImage& image, COLORREF key) {
    const QRgb keyPixel = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == keyPixel) line[x] = 0;
        }
    }
}

// Without a compositor a translucent window shows black where it is
// transparent: a mask cuts those pixels out, and keeps the children. The mask
// is in the window's logical pixels, however many the picture holds.
void ApplyShape(HWND hWnd, const QImage& shape) {
    QRegion region(QBitmap::fromImage(shape.createAlphaMask()));
    if (const qreal ratio = shape.devicePixelRatio(); ratio != 1.0) {
        region = QTransform::fromScale(1 / ratio, 1 / ratio).map(region);
    }
    for (QObject* child : hWnd->widget->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isWindow()) {
            region += widget->geometry();
        }
    }
    hWnd->widget->setMask(region);
}

// Windows holding a picture of themselves; a window destroyed leaves.
std::set<HWND>& Holding() {
    static std::set<HWND> windows;
    static const bool followsDestruction =
        (framework::OnWindowDestroyed([](HWND hWnd) { windows.erase(hWnd); }), true);
    (void)followsDestruction;
    return windows;
}

// A window's picture serves the paints of its children and its next paints
// while painting goes on; at rest, every picture goes back to the system and
// a window's next paint makes one.
void ForgetPictures() {
    for (HWND hWnd : Holding()) hWnd->backing = QImage();
    Holding().clear();
}

}  // namespace

namespace framework {

// The screen's own pixels: on a scaled screen a window draws its text and
// pictures at the screen's resolution, and the toolkit copies them as they are.
QImage& BackingImage(HWND hWnd) {
    const qreal ratio = hWnd->widget != nullptr ? hWnd->widget->devicePixelRatioF() : 1.0;
    const QSize size =
        DevicePixels(std::max(hWnd->rect.Width(), 1), std::max(hWnd->rect.Height(), 1), ratio);
    if (hWnd->backing.size() != size || hWnd->backing.devicePixelRatio() != ratio) {
        hWnd->backing = QImage(size, QImage::Format_ARGB32_Premultiplied);
        hWnd->backing.setDevicePixelRatio(ratio);
        hWnd->backing.fill(Qt::transparent);
        PictureServed(hWnd);
    }
    return hWnd->backing;
}

void PictureServed(HWND hWnd) {
    Holding().insert(hWnd);
    KeepUntilPaintingRests(ForgetPictures);
}

void PaintWindow(HWND hWnd) {
    // A layered window shows its picture as it was given, at the picture's
    // own scale.
    if (!hWnd->layeredImage.isNull()) {
        hWnd->backing = hWnd->layeredImage;
        return;
    }
    QImage& backing = BackingImage(hWnd);
    CClientDC dc(hWnd->wnd);
    hWnd->wnd->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc));
    if (IsLiveWindow(hWnd)) hWnd->wnd->SendMessage(WM_PAINT);
    if (IsLiveWindow(hWnd) && hWnd->colourKeyed) {
        ClearKeyColour(backing, hWnd->colourKey);
        ApplyShape(hWnd, backing);
    }
}

}  // namespace framework

CClientDC::CClientDC(CWnd* wnd) {
    if (wnd != nullptr && wnd->m_hWnd != nullptr) {
        m_impl->target = &framework::BackingImage(wnd->m_hWnd);
    }
}

// A hosted control (the browser) fills its window, which the toolkit draws
// over its parent: what a paint would draw under it never shows, and the
// paint leaves it out, as a window that clips its children does.
CPaintDC::CPaintDC(CWnd* wnd) : CClientDC(wnd) {
    if (m_impl->target == nullptr) return;
    QWidget* widget = wnd->m_hWnd->widget;
    QRegion region(widget->rect());
    bool leftOut = false;
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        const HWND hWnd = child != nullptr ? framework::WindowOfWidget(child) : nullptr;
        if (hWnd != nullptr && hWnd->site != nullptr && (hWnd->style & WS_VISIBLE) != 0) {
            region -= child->geometry();
            leftOut = true;
        }
    }
    if (leftOut) m_impl->clip = region;
}

BOOL UpdateLayeredWindow(CWnd* wnd, CImage* picture) {
    if (wnd == nullptr || picture == nullptr || picture->IsNull() || wnd->m_hWnd == nullptr) {
        return FALSE;
    }
    HWND hWnd = wnd->m_hWnd;
    CDC* source = picture->GetDC();
    hWnd->layeredImage = source->impl().target->copy();
    picture->ReleaseDC();
    const QSize size = hWnd->layeredImage.deviceIndependentSize().toSize();
    wnd->SetWindowPos(nullptr, 0, 0, size.width(), size.height(), SWP_NOMOVE | SWP_NOZORDER);
    ApplyShape(hWnd, hWnd->layeredImage);
    hWnd->widget->update();
    return TRUE;
}

BOOL SetLayeredWindowAttributes(CWnd* wnd, COLORREF key, BYTE, DWORD flags) {
    if (wnd == nullptr || wnd->m_hWnd == nullptr) return FALSE;
    wnd->m_hWnd->colourKeyed = (flags & LWA_COLORKEY) != 0;
    wnd->m_hWnd->colourKey = key;
    wnd->m_hWnd->widget->update();
    return TRUE;
}
