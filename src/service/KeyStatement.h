#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// The operator's root keys say, in a key statement, which update keys sign
// releases now and until when; a new statement, with a higher serial,
// replaces or revokes them, and the client takes a release only under the
// newest statement in force. The text is ASCII, these lines and nothing else,
// each ending in "\n":
//   vexlin-update-keys 1
//   serial 2
//   issued 2026-12-20T12:00:00Z
//   expires 2027-06-20T12:00:00Z
//   key <64 lowercase hex digits: an update key's raw Ed25519 public key>
// one "key" line for each update key, one to kMostUpdateKeys of them. Its
// signatures stand at its address with ".sig" appended to the path: the
// Ed25519 signature (64 bytes) of each root that signed it, one after the
// other.
//
// The client carries three roots, and a statement counts when two of them
// signed it: a thief needs two keys the operator keeps apart, and the loss
// of one still leaves two to sign with.
struct KeyStatement {
    std::int64_t serial = 0;
    std::time_t issued = 0;
    std::time_t expires = 0;
    // Raw Ed25519 public keys.
    std::vector<std::string> keys;
};

inline constexpr std::size_t kRootKeyCount = 3;
inline constexpr std::size_t kRootsThatMustSign = 2;
inline constexpr std::size_t kMostUpdateKeys = 8;

// The statement `text` holds; none, with the reason in the log's language,
// when it is not one.
std::optional<KeyStatement> ParseKeyStatement(const std::string& text, std::string& reason);

// Whether kRootsThatMustSign of `roots` (raw Ed25519 public keys) signed
// `text`, `signatures` holding one signature after the other; false with the
// reason else.
bool SignedByRoots(const std::vector<std::string>& roots, const std::string& text,
                   const std::string& signatures, std::string& reason);

// The statement `text`, when the roots signed it, its serial is no lower than
// `lowestSerial` (the highest the client has seen, or the one it shipped
// with) and it has not expired at `now`, allowing for a clock that is off by
// as much as a manifest's may be; none, with the reason, otherwise. A
// statement issued after `now` is not refused: see IssuedAfter.
std::optional<KeyStatement> AcceptKeyStatement(const std::vector<std::string>& roots,
                                               const std::string& text,
                                               const std::string& signatures,
                                               std::int64_t lowestSerial, std::time_t now,
                                               std::string& reason);

// Whether `statement` was issued after `now` by more than the clock's error:
// the player's clock is behind. Its expiry then is further still, and the
// serial tells it from an older one, so it counts all the same.
bool IssuedAfter(const KeyStatement& statement, std::time_t now);
