#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// What the operator signs for a release: its version, the setup program's
// size and SHA-256, and the time after which the signature no longer counts,
// so that an old release cannot be handed out again for ever. The text is
//   vexlin-update-manifest 1
//   version 1.0.0.7
//   size 52341
//   sha256 <64 lowercase hex digits>
//   expires 2026-12-20T12:00:00Z
// each line ending in "\n", nothing else; its Ed25519 signature (64 raw
// bytes) stands at its address with ".sig" appended to the path.
struct UpdateManifest {
    std::string version;
    std::int64_t size = 0;
    std::string sha256;
    std::time_t expires = 0;
};

// A player's clock may be off by this much either way: a manifest counts
// until that long after its expiry.
inline constexpr std::time_t kManifestClockTolerance = 24 * 60 * 60;

// The largest setup program a manifest may announce.
inline constexpr std::int64_t kMaxSetupSize = std::int64_t{1} << 30;

// The manifest `text` holds; none, with the reason in the log's language,
// when it is not one.
std::optional<UpdateManifest> ParseUpdateManifest(const std::string& text, std::string& reason);

// The manifest the operator signed, with one of `signerKeys` (raw Ed25519
// public keys), for the version the update check returned, when it is newer
// than the client, has not expired at `now` and announces a size the client
// takes; none, with the reason, otherwise. `checkedVersion` is the check's
// reply, which may carry trailing characters.
std::optional<UpdateManifest> AcceptUpdateManifest(const std::vector<std::string>& signerKeys,
                                                   const std::string& text,
                                                   const std::string& signature,
                                                   const std::string& checkedVersion,
                                                   std::time_t now, std::string& reason);

// Fetches the manifest at `url` and its signature and accepts it as above;
// none, with a log line naming the reason, when it cannot be had or is
// refused. A signature that does not match its manifest (the two read while
// the operator published another release) has both fetched once more.
std::optional<UpdateManifest> FetchUpdateManifest(const std::string& url,
                                                  const std::vector<std::string>& signerKeys,
                                                  const std::string& checkedVersion);
