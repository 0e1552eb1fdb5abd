#include "browser/detail/PageSecurity.h"

#include <QString>

namespace {

bool IsWeb(const QUrl& url) { return url.scheme() == "http" || url.scheme() == "https"; }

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
    if (words.endsWith(u'。')) words.chop(1);
    return words.toStdString();
}

}  // namespace

bool MayHold(const QUrl& url, bool isMainFrame) {
    if (IsWeb(url)) return true;
    const QString scheme = url.scheme();
    return !isMainFrame && (scheme == "about" || scheme == "data" || scheme == "blob");
}

bool LeavesHttps(const QUrl& from, const QUrl& to) {
    return from.scheme() == "https" && to.scheme() == "http";
}

PageFailure CertificateFailure(QWebEngineCertificateError::Type type) {
    return type == QWebEngineCertificateError::CertificateDateInvalid
               ? PageFailure::CertificateOutOfDate
               : PageFailure::UntrustedCertificate;
}

std::string CertificateReason(const QWebEngineCertificateError& error) {
    return CertificateWords(error) + "（错误码 " + std::to_string(static_cast<int>(error.type())) +
           "）";
}
