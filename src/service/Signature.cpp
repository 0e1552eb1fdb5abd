/*
 * Turns the operator's PEM root keys into raw Ed25519 keys, checks a detached signature against
 * any key of a list, and fetches a text together with its signature. FetchSignedText fetches the
 * pair through FetchPair and, when the caller's `matches` refuses it, fetches it once more. The
 * second pair is returned whatever it holds, so each caller verifies what it gets again.
 * Ed25519PublicKeys empties OpenSSL's error queue before it returns.
 */
#include "service/Signature.h"

#include <fmt/printf.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>

#include "service/UrlFetch.h"
#include "util/Log.h"
#include "util/OpenSslOwners.h"

namespace {

const unsigned char* Bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Builds the key from the raw bytes on each call, so a key of the wrong length fails to build and
// gives false; Ed25519 takes no digest, hence the null digest and the one-shot EVP_DigestVerify.
bool VerifiesWith(const std::string& key, const std::string& message,
                  const std::string& signature) {
    const OpenSslKey publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(key), key.size()));
    const OpenSslMdContext context(EVP_MD_CTX_new());
    return publicKey && context &&
           EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) == 1 &&
           EVP_DigestVerify(context.get(), Bytes(signature), signature.size(), Bytes(message),
                            message.size()) == 1;
}

}  // namespace

std::string SignatureUrl(const std::string& url) {
    // The suffix goes before any query or fragment: "a/m.txt?v=2" gives "a/m.txt.sig?v=2".
    const std::size_t pathEnd = url.find_first_of("?#");
    if (pathEnd == std::string::npos) return url + ".sig";
    return url.substr(0, pathEnd) + ".sig" + url.substr(pathEnd);
}

std::vector<std::string> Ed25519PublicKeys(const std::string& pem) {
    // BIO_new_mem_buf takes an int length, so a longer text gives no keys.
    if (pem.size() > INT_MAX) return {};
    const OpenSslBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    std::vector<std::string> keys;
    while (bio) {
        const OpenSslKey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
        // The end of the text, or a block that cannot be read, ends the loop and keeps the keys
        // read before it.
        if (!key) break;
        std::string raw(kPublicKeyBytes, '\0');
        std::size_t length = raw.size();
        if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519 ||
            EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                        &length) != 1) {
            // One key of another kind drops all of them, so a caller that counts keys refuses the
            // whole set.
            keys.clear();
            break;
        }
        keys.push_back(std::move(raw));
    }
    // The end of the text is a failed read too: nothing of it may stay
    // queued for the next OpenSSL caller (a TLS connection) to find.
    ERR_clear_error();
    return keys;
}

bool VerifySignature(const std::vector<std::string>& keys, const std::string& message,
                     const std::string& signature, std::string& reason) {
    if (signature.size() != kSignatureBytes) {
        reason = fmt::sprintf("签名长度为%d字节，应为%d字节", signature.size(), kSignatureBytes);
        return false;
    }
    for (const std::string& key : keys) {
        if (VerifiesWith(key, message, signature)) return true;
    }
    // An empty key list gets its own reason, apart from a signature that matches none of the keys.
    reason = keys.empty() ? "公钥不可用" : "签名与清单不符";
    return false;
}

namespace {

// FetchSignedText's one fetch of the pair.
bool FetchPair(const std::string& url, const char* what, std::size_t maxBytes, std::string& text,
               std::string& signature) {
    std::string reason;
    if (!FetchBody(url, maxBytes, text, reason)) {
        WriteLog("%s不可用：%s", what, reason);
        return false;
    }
    // The signature is fetched only after the text has come; when it fails, `text` still holds the
    // body.
    if (!FetchBody(SignatureUrl(url), maxBytes, signature, reason)) {
        WriteLog("%s的签名不可用：%s", what, reason);
        return false;
    }
    return true;
}

}  // namespace

bool FetchSignedText(
    const std::string& url, const char* what, std::size_t maxBytes,
    const std::function<bool(const std::string& text, const std::string& signature)>& matches,
    std::string& text, std::string& signature) {
    // The second pair overwrites the first, and only its fetch decides the result here; `matches`
    // is not asked of it.
    return FetchPair(url, what, maxBytes, text, signature) &&
           (matches(text, signature) || FetchPair(url, what, maxBytes, text, signature));
}
