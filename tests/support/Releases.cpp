/*
 * Builds the texts a release is published with and serves them from a LoopbackServer for client
 * tests: a manifest naming a setup's version, size, SHA-256 and expiry, and a key statement naming
 * update public keys. Signatures are Ed25519 signatures by PEM private keys, and several
 * signatures are simply concatenated. PublishRelease is the usual entry: it answers the version
 * check and the setup download, then, given a key folder laid out as OperatorKeys::WriteTo writes
 * it, adds the statement signed by root-1 and root-2 and the manifest signed by update.pem. A
 * failed signing or key step is recorded as a gtest failure, and the helper still returns what it
 * has.
 */
#include "support/Releases.h"

#include <gtest/gtest.h>

#include <chrono>

#include "Manifest.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace {

// Formats a time_t as signing::ManifestTime formats a system_clock point, so the texts match what
// the signing library itself would write.
std::string TimeText(std::time_t time) {
    return signing::ManifestTime(std::chrono::system_clock::from_time_t(time));
}

}  // namespace

std::string Sha256Hex(const std::string& bytes) { return signing::Sha256Hex(bytes); }

// Written here rather than by signing::ManifestText, which refuses the bad
// versions and empty setups the client's checks are tested with.
std::string ManifestText(const std::string& version, const std::string& setup,
                         std::time_t expires) {
    // Fields go in a fixed order, each ending in a newline; size is the setup's byte count, so a
    // setup of "abc" gives "size 3".
    return "vexlin-update-manifest 1\nversion " + version + "\nsize " +
           std::to_string(setup.size()) + "\nsha256 " + Sha256Hex(setup) + "\nexpires " +
           TimeText(expires) + "\n";
}

std::string KeyStatementText(std::int64_t serial, std::time_t issued, std::time_t expires,
                             const std::vector<std::string>& updateKeys) {
    std::string text = "vexlin-update-keys 1\nserial " + std::to_string(serial) + "\nissued " +
                       TimeText(issued) + "\nexpires " + TimeText(expires) + "\n";
    for (const std::string& key : updateKeys) {
        std::string hex;
        std::string error;
        // The PEM key becomes its hex form; if this fails, the failure is recorded and the line is
        // still appended with whatever hex holds.
        EXPECT_TRUE(signing::PublicKeyHex(key, false, hex, error)) << error;
        text += "key " + hex + "\n";
    }
    return text;
}

std::string SignedBy(const std::string& privatePem, const std::string& bytes) {
    std::string signature;
    std::string error;
    // On failure the gtest failure is recorded and the possibly empty signature is returned
    // anyway.
    EXPECT_TRUE(signing::Sign(privatePem, bytes, signature, error)) << error;
    return signature;
}

std::string SignedByEach(const std::vector<std::string>& privatePems, const std::string& bytes) {
    std::string signatures;
    // No separator is put between signatures, so a reader splits them by length; their order
    // follows privatePems.
    for (const std::string& key : privatePems) signatures += SignedBy(key, bytes);
    return signatures;
}

std::vector<signing::KeyPair> FreshKeyPairs(std::size_t count) {
    // Pairs start default-constructed and are filled in place; a zero count gives an empty vector.
    std::vector<signing::KeyPair> pairs(count);
    for (signing::KeyPair& pair : pairs) {
        std::string error;
        EXPECT_TRUE(signing::GenerateKeyPair(pair, error)) << error;
    }
    return pairs;
}

std::string OperatorKeys::RootsPem() const {
    std::string pem;
    // Concatenated in roots order, so index 0 comes first.
    for (const signing::KeyPair& root : roots) pem += root.publicPem;
    return pem;
}

std::vector<std::string> OperatorKeys::RootsSigning(const std::vector<std::size_t>& which) const {
    std::vector<std::string> pems;
    // at() throws std::out_of_range for an index past the three roots rather than reading past the
    // end.
    for (const std::size_t root : which) pems.push_back(roots.at(root).privatePem);
    return pems;
}

void OperatorKeys::WriteTo(const std::filesystem::path& folder) const {
    // An existing folder is not an error here; a missing parent folder makes this throw.
    std::filesystem::create_directory(folder);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        // Numbering starts at 1, so roots[0] becomes root-1.pem, the file ServeBuildKeyStatement
        // reads first.
        WriteFileBytes(folder / ("root-" + std::to_string(i + 1) + ".pem"), roots[i].privatePem);
    }
    WriteFileBytes(folder / "update.pem", update.privatePem);
    WriteFileBytes(folder / "update.pub", update.publicPem);
}

void ServeSigned(LoopbackServer& server, const std::string& name, const std::string& text,
                 const std::string& signature) {
    // Each handler holds its own copy of the body, so it keeps answering after the caller's
    // strings are gone.
    const auto answer = [](std::string body, const char* type) {
        return [body = std::move(body), type](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, type);
        };
    };
    // With name "keys" this serves /tavro/KobSetup.keys and /tavro/KobSetup.keys.sig.
    server.server().Get("/tavro/KobSetup." + name, answer(text, "text/plain"));
    server.server().Get("/tavro/KobSetup." + name + ".sig",
                        answer(signature, "application/octet-stream"));
}

void ServeBuildKeyStatement(LoopbackServer& server, const std::string& keyFolder) {
    const std::time_t now = std::time(nullptr);
    // 30 * 24 * 60 * 60 is 2592000 seconds, so the statement expires thirty days after it is
    // issued.
    const std::string statement = KeyStatementText(1, now, now + 30 * 24 * 60 * 60,
                                                   {ReadFileBytes(keyFolder + "/update.pub")});
    // Only root-1 and root-2 sign, in that order; root-3 is written but not used here.
    ServeSigned(server, "keys", statement,
                SignedByEach({ReadFileBytes(keyFolder + "/root-1.pem"),
                              ReadFileBytes(keyFolder + "/root-2.pem")},
                             statement));
}

void PublishRelease(LoopbackServer& server, const std::string& version, const std::string& setup,
                    const std::string& keyFolder) {
    // The version check answers with the bare version text and nothing else.
    server.server().Get("/VexlinUpdate.php",
                        [version](const httplib::Request&, httplib::Response& response) {
                            response.set_content(version, "text/plain");
                        });
    server.server().Get("/tavro/KobSetup.exe",
                        [setup](const httplib::Request&, httplib::Response& response) {
                            response.set_content(setup, "application/octet-stream");
                        });
    // A build without roots asks for no more.
    if (keyFolder.empty()) return;
    ServeBuildKeyStatement(server, keyFolder);
    // The manifest expires 3600 seconds, one hour, from now.
    const std::string manifest = ManifestText(version, setup, std::time(nullptr) + 3600);
    ServeSigned(server, "release", manifest,
                SignedBy(ReadFileBytes(keyFolder + "/update.pem"), manifest));
}
