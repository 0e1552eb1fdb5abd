#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Detached Ed25519 signatures of what the operator publishes: 64 raw bytes,
// at the signed file's address with ".sig" appended to the path.

inline constexpr std::size_t kSignatureBytes = 64;
// An Ed25519 public key as raw bytes.
inline constexpr std::size_t kPublicKeyBytes = 32;

// `url` with ".sig" appended to its path, before any query or fragment.
std::string SignatureUrl(const std::string& url);

// The raw Ed25519 public keys of the PEM public keys (SubjectPublicKeyInfo)
// in `pem`, in order; none when one is of another kind.
std::vector<std::string> Ed25519PublicKeys(const std::string& pem);

// Whether `signature` is the signature of `message` by one of `keys`, raw
// Ed25519 public keys. False with the reason, one line of the log's
// language, in `reason`.
bool VerifySignature(const std::vector<std::string>& keys, const std::string& message,
                     const std::string& signature, std::string& reason);

// Fetches the text at `url` (`what` names it in the log's language, "升级清单")
// into `text` and its signature into `signature`, each of a size no larger
// than `maxBytes`. Read while the operator publishes, the two may be of two
// releases: a pair that `matches` finds does not match is fetched again,
// once, before it counts. False, with a log line naming the reason, when
// either cannot be had.
bool FetchSignedText(
    const std::string& url, const char* what, std::size_t maxBytes,
    const std::function<bool(const std::string& text, const std::string& signature)>& matches,
    std::string& text, std::string& signature);
