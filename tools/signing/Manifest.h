#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The update manifest the operator publishes beside each release's setup
// program: five ASCII lines naming the release's version, the setup's size
// and SHA-256, and when the manifest expires, signed as a whole with the
// update key. One signed manifest serves every download of the release.
//
//   vexlin-update-manifest 1
//   version 1.0.0.7
//   size 52341
//   sha256 <64 lower-case hex digits>
//   expires 2026-12-20T12:00:00Z
namespace signing {

using TimePoint = std::chrono::system_clock::time_point;

// The names a release's pieces are published under: the client's addresses
// on the resource host. The release's manifest, signed with an update key;
// the key statement that names that key; and the same manifest signed with
// the one key that clients built before the statements carry.
inline constexpr char kReleaseFileName[] = "KobSetup.release";
inline constexpr char kStatementFileName[] = "KobSetup.keys";
inline constexpr char kOldManifestFileName[] = "KobSetup.manifest";

// The manifest's text and its Ed25519 signature (kSignatureSize raw bytes).
struct SignedManifest {
    std::string text;
    std::string signature;
};

// True for a version the client can compare: one to four whole numbers
// joined by dots, the first beginning with a digit from 1 to 9 ("1.0.0.7").
bool IsReleaseVersion(std::string_view version);

// `time` in UTC to the second as the manifest writes it: "2026-12-20T12:00:00Z".
std::string ManifestTime(TimePoint time);
// The time a text in exactly that form names; nothing for any other text or
// for a date that does not exist.
std::optional<TimePoint> ParseManifestTime(std::string_view text);

// The lower-case hex SHA-256 of `bytes`.
std::string Sha256Hex(std::string_view bytes);

// The manifest's text for the setup program `setup` (its bytes) of release
// `version`, expiring at `expires`; false with the reason in `error` for a
// version IsReleaseVersion refuses or an empty setup.
bool ManifestText(std::string_view version, std::string_view setup, TimePoint expires,
                  std::string& text, std::string& error);

// ManifestText signed with the PEM private key in the file `keyPath`.
bool MakeSignedManifest(const std::filesystem::path& keyPath, std::string_view version,
                        std::string_view setup, TimePoint expires, SignedManifest& manifest,
                        std::string& error);

}  // namespace signing
