#include "browser/BrowserWarmUp.h"

#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

#include "browser/detail/ClientProfile.h"

namespace {

// Long enough for the engine to start and the connection to open; the
// connection itself stays in the profile's pool after the page goes.
constexpr int kWarmUpLife = 10000;

}  // namespace

// The toolkit has no call to open a connection, and the engine here drops a
// page's preconnect hints. A blank document at the origin's address asks its
// host for the site's icon, as the login page itself does once shown: that
// request opens the connection (and, over HTTPS, the TLS session).
void WarmUpBrowserFor(const std::string& address) {
    const QUrl url = QUrl(QString::fromStdString(address))
                         .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    const bool web = url.isValid() && (url.scheme() == "http" || url.scheme() == "https");
    auto* page = new QWebEnginePage(ClientProfile());
    page->setHtml("<!DOCTYPE html>", web ? QUrl(url.toString() + "/") : QUrl());
    // Its renderer ending ends it: it is no page to bring back.
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page, &QObject::deleteLater);
    QTimer::singleShot(kWarmUpLife, page, &QObject::deleteLater);
}
