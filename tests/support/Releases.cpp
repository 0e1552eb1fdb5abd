#include "support/Releases.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "Signing.h"

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

std::string ManifestText(const std::string& version, const std::string& setup,
                         std::time_t expires) {
    std::tm fields{};
    gmtime_r(&expires, &fields);
    char time[32];
    std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return "vexlin-update-manifest 1\nversion " + version + "\nsize " +
           std::to_string(setup.size()) + "\nsha256 " + Sha256Hex(setup) + "\nexpires " + time +
           "\n";
}

std::string SignedBy(const std::string& privatePem, const std::string& bytes) {
    std::string signature;
    std::string error;
    EXPECT_TRUE(signing::Sign(privatePem, bytes, signature, error)) << error;
    return signature;
}
