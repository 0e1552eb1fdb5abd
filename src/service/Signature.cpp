#include "service/Signature.h"

#include <fmt/printf.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "util/OpenSslOwners.h"

namespace {

OpenSslKey ReadPublicKey(const std::string& pem) {
    const OpenSslBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    OpenSslKey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

}  // namespace

std::string SignatureUrl(const std::string& url) {
    const std::size_t pathEnd = url.find_first_of("?#");
    if (pathEnd == std::string::npos) return url + ".sig";
    return url.substr(0, pathEnd) + ".sig" + url.substr(pathEnd);
}

bool VerifySignature(const std::string& publicKeyPem, const std::string& message,
                     const std::string& signature, std::string& reason) {
    if (signature.size() != kSignatureBytes) {
        reason = fmt::sprintf("签名长度为%d字节，应为%d字节", signature.size(), kSignatureBytes);
        return false;
    }
    const auto key = ReadPublicKey(publicKeyPem);
    if (!key) {
        reason = "公钥不可用";
        return false;
    }
    const OpenSslMdContext context(EVP_MD_CTX_new());
    const bool valid =
        context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                         message.size()) == 1;
    if (!valid) reason = "签名与清单不符";
    return valid;
}
