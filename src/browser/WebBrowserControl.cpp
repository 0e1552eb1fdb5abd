#include "browser/detail/WebBrowserControl.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "browser/CustomControlSite.h"
#include "browser/detail/BrowserPage.h"
#include "framework/windows/host/ControlHost.h"

namespace {

// The engine draws no border of its own, so the host's wish for no 3-D
// border holds in every view.
class BrowserView : public QWebEngineView {
public:
    explicit BrowserView(HWND control)
        : QWebEngineView(framework::ControlWidget(control)),
          m_control(control),
          m_page(new BrowserPage(control, this)) {
        setPage(m_page);
        setGeometry(parentWidget()->rect());
        parentWidget()->installEventFilter(this);
    }

    BrowserPage* Page() const { return m_page; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            m_page->FailurePanel().Fit(CRect(0, 0, width(), height()));
        }
        return QWebEngineView::eventFilter(watched, event);
    }

    // The engine types into a widget of its own, made when a page first
    // renders: its keys go by the pre-translation chain like any window's.
    void childEvent(QChildEvent* event) override {
        if (event->added() && event->child()->isWidgetType()) {
            framework::ForwardKeys(m_control, static_cast<QWidget*>(event->child()));
        }
        QWebEngineView::childEvent(event);
    }

    // A page let go while hidden comes back when it is shown.
    void showEvent(QShowEvent* event) override {
        QWebEngineView::showEvent(event);
        m_page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        IDocHostUIHandler* handler = QueryDocHostUIHandler(GetControlSite(m_control));
        const CPoint point(event->globalPos().x(), event->globalPos().y());
        if (handler != nullptr && handler->ShowContextMenu(point) == S_OK) return;
        QWebEngineView::contextMenuEvent(event);
    }

private:
    HWND m_control;
    BrowserPage* m_page;
};

void ApplyHostInfo(BrowserPage* page, IDocHostUIHandler* handler) {
    DOCHOSTUIINFO info;
    handler->GetHostInfo(&info);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars,
                                   (info.dwFlags & DOCHOSTUIFLAG_SCROLL_NO) == 0);
}

}  // namespace

bool CreateWebBrowserControl(HWND control, COleControlSite* site) {
    auto* view = new BrowserView(control);
    if (IDocHostUIHandler* handler = QueryDocHostUIHandler(site)) {
        ApplyHostInfo(view->Page(), handler);
        view->Page()->InstallExternalBridge();
    }
    view->show();
    return true;
}

BrowserPage* BrowserPageOf(HWND control) {
    QWidget* host = framework::ControlWidget(control);
    if (host == nullptr) return nullptr;
    auto* view = host->findChild<QWebEngineView*>(QString(), Qt::FindDirectChildrenOnly);
    return view != nullptr ? dynamic_cast<BrowserPage*>(view->page()) : nullptr;
}
