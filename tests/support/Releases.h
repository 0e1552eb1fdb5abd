#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Signing.h"

// A release as the operator publishes it, for the tests' stand-in servers:
// the manifest of a setup program signed with an update key, and the key
// statement that the roots sign to name that key.

// The manifest text of `setup` as `version`, expiring at `expires`.
std::string ManifestText(const std::string& version, const std::string& setup,
                         std::time_t expires);

// A key statement's text of `serial`, issued and expiring at those times,
// naming the PEM public keys `updateKeys`. Written here rather than by
// signing::KeyStatementText, which refuses the bad statements the client's
// checks are tested with.
std::string KeyStatementText(std::int64_t serial, std::time_t issued, std::time_t expires,
                             const std::vector<std::string>& updateKeys);

// The Ed25519 signature of `bytes` by the PEM private key `privatePem`.
std::string SignedBy(const std::string& privatePem, const std::string& bytes);

// The signatures of `bytes` by each of `privatePems`, one after the other,
// as the roots sign a key statement.
std::string SignedByEach(const std::vector<std::string>& privatePems, const std::string& bytes);

// The SHA-256 of `bytes`, 64 lowercase hex digits.
std::string Sha256Hex(const std::string& bytes);

// Fresh key pairs.
std::vector<signing::KeyPair> FreshKeyPairs(std::size_t count);

// An operator's keys: three roots and an update key, fresh, and what a
// client carries of them.
struct OperatorKeys {
    std::vector<signing::KeyPair> roots = FreshKeyPairs(3);
    signing::KeyPair update = FreshKeyPairs(1)[0];

    // The roots' PEM public keys, one after the other, as a build carries them.
    std::string RootsPem() const;
    // The private halves of the roots numbered `which` (0 to 2).
    std::vector<std::string> RootsSigning(const std::vector<std::size_t>& which) const;
    // Writes them into the new folder `folder` as a build keeps its own:
    // root-1.pem to root-3.pem, update.pem and update.pub.
    void WriteTo(const std::filesystem::path& folder) const;
};

class LoopbackServer;

// Has `server` answer /tavro/KobSetup.`name` with `text` and
// /tavro/KobSetup.`name`.sig with `signature`.
void ServeSigned(LoopbackServer& server, const std::string& name, const std::string& text,
                 const std::string& signature);

// Has `server` answer /tavro/KobSetup.keys with the statement the keys in the
// folder `keyFolder` give, as a build makes them (root-1.pem, root-2.pem,
// update.pub): serial 1, signed now by the first two roots, naming the update
// key for a month.
void ServeBuildKeyStatement(LoopbackServer& server, const std::string& keyFolder);

// Has `server` name `version` at the update check and publish `setup` as that
// release with the keys in `keyFolder`: the statement above, and the
// manifest, good for an hour and signed with the update key (update.pem). An
// empty `keyFolder`: the check and the setup alone, for a build without roots.
void PublishRelease(LoopbackServer& server, const std::string& version, const std::string& setup,
                    const std::string& keyFolder);
