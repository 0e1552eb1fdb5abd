#include "browser/BrowserWarmUp.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <algorithm>
#include <utility>

#include "browser/detail/ClientProfile.h"

namespace {

// A request that has not ended by then has no connection worth waiting for.
constexpr int kWarmUpLife = 10000;
// The longest the next page waits for the connection, however long the
// request ran: a page on a new connection is never held back by more.
constexpr qint64 kMostWait = 1000;

// Asks for the one address it is given: a redirect, or a navigation of the
// answer's own, would lead it elsewhere, even from HTTPS to plain HTTP,
// where the connection it is for is not.
class WarmUpPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl&, NavigationType type, bool) override {
        return std::exchange(m_first, false) && type == NavigationTypeTyped;
    }

private:
    bool m_first = true;
};

struct WarmUp {
    QPointer<QWebEnginePage> page;
    QElapsedTimer running;
    std::function<void()> then;
    // Counts the calls of WhenBrowserWarm, so that a bound of an earlier one
    // does not call a later `then`.
    unsigned waits = 0;
};

WarmUp& Current() {
    static WarmUp warmUp;
    return warmUp;
}

void Tell() {
    if (auto then = std::exchange(Current().then, nullptr)) then();
}

// The request over, failed or given up: the connection is as free as it gets.
void End(QWebEnginePage* page) {
    if (Current().page == page) {
        Current().page = nullptr;
        Tell();
    }
    page->deleteLater();
}

}  // namespace

// The toolkit has no call to open a connection, and the engine here drops a
// page's preconnect hints. The page is taken to the site's icon, the one
// address a browser asks any site for: the engine sends that request itself,
// without waiting for the page's renderer to start, and a later page of the
// same site in the profile takes the connection once the answer is in. The
// engine's own request for the page's icon would follow on that connection,
// so it is left out.
void WarmUpBrowserFor(const std::string& address) {
    const QUrl url = QUrl(QString::fromStdString(address))
                         .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) return;
    auto* page = new WarmUpPage(ClientProfile());
    page->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [page] { End(page); });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page, [page] { End(page); });
    QTimer::singleShot(kWarmUpLife, page, [page] { End(page); });
    if (Current().page) End(Current().page);
    Current().page = page;
    Current().running.start();
    page->load(QUrl(url.toString() + "/favicon.ico"));
}

bool WhenBrowserWarm(std::function<void()> then) {
    WarmUp& current = Current();
    const unsigned wait = ++current.waits;
    current.then = nullptr;
    if (!then || !current.page) return false;
    current.then = std::move(then);
    const qint64 bound = std::min(current.running.elapsed(), kMostWait);
    QTimer::singleShot(static_cast<int>(bound), current.page, [wait] {
        if (Current().waits == wait) Tell();
    });
    return true;
}
