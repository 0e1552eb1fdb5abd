#include "framework/windows/detail/WindowWidget.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "framework/windows/detail/VirtualKeys.h"
#include "framework/windows/detail/WindowHandle.h"
#include "framework/windows/detail/WindowHints.h"
#include "framework/windows/host/ControlHost.h"

namespace {

// Mouse-message key flags: MK_LBUTTON 1, MK_RBUTTON 2, MK_SHIFT 4, MK_CONTROL 8.
WPARAM MouseFlags(const QMouseEvent& event) {
    WPARAM flags = 0;
    if (event.buttons() & Qt::LeftButton) flags |= 0x0001;
    if (event.buttons() & Qt::RightButton) flags |= 0x0002;
    if (event.modifiers() & Qt::ShiftModifier) flags |= 0x0004;
    if (event.modifiers() & Qt::ControlModifier) flags |= 0x0008;
    return flags;
}

// The key message of a toolkit key event, or 0 for a key the client ignores.
UINT KeyMessage(const QKeyEvent& event, UINT plain, UINT withAlt) {
    if (framework::VirtualKeyOf(event) == 0) return 0;
    return (event.modifiers() & Qt::AltModifier) ? withAlt : plain;
}

// Gives a widget's keys to the pre-translation chain of a window first, as
// the message pump does; a consumed key never reaches the widget.
class KeyPreTranslator : public QObject {
public:
    KeyPreTranslator(HWND hWnd, QObject* parent) : QObject(parent), m_hWnd(hWnd) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !framework::IsLiveWindow(m_hWnd)) {
            return QObject::eventFilter(watched, event);
        }
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const UINT message = KeyMessage(key, WM_KEYDOWN, WM_SYSKEYDOWN);
        if (message == 0) return false;
        return framework::PreTranslateInput(m_hWnd, message, framework::VirtualKeyOf(key), 1);
    }

private:
    HWND m_hWnd;
};

class WindowWidget : public QWidget {
public:
    WindowWidget(HWND hWnd, QWidget* parent, Qt::WindowFlags flags)
        : QWidget(parent, flags), m_hWnd(hWnd) {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_NoSystemBackground);
        // Top-level windows may be shaped or translucent; each paints all it shows.
        if (isWindow()) setAttribute(Qt::WA_TranslucentBackground);
    }

    void Detach() { m_hWnd = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override {
        // The window decides for itself whether a close request destroys it.
        event->ignore();
        if (Alive()) m_hWnd->wnd->PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    }

    void paintEvent(QPaintEvent* event) override {
        if (!Alive()) return;
        if (!ShowsOnlyUnderChildren(event->region())) {
            framework::PaintWindow(m_hWnd);
            if (!Alive()) return;
            TellOpacity();
        }
        {
            QPainter painter(this);
            painter.setCompositionMode(isWindow() ? QPainter::CompositionMode_Source
                                                  : QPainter::CompositionMode_SourceOver);
            // A layered window's picture may be finer than the screen.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QPointF(0, 0), m_hWnd->backing);
        }
        framework::PictureServed(m_hWnd);
        framework::WindowDrawn(m_hWnd);
    }

    // A child whose picture hides all that lies under it, or whose hosted
    // control fills it, is opaque to the toolkit, which then repaints it
    // alone, as the platform repaints a child window: a blinking button
    // leaves its window's picture at rest. Told after every full paint, for
    // the paints that follow.
    void TellOpacity() {
        if (isWindow()) return;
        const bool opaque = m_hWnd->site != nullptr || HidesAllUnder(m_hWnd->backing);
        if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque) {
            setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        }
    }

    static bool HidesAllUnder(const QImage& picture) {
        if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied)
            return false;
        for (int y = 0; y < picture.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                if (qAlpha(line[x]) != 255) return false;
            }
        }
        return true;
    }

    // A child that paints over its window's picture has the toolkit paint the
    // window under it first. The window's last picture is still what lies
    // there: only a paint that reaches past its children (the window's own
    // update, an expose, a resize, a child gone) paints the window anew. A
    // blinking button would otherwise repaint the whole game frame at every
    // blink.
    bool ShowsOnlyUnderChildren(const QRegion& region) const {
        if (m_hWnd->backing.deviceIndependentSize().toSize() != size()) return false;
        QRegion children;
        for (const QObject* child : this->children()) {
            const auto* widget = qobject_cast<const QWidget*>(child);
            if (widget != nullptr && !widget->isWindow() && widget->isVisible()) {
                children += widget->geometry();
            }
        }
        return region.subtracted(children).isEmpty();
    }

    // The toolkit makes a new native window when a page's view needs another
    // kind of surface: it gets the window's class again.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WinIdChange && Alive() && m_hWnd->classHint) {
            framework::ApplyWindowClassHint(m_hWnd);
        }
        return QWidget::event(event);
    }

    // A hidden window's picture is painted anew when it shows again: its
    // pixels go back to the system meanwhile.
    void hideEvent(QHideEvent* event) override {
        if (Alive()) m_hWnd->backing = QImage();
        QWidget::hideEvent(event);
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::ActivationChange && Alive() && isWindow()) {
            m_hWnd->wnd->SendMessage(WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
        }
        QWidget::changeEvent(event);
    }

    void resizeEvent(QResizeEvent*) override {
        if (Alive() && m_hWnd->edit != nullptr) m_hWnd->edit->setGeometry(rect());
        SyncGeometryFromToolkit();
    }
    void moveEvent(QMoveEvent*) override { SyncGeometryFromToolkit(); }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) Mouse(*event, WM_LBUTTONDOWN);
        if (event->button() == Qt::RightButton) Mouse(*event, WM_RBUTTONDOWN);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) Mouse(*event, WM_LBUTTONUP);
        if (event->button() == Qt::RightButton) Mouse(*event, WM_RBUTTONUP);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) Mouse(*event, WM_LBUTTONDBLCLK);
    }
    void mouseMoveEvent(QMouseEvent* event) override { Mouse(*event, WM_MOUSEMOVE); }

    // The platform sends one WM_MOUSELEAVE per TrackMouseEvent request.
    void leaveEvent(QEvent*) override {
        if (!Alive() || !m_hWnd->trackingLeave) return;
        m_hWnd->trackingLeave = false;
        framework::DispatchInputMessage(m_hWnd, WM_MOUSELEAVE, 0, 0);
    }

    void keyPressEvent(QKeyEvent* event) override { Key(*event, WM_KEYDOWN, WM_SYSKEYDOWN); }
    void keyReleaseEvent(QKeyEvent* event) override { Key(*event, WM_KEYUP, WM_SYSKEYUP); }

private:
    bool Alive() const { return framework::IsLiveWindow(m_hWnd); }

    // The user or the window manager moved or resized the window; below the
    // window's minimum tracking size, it takes that size back.
    void SyncGeometryFromToolkit() {
        if (!Alive()) return;
        if (isWindow() && TakeMinimumSize()) return;
        const QRect g = geometry();
        const CRect now(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
        const CRect old = m_hWnd->rect;
        if (now == old) return;
        m_hWnd->rect = now;
        if (now.TopLeft() != old.TopLeft()) {
            m_hWnd->wnd->SendMessage(WM_MOVE, 0, MAKELPARAM(now.left, now.top));
        }
        if (now.Size() != old.Size() && Alive()) {
            m_hWnd->wnd->SendMessage(WM_SIZE, m_hWnd->zoomed ? 2 : 0,
                                     MAKELPARAM(now.Width(), now.Height()));
        }
    }

    // Answers whether the window was smaller than its minimum and was resized.
    bool TakeMinimumSize() {
        if (geometry().size() == QSize(m_hWnd->rect.Width(), m_hWnd->rect.Height())) return false;
        MINMAXINFO info;
        m_hWnd->wnd->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        if (!Alive()) return true;
        const QSize minimum(info.ptMinTrackSize.x, info.ptMinTrackSize.y);
        const QSize size = geometry().size();
        if (size.width() >= minimum.width() && size.height() >= minimum.height()) return false;
        resize(size.expandedTo(minimum));
        return true;
    }

    // A top-level window first answers WM_NCHITTEST: HTCAPTION hands the
    // press to the window manager as a move; anything else is a client press.
    void Mouse(const QMouseEvent& event, UINT message) {
        if (!Alive()) return;
        const QPoint global = event.globalPosition().toPoint();
        const LPARAM screen = MAKELPARAM(global.x(), global.y());
        HWND hWnd = m_hWnd;
        const QPoint local = event.position().toPoint();
        const WPARAM flags = MouseFlags(event);
        // The captured window takes every mouse message as a client message.
        if (framework::CaptureWindow() == hWnd) {
            framework::DispatchInputMessage(hWnd, message, flags, MAKELPARAM(local.x(), local.y()));
            return;
        }
        const LRESULT hit = hWnd->wnd->SendMessage(WM_NCHITTEST, 0, screen);
        if (!Alive()) return;
        // Every mouse message sets the cursor for its zone first, the caption
        // too: else a resize cursor stays once the pointer left a border.
        framework::SetCursorTarget(hWnd);
        hWnd->wnd->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(hWnd),
                               MAKELPARAM(static_cast<int>(hit), static_cast<int>(message)));
        if (!Alive()) return;
        if (isWindow() && hit == HTCAPTION) {
            if (message == WM_LBUTTONDOWN && windowHandle() != nullptr) {
                windowHandle()->startSystemMove();
            }
            return;
        }
        framework::DispatchInputMessage(hWnd, message, flags, MAKELPARAM(local.x(), local.y()));
    }

    void Key(const QKeyEvent& event, UINT plain, UINT withAlt) {
        const UINT message = KeyMessage(event, plain, withAlt);
        if (!Alive() || message == 0) return;
        framework::DispatchInputMessage(m_hWnd, message, framework::VirtualKeyOf(event), 1);
    }

    HWND m_hWnd;
};

}  // namespace

namespace framework {

// An "EDIT" window: a text field filling the window.
QWidget* CreateEditWidget(HWND hWnd) {
    auto* widget = new WindowWidget(hWnd, hWnd->parent->widget, Qt::Widget);
    auto* edit = new QLineEdit(widget);
    edit->setFrame(false);
    edit->setGeometry(widget->rect());
    framework::ForwardKeys(hWnd, edit);
    QObject::connect(edit, &QLineEdit::textChanged, [hWnd](const QString& text) {
        if (framework::IsLiveWindow(hWnd)) hWnd->text = text.toStdString();
    });
    hWnd->edit = edit;
    return widget;
}

QWidget* CreateWindowWidget(HWND hWnd) {
    if ((hWnd->style & WS_CHILD) != 0 && hWnd->className == "EDIT") return CreateEditWidget(hWnd);
    if ((hWnd->style & WS_CHILD) != 0) {
        return new WindowWidget(hWnd, hWnd->parent->widget, Qt::Widget);
    }
    // Every window of the client draws its own frame.
    QWidget* owner = hWnd->parent != nullptr ? hWnd->parent->widget : nullptr;
    // An owned window is a tool window to the toolkit: it tells the window
    // manager to keep those above their owner, without a taskbar entry of
    // their own.
    const Qt::WindowFlags type = owner != nullptr ? Qt::Tool : Qt::Window;
    return new WindowWidget(hWnd, owner, type | Qt::FramelessWindowHint);
}

void ForwardKeys(HWND hWnd, QWidget* widget) {
    widget->installEventFilter(new KeyPreTranslator(hWnd, widget));
}

void RetireWindowWidget(QWidget* widget) {
    static_cast<WindowWidget*>(widget)->Detach();
    widget->hide();
    widget->deleteLater();
}

void RetireTimer(std::unique_ptr<QTimer> timer) {
    timer->stop();
    timer.release()->deleteLater();
}

}  // namespace framework
