#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Manifest.h"

// The key statement: the operator's root keys' word on which update keys sign
// releases now, and until when. A client carries the three roots' public
// halves and takes a statement that two of them signed. ASCII, these lines
// and nothing else, each ending in a line feed:
//
//   vexlin-update-keys 1
//   serial 2
//   issued 2026-12-20T12:00:00Z
//   expires 2027-06-20T12:00:00Z
//   key <64 lower-case hex digits: an update key's raw Ed25519 public key>
//
// one "key" line for each update key, one to kMostStatementKeys of them. Its
// signature file holds the signature (kSignatureSize bytes) of each root that
// signed it, one after another.
namespace signing {

// How many roots a client carries, and how many of them must sign.
inline constexpr std::size_t kRootKeys = 3;
inline constexpr std::size_t kRootsThatSign = 2;
inline constexpr std::size_t kMostStatementKeys = 8;
// The longest a statement may be good for, in months.
inline constexpr int kMostStatementMonths = 12;

// The names of the roots' files that WriteRootKeys makes: root-1.pem to
// root-3.pem, private; "roots.pem", their public halves, which the client is
// built with.
std::string RootKeyFileName(std::size_t index);
inline constexpr char kRootSetFileName[] = "roots.pem";

// Three fresh root key pairs in the folder `folder` (made 0700 if missing),
// under the names above; a file already there is refused, and nothing written.
bool WriteRootKeys(const std::filesystem::path& folder, std::string& error);

// `months` (0 or more) calendar months after `time`; the last day of a
// shorter month for a day it lacks.
TimePoint MonthsAfter(TimePoint time, int months);

// A statement's text and the roots' signatures of it.
struct SignedStatement {
    std::string text;
    std::string signatures;
};

// The statement's text naming `keyHexes` (as PublicKeyHexOfFile gives them);
// false with the reason for a serial below 1, an expiry not after the issue,
// or no, too many or repeated keys.
bool KeyStatementText(std::uint64_t serial, TimePoint issued, TimePoint expires,
                      const std::vector<std::string>& keyHexes, std::string& text,
                      std::string& error);

// KeyStatementText signed with the PEM private keys in the files
// `rootPaths`: kRootsThatSign to kRootKeys of them, each another key.
bool MakeKeyStatement(const std::vector<std::filesystem::path>& rootPaths, std::uint64_t serial,
                      TimePoint issued, TimePoint expires, const std::vector<std::string>& keyHexes,
                      SignedStatement& statement, std::string& error);

}  // namespace signing
