#pragma once

#include <ctime>
#include <string>

// A release as the operator publishes it, for the tests' stand-in servers:
// the manifest of a setup program, signed with a private key.

// The manifest text of `setup` as `version`, expiring at `expires`.
std::string ManifestText(const std::string& version, const std::string& setup,
                         std::time_t expires);

// The Ed25519 signature of `bytes` by the PEM private key `privatePem`.
std::string SignedBy(const std::string& privatePem, const std::string& bytes);

// The SHA-256 of `bytes`, 64 lowercase hex digits.
std::string Sha256Hex(const std::string& bytes);

class LoopbackServer;

// Has `server` name `version` at the update check and publish `setup` as that
// release, its manifest good for an hour and signed with the PEM private key
// in the file `signingKeyFile`.
void PublishRelease(LoopbackServer& server, const std::string& version, const std::string& setup,
                    const std::string& signingKeyFile);
