/*
 * Turns away everything a hosted page asks of the machine beyond showing itself: permission
 * prompts, local file access, protocol handler registration, client certificates, site and proxy
 * logins, full screen and, per profile, downloads. RefuseWhatPagesAsk connects one handler per
 * engine signal on a page, and each handler refuses at once and then reports through LogRefusal.
 * LogRefusal keeps one process-wide set, so a given kind of refusal reaches the log only the first
 * time it happens.
 */
#include "browser/detail/PageDoors.h"

#include <QAuthenticator>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <set>

#include "browser/detail/PageSecurity.h"
#include "util/Log.h"

namespace {

// Gives the log a readable label for each feature. A feature without a case gets a label carrying
// its numeric value, so an unnamed feature is still told apart from the others.
std::string PermissionName(QWebEnginePage::Feature feature) {
    switch (feature) {
        case QWebEnginePage::Notifications:
            return "通知";
        case QWebEnginePage::Geolocation:
            return "位置";
        case QWebEnginePage::MediaAudioCapture:
            return "麦克风";
        case QWebEnginePage::MediaVideoCapture:
            return "摄像头";
        case QWebEnginePage::MediaAudioVideoCapture:
            return "麦克风和摄像头";
        case QWebEnginePage::MouseLock:
            return "锁定鼠标指针";
        case QWebEnginePage::DesktopVideoCapture:
            return "共享屏幕";
        case QWebEnginePage::DesktopAudioVideoCapture:
            return "共享屏幕和声音";
    }
    return "权限 " + std::to_string(static_cast<int>(feature));
}

}  // namespace

void LogRefusal(const std::string& kind, const std::string& name, const QUrl& origin) {
    // Keyed by kind alone. The first refusal of a kind names its page and origin; later ones of
    // that kind, from any page or origin, are dropped. Permission and protocol kinds embed the
    // feature or scheme, so each of those is logged once.
    static std::set<std::string> logged;
    if (logged.insert(kind).second) WriteLog("页面拒绝了%s：%s，%s", kind, name, OriginName(origin));
}

void RefuseWhatPagesAsk(QWebEnginePage& page, const std::string& name) {
    // The page is the context object, so each handler is disconnected when the page is destroyed.
    QObject::connect(&page, &QWebEnginePage::featurePermissionRequested, &page,
                     [&page, &name](const QUrl& origin, QWebEnginePage::Feature feature) {
                         page.setFeaturePermission(origin, feature,
                                                   QWebEnginePage::PermissionDeniedByUser);
                         LogRefusal("权限请求（" + PermissionName(feature) + "）", name, origin);
                     });
    // Full screen is refused by the engine itself, at once: a request the
    // client refused in its turn would leave the page's promise waiting for
    // ever (Qt 6.4), so the engine is not asked to hand it over, and the
    // request is not seen here.
    page.settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    QObject::connect(&page, &QWebEnginePage::fileSystemAccessRequested, &page,
                     [&name](QWebEngineFileSystemAccessRequest request) {
                         request.reject();
                         LogRefusal("访问本机文件", name, request.origin());
                     });
    QObject::connect(&page, &QWebEnginePage::registerProtocolHandlerRequested, &page,
                     [&name](QWebEngineRegisterProtocolHandlerRequest request) {
                         request.reject();
                         LogRefusal("网址协议处理程序（" + request.scheme().toStdString() + "）",
                                    name, request.origin());
                     });
    QObject::connect(&page, &QWebEnginePage::selectClientCertificate, &page,
                     [&name](QWebEngineClientCertificateSelection selection) {
                         // Goes on with the handshake without any certificate rather than picking
                         // one. The host stands in for the origin in the log.
                         selection.selectNone();
                         LogRefusal("客户端证书", name, selection.host());
                     });
    // A null authenticator cancels the request.
    QObject::connect(&page, &QWebEnginePage::authenticationRequired, &page,
                     [&name](const QUrl& url, QAuthenticator* authenticator) {
                         *authenticator = QAuthenticator();
                         LogRefusal("网站的登录提示", name, url);
                     });
    // Cancels a proxy's login the same way; the realm is ignored.
    QObject::connect(&page, &QWebEnginePage::proxyAuthenticationRequired, &page,
                     [&name](const QUrl& url, QAuthenticator* authenticator, const QString&) {
                         *authenticator = QAuthenticator();
                         LogRefusal("代理服务器的登录提示", name, url);
                     });
}

void RefuseDownloads(QWebEngineProfile& profile) {
    QObject::connect(&profile, &QWebEngineProfile::downloadRequested, &profile,
                     [](QWebEngineDownloadRequest* download) {
                         download->cancel();
                         // The suggested file name fills the name slot. Path, query and fragment
                         // are cut from the address, so the log shows where downloads come from,
                         // not which file. The kind is fixed, so only the first download of the
                         // process is logged.
                         LogRefusal("下载文件", download->suggestedFileName().toStdString(),
                                    download->url().adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                                             QUrl::RemoveFragment));
                     });
}
