#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>

#include "support/TempDir.h"
#include "util/OpenSslOwners.h"

// A server's certificate and key, as PEM files.
struct ServerCertificate {
    std::string certificateFile;
    std::string keyFile;
};

// A certificate authority made for a test (an EC key, a self-signed
// certificate), which issues server certificates; its files live in a folder
// of its own for the life of the object.
class TestAuthority {
public:
    explicit TestAuthority(const std::string& name);

    // The authority's certificate, to trust it.
    const std::string& CertificateFile() const { return m_certificateFile; }

    // A certificate for `host` (an IPv4 address or a DNS name, as its only
    // subject alternative name), valid from `fromDays` to `untilDays` days
    // from now (negative: in the past), with a key of its own.
    ServerCertificate Issue(const std::string& host, int fromDays = -1, int untilDays = 30);

private:
    struct X509Free {
        void operator()(X509* certificate) const { X509_free(certificate); }
    };

    TempDir m_dir;
    OpenSslKey m_key;
    std::unique_ptr<X509, X509Free> m_certificate;
    std::string m_certificateFile;
    int m_issued = 0;
};

// The authority the tests' client trusts: made on the first call, which names
// it in VEXLIN_CA_FILE, so that call comes before libcurl starts (see
// InitCurl), from a static initializer of the test program.
TestAuthority& TrustedTestAuthority();
