/*
 * Answers the questions the page guards ask about an address: whether it is web or made by the
 * engine, whether it lies on the operator's sites, whether it leaves HTTPS, and whether two
 * addresses share an origin. It also maps a certificate error to a failure and a log reason. Web
 * socket addresses are judged throughout as the web addresses of their site. Each Refuse function
 * logs through its own set, so each kind of refusal is logged once per origin.
 */
#include "browser/detail/PageSecurity.h"

#include <QString>
#include <set>

#include "service/OperatorSites.h"
#include "util/Log.h"

namespace {

bool IsWeb(const QUrl& url) { return url.scheme() == "http" || url.scheme() == "https"; }

// A web socket's address as the page's of the same site: ws goes with http,
// wss with https.
QUrl AsWebAddress(const QUrl& url) {
    QUrl web = url;
    if (url.scheme() == "ws") web.setScheme("http");
    if (url.scheme() == "wss") web.setScheme("https");
    return web;
}

// The client's words for the failures its own requests know too, the
// engine's for the others.
std::string CertificateWords(const QWebEngineCertificateError& error) {
    switch (error.type()) {
        case QWebEngineCertificateError::CertificateAuthorityInvalid:
            return "证书的颁发机构不受信任";
        case QWebEngineCertificateError::CertificateCommonNameInvalid:
            return "证书上的名称与网址不符";
        case QWebEngineCertificateError::CertificateDateInvalid:
            return "证书已过期或尚未生效";
        default:
            break;
    }
    QString words = error.description();
    // Drops a trailing 。 from the engine's description, so the parenthesized code that
    // CertificateReason appends follows directly.
    if (words.endsWith(u'。')) words.chop(1);
    return words.toStdString();
}

// Logs `line` with `url`'s origin and `asker` unless `logged` holds that
// origin already.
void LogOncePerOrigin(std::set<std::string>& logged, std::string_view line, const QUrl& url,
                      const std::string& asker) {
    const std::string origin = OriginName(url);
    if (logged.insert(origin).second) WriteLog(line, origin, asker);
}

}  // namespace

bool MayHold(const QUrl& url, bool isMainFrame) {
    // Web addresses may load in any frame; about, data and blob addresses only in subframes, never
    // in the main frame.
    return IsWeb(url) || (!isMainFrame && MadeByTheEngine(url));
}

std::string OriginName(const QUrl& url) {
    // An empty address reads as null, and one without a host, such as data or about, reads as its
    // scheme and a colon. Any other reads as scheme, host and any explicit port, with path, query
    // and user info removed; a wss address reads as its https origin.
    if (url.isEmpty()) return "null";
    const QUrl origin = AsWebAddress(url).adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                                   QUrl::RemoveQuery | QUrl::RemoveFragment);
    return url.host().isEmpty() ? url.scheme().toStdString() + ":"
                                : origin.toString(QUrl::FullyEncoded).toStdString();
}

bool LeavesHttps(const QUrl& from, const QUrl& to) {
    // Also catches a ws target, which AsWebAddress turns into http; a wss target passes.
    return from.scheme() == "https" && AsWebAddress(to).scheme() == "http";
}

bool MadeByTheEngine(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == "about" || scheme == "data" || scheme == "blob";
}

bool OnOperatorSite(const QUrl& url) {
    const QUrl web = AsWebAddress(url);
    // Only http and https addresses, after the web-socket mapping, can be on the operator's sites.
    // The full encoded address is what goes to OperatorSites.
    return IsWeb(web) &&
           OperatorSites::Current().AllowsAddress(web.toString(QUrl::FullyEncoded).toStdString());
}

void RefuseSite(const QUrl& url, const std::string& asker) {
    static std::set<std::string> logged;
    LogOncePerOrigin(logged, "页面拒绝访问运营方网站以外的来源：%s（%s）", url, asker);
}

void RefusePlainHttp(const QUrl& url, const std::string& asker) {
    static std::set<std::string> logged;
    LogOncePerOrigin(logged, "页面拒绝在 HTTPS 页面中使用 HTTP 来源：%s（%s）", url, asker);
}

void RefuseCaller(const QUrl& url, const std::string& asker) {
    static std::set<std::string> logged;
    LogOncePerOrigin(logged, "页面不回答其他来源对 window.external 的调用：%s（%s）", url, asker);
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
    // A port left out is compared as its scheme's default, so an https address with no port
    // matches the same host at 443. Schemes compare as written, so ws and http addresses of one
    // host differ.
    const auto defaultPort = [](const QUrl& url) { return url.scheme() == "https" ? 443 : 80; };
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

PageFailure CertificateFailure(QWebEngineCertificateError::Type type) {
    // Only a date problem is told apart; every other certificate error counts as untrusted.
    return type == QWebEngineCertificateError::CertificateDateInvalid
               ? PageFailure::CertificateOutOfDate
               : PageFailure::UntrustedCertificate;
}

std::string CertificateReason(const QWebEngineCertificateError& error) {
    return CertificateWords(error) + "（错误码 " + std::to_string(static_cast<int>(error.type())) +
           "）";
}
