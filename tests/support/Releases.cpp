#include "support/Releases.h"

#include <gtest/gtest.h>

#include <chrono>

#include "Manifest.h"
#include "Signing.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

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

void PublishRelease(LoopbackServer& server, const std::string& version, const std::string& setup,
                    const std::string& signingKeyFile) {
    const std::string manifest = ManifestText(version, setup, std::time(nullptr) + 3600);
    const std::string signature = SignedBy(ReadFileBytes(signingKeyFile), manifest);
    const auto answer = [](std::string body, const char* type) {
        return [body = std::move(body), type](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, type);
        };
    };
    server.server().Get("/VexlinUpdate.php", answer(version, "text/plain"));
    server.server().Get("/tavro/KobSetup.exe", answer(setup, "application/octet-stream"));
    server.server().Get("/tavro/KobSetup.manifest", answer(manifest, "text/plain"));
    server.server().Get("/tavro/KobSetup.manifest.sig",
                        answer(signature, "application/octet-stream"));
}
