#include "support/Releases.h"

#include <gtest/gtest.h>

#include <chrono>

#include "Manifest.h"
#include "Signing.h"

std::string Sha256Hex(const std::string& bytes) { return signing::Sha256Hex(bytes); }

// Written here rather than by signing::ManifestText, which refuses the bad
// versions and empty setups the client's checks are tested with.
std::string ManifestText(const std::string& version, const std::string& setup,
                         std::time_t expires) {
    return "vexlin-update-manifest 1\nversion " + version + "\nsize " +
           std::to_string(setup.size()) + "\nsha256 " + Sha256Hex(setup) + "\nexpires " +
           signing::ManifestTime(std::chrono::system_clock::from_time_t(expires)) + "\n";
}

std::string SignedBy(const std::string& privatePem, const std::string& bytes) {
    std::string signature;
    std::string error;
    EXPECT_TRUE(signing::Sign(privatePem, bytes, signature, error)) << error;
    return signature;
}
