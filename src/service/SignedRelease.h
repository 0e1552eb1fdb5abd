#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "service/UpdateManifest.h"

// A release as the client takes it in a build that carries the operator's
// root keys: the key statement that two roots signed names the update keys,
// and one of those signed the release's manifest.

// Fetches the key statement at `keysUrl`, with its signatures, and takes it
// when it counts (see AcceptKeyStatement) for the roots whose PEM public keys
// `rootKeysPem` holds: its serial no lower than the highest this copy
// recorded in `folder` (the executable's, with its separator) nor than
// `shippedSerial`. Records its serial, then fetches the manifest at
// `releaseUrl` and accepts it (see FetchUpdateManifest) when one of the
// update keys the statement names signed it. None, with a log line naming
// the reason, otherwise. A statement issued after the player's time counts,
// with a log line: the clock is behind.
std::optional<UpdateManifest> FetchSignedRelease(
    const std::string& rootKeysPem, std::int64_t shippedSerial, const std::string& folder,
    const std::string& keysUrl, const std::string& releaseUrl, const std::string& checkedVersion);

// The serial of the key statement the build shipped with, when the roots it
// carries signed it; 0 in a build without roots, and, with a log line, when
// they did not.
std::int64_t ShippedKeySerial();
