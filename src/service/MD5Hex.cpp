/*
 * Hashes a buffer with MD5 through OpenSSL's EVP interface and writes the digest as lowercase hex,
 * high nibble first.
 */
#include "service/MD5Hex.h"

#include <openssl/evp.h>

char* MD5Hex(char* out, const void* in, std::size_t len) {
    if (out == nullptr || in == nullptr || len == 0) return nullptr;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    if (EVP_Digest(in, len, digest, &digestLen, EVP_md5(), nullptr) != 1) return nullptr;
    static constexpr char kHexDigits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < digestLen; ++i) {
        out[2 * i] = kHexDigits[digest[i] >> 4];
        out[2 * i + 1] = kHexDigits[digest[i] & 0x0F];
    }
    // MD5's 16-byte digest puts the terminator at index 32.
    out[2 * digestLen] = '\0';
    return out;
}
