/*
 * Builds an HTTPS test server with the certificate each Flaw needs, plus a plain HTTP server
 * beside it whose request count shows whether a redirect was followed.
 */
#include "support/FlawedServer.h"

namespace {

ServerCertificate CertificateWith(Flaw flaw) {
    switch (flaw) {
        case Flaw::UnknownAuthority: {
            // Static, so the untrusted authority is made once and shared by every server with this
            // flaw.
            static TestAuthority unknown("Unknown authority");
            return unknown.Issue("127.0.0.1");
        }
        case Flaw::OtherName:
            return TrustedTestAuthority().Issue("other.example");
        case Flaw::Expired:
            return TrustedTestAuthority().Issue("127.0.0.1", -30, -1);
        case Flaw::RedirectToHttp:
            // The redirect flaw needs a valid certificate, so it takes the trusted one for
            // 127.0.0.1.
            break;
    }
    return TrustedTestAuthority().Issue("127.0.0.1");
}

}  // namespace

FlawedServer::FlawedServer(Flaw flaw) : m_flaw(flaw), m_tls(CertificateWith(flaw)) {
    // Counts each request the plain server handles; the counter is atomic because the logger may
    // run on a server thread.
    m_plain.server().set_logger(
        [this](const httplib::Request&, const httplib::Response&) { ++m_plainRequests; });
}

std::string FlawedServer::Url(const std::string& target) const {
    if (m_flaw != Flaw::RedirectToHttp) return m_tls.Url(target);
    // The plain URL is passed, query-encoded, to the TLS server's redirect route.
    return m_tls.Url("/redirect?to=" + httplib::detail::encode_query_param(m_plain.Url(target)));
}
