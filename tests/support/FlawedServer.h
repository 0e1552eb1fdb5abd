#pragma once

#include <atomic>
#include <string>

#include "support/LoopbackServer.h"

// What makes an HTTPS server one the client must refuse.
enum class Flaw {
    UnknownAuthority,  // its certificate comes from an authority nobody trusts
    OtherName,         // its certificate, from the trusted authority, names another host
    Expired,           // its certificate, from the trusted authority, has expired
    RedirectToHttp,    // it redirects every request to the same target over plain HTTP
};

// Each flaw with the error libcurl ends the request with and its words for it,
// which the client logs.
struct FlawCase {
    const char* name;
    Flaw flaw;
    int code;
    const char* reason;
};

inline constexpr FlawCase kFlawCases[] = {
    {"UnknownAuthority", Flaw::UnknownAuthority, 60,
     "SSL certificate problem: unable to get local issuer certificate"},
    {"OtherName", Flaw::OtherName, 60,
     "SSL: no alternative certificate subject name matches target host name '127.0.0.1'"},
    {"Expired", Flaw::Expired, 60, "SSL certificate problem: certificate has expired"},
    {"RedirectToHttp", Flaw::RedirectToHttp, 1,
     "Protocol \"http\" not supported or disabled in libcurl"},
};

// A LoopbackServer over HTTPS with `flaw` (the trusted authority is
// TrustedTestAuthority()); a plain one beside it takes the redirects.
class FlawedServer {
public:
    explicit FlawedServer(Flaw flaw);

    // `target` on the flawed server.
    std::string Url(const std::string& target) const;
    // The origins of the flawed server and of the plain one beside it.
    std::string Origin() const { return m_tls.Url(""); }
    std::string PlainOrigin() const { return m_plain.Url(""); }
    // The requests that reached the plain server the redirects name.
    int PlainRequests() const { return m_plainRequests; }

private:
    const Flaw m_flaw;
    std::atomic<int> m_plainRequests = 0;
    LoopbackServer m_plain;
    LoopbackServer m_tls;
};
