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
