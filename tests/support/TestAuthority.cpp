/*
 * Makes a throwaway certificate authority with OpenSSL for TLS tests. The constructor generates a
 * P-256 key, self-signs a CA certificate valid for a year and writes it as authority.pem in the
 * object's own TempDir. Issue gives each server certificate a fresh key, signs it with the
 * authority's key, and writes a numbered .pem and .key pair beside it. Any failed OpenSSL or file
 * step throws std::runtime_error through Require. TrustedTestAuthority builds one process-wide
 * authority on first use and exports its certificate path in VEXLIN_CA_FILE.
 */
#include "support/TestAuthority.h"

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

constexpr long kSecondsPerDay = 24L * 60 * 60;

// Callers check for null, since EVP_EC_gen returns null when generation fails.
OpenSslKey NewKey() { return OpenSslKey(EVP_EC_gen("P-256")); }

void Require(bool done, const char* what) {
    if (!done) throw std::runtime_error(std::string("test authority: ") + what);
}

void AddExtension(X509* certificate, X509* issuer, int id, const std::string& value) {
    X509V3_CTX context;
    // The issuer is given so that extensions which depend on it can be computed; for the
    // self-signed root, issuer and subject are the same certificate.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value.c_str());
    // -1 appends the extension; X509_add_ext stores a copy, so ours is freed next.
    Require(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "extension");
    X509_EXTENSION_free(extension);
}

// A certificate of `key` named `commonName`, with its serial and validity; not signed yet.
X509* NewCertificate(EVP_PKEY* key, const std::string& commonName, long serial, int fromDays,
                     int untilDays) {
    X509* certificate = X509_new();
    // Version field 2 is X.509 v3, the version that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    // Offsets are relative to now; the default fromDays of -1 puts notBefore 86400 seconds in the
    // past.
    X509_gmtime_adj(X509_getm_notBefore(certificate), fromDays * kSecondsPerDay);
    X509_gmtime_adj(X509_getm_notAfter(certificate), untilDays * kSecondsPerDay);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return certificate;
}

template <typename Write>
void WritePem(const std::string& path, Write write) {
    FILE* file = std::fopen(path.c_str(), "w");
    Require(file != nullptr, "file");
    // The PEM writers return 1 on success; the file is closed before the check so a failed write
    // does not leave it open.
    const bool written = write(file) == 1;
    std::fclose(file);
    Require(written, "PEM");
}

bool IsIpv4(const std::string& host) {
    return host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

TestAuthority::TestAuthority(const std::string& name)
    : m_key(NewKey()), m_certificateFile(m_dir.File("authority.pem")) {
    Require(m_key != nullptr, "key");
    m_certificate.reset(NewCertificate(m_key.get(), name, 1, -1, 365));
    // The issuer name is set to the certificate's own subject, which makes it self-signed.
    X509_set_issuer_name(m_certificate.get(), X509_get_subject_name(m_certificate.get()));
    AddExtension(m_certificate.get(), m_certificate.get(), NID_basic_constraints,
                 "critical,CA:TRUE");
    AddExtension(m_certificate.get(), m_certificate.get(), NID_key_usage,
                 "critical,keyCertSign,cRLSign");
    // Signing comes last because the signature covers the extensions added above.
    Require(X509_sign(m_certificate.get(), m_key.get(), EVP_sha256()) > 0, "sign");
    WritePem(m_certificateFile,
             [&](FILE* file) { return PEM_write_X509(file, m_certificate.get()); });
}

ServerCertificate TestAuthority::Issue(const std::string& host, int fromDays, int untilDays) {
    const OpenSslKey key = NewKey();
    Require(key != nullptr, "key");
    std::unique_ptr<X509, X509Free> certificate(
        NewCertificate(key.get(), host, ++m_issued + 1, fromDays, untilDays));
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(m_certificate.get()));
    AddExtension(certificate.get(), m_certificate.get(), NID_subject_alt_name,
                 (IsIpv4(host) ? "IP:" : "DNS:") + host);
    AddExtension(certificate.get(), m_certificate.get(), NID_ext_key_usage, "serverAuth");
    Require(X509_sign(certificate.get(), m_key.get(), EVP_sha256()) > 0, "sign");
    const std::string stem = m_dir.File("server" + std::to_string(m_issued));
    const ServerCertificate issued{stem + ".pem", stem + ".key"};
    WritePem(issued.certificateFile,
             [&](FILE* file) { return PEM_write_X509(file, certificate.get()); });
    WritePem(issued.keyFile, [&](FILE* file) {
        // The private key is written unencrypted (no cipher), so a server can load it without a
        // passphrase.
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return issued;
}

namespace {

struct TrustedAuthority : TestAuthority {
    TrustedAuthority() : TestAuthority("Vexlin test authority") {
        setenv("VEXLIN_CA_FILE", CertificateFile().c_str(), 1);
    }
};

}  // namespace

TestAuthority& TrustedTestAuthority() {
    // A function-local static is built once, on the first call, and that construction is
    // thread-safe.
    static TrustedAuthority authority;
    return authority;
}
