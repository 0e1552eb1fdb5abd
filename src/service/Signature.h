#pragma once

#include <cstddef>
#include <string>

// Detached Ed25519 signatures of what the operator publishes: 64 raw bytes,
// at the signed file's address with ".sig" appended to the path.

inline constexpr std::size_t kSignatureBytes = 64;

// `url` with ".sig" appended to its path, before any query or fragment.
std::string SignatureUrl(const std::string& url);

// Whether `signature` is the signature of `message` by the key whose public
// half is the PEM text `publicKeyPem`. False with the reason, one line of the
// log's language, in `reason`.
bool VerifySignature(const std::string& publicKeyPem, const std::string& message,
                     const std::string& signature, std::string& reason);
