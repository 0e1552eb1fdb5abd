#include "SignatureCheck.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

#include "util/OpenSslOwners.h"

namespace {

// A read that never waits for a passphrase.
int NoPassphrase(char*, int, int, void*) { return -1; }

OpenSslKey ReadKey(const std::string& pem, bool isPrivate) {
    OpenSslBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    OpenSslKey key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr)
                             : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    return key;
}

std::string KindOf(const OpenSslKey& key) {
    const char* name = key ? EVP_PKEY_get0_type_name(key.get()) : nullptr;
    return name ? name : "";
}

}  // namespace

bool VerifiesWith(const std::string& publicPem, const std::string& message,
                  const std::string& signature) {
    const OpenSslKey key = ReadKey(publicPem, false);
    OpenSslMdContext context(EVP_MD_CTX_new());
    const bool good =
        key && context &&
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                         message.size()) == 1;
    ERR_clear_error();
    return good;
}

std::string PrivateKeyKind(const std::string& pem) { return KindOf(ReadKey(pem, true)); }

std::string PublicKeyKind(const std::string& pem) { return KindOf(ReadKey(pem, false)); }

bool HalvesOfOnePair(const std::string& privatePem, const std::string& publicPem) {
    const OpenSslKey privateKey = ReadKey(privatePem, true);
    const OpenSslKey publicKey = ReadKey(publicPem, false);
    return privateKey && publicKey && EVP_PKEY_eq(privateKey.get(), publicKey.get()) == 1;
}

std::string MakePrivateKeyPem(const std::string& kind, const std::string& passphrase) {
    const OpenSslKey key(kind == "RSA"
                             ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t{2048})
                             : EVP_PKEY_Q_keygen(nullptr, nullptr, kind.c_str()));
    OpenSslBio bio(BIO_new(BIO_s_mem()));
    const EVP_CIPHER* cipher = passphrase.empty() ? nullptr : EVP_aes_256_cbc();
    if (!key || !bio ||
        PEM_write_bio_PKCS8PrivateKey(bio.get(), key.get(), cipher, passphrase.data(),
                                      static_cast<int>(passphrase.size()), nullptr, nullptr) != 1) {
        throw std::runtime_error("cannot make a " + kind + " key");
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string RawKeyHex(const std::string& publicPem) {
    const OpenSslKey key = ReadKey(publicPem, false);
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), raw, &length) != 1) return "";
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) {
        hex += kDigits[raw[i] >> 4];
        hex += kDigits[raw[i] & 15];
    }
    return hex;
}
