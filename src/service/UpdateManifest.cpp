/*
 * Reads and accepts the signed update manifest, five "key value" lines in a fixed order. Values
 * checks the shape of the lines, and ParseUpdateManifest checks the format number and the kind of
 * each value. AcceptUpdateManifest verifies the signature over the raw text first. It then
 * requires the checked version, a version newer than the client, an unexpired date and a size
 * within bounds. FetchUpdateManifest fetches the pair, fetching once more on a signature mismatch,
 * and logs any refusal.
 */
#include "service/UpdateManifest.h"

#include <fmt/printf.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <vector>

#include "service/Signature.h"
#include "util/Log.h"
#include "util/UtcTime.h"
#include "util/Version.h"

namespace {

// A manifest is five short lines.
constexpr std::size_t kMaxManifestBytes = 1024;
// The manifest, in the log's lines.
constexpr char kWhat[] = "升级清单";

// The order counts: the line at each index must begin with the key at that index.
constexpr const char* kKeys[] = {"vexlin-update-manifest", "version", "size", "sha256",
                                 "expires"};

// The values of the manifest's lines, in order, when each line is its key, a
// space and a value of printable ASCII without spaces, and nothing follows
// the last line end.
std::optional<std::vector<std::string>> Values(const std::string& text) {
    std::vector<std::string> values;
    std::size_t start = 0;
    for (const char* key : kKeys) {
        // The line end is looked for first, so a last line without '\n' is refused.
        const std::size_t end = text.find('\n', start);
        const std::string prefix = std::string(key) + " ";
        if (end == std::string::npos || text.compare(start, prefix.size(), prefix) != 0) {
            return std::nullopt;
        }
        std::string value = text.substr(start + prefix.size(), end - start - prefix.size());
        const bool printable = std::all_of(value.begin(), value.end(),
                                           [](char c) { return c > ' ' && c <= '~'; });
        if (value.empty() || !printable) return std::nullopt;
        values.push_back(std::move(value));
        start = end + 1;
    }
    // Anything after the fifth line end, even a blank line, is refused.
    if (start != text.size()) return std::nullopt;
    return values;
}

bool IsDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsLowerHex(const std::string& text, std::size_t length) {
    return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::optional<UpdateManifest> ParseUpdateManifest(const std::string& text, std::string& reason) {
    const auto values = Values(text);
    UpdateManifest manifest;
    // The first value is the format number, and only "1" is taken.
    if (!values || (*values)[0] != "1") {
        reason = "清单格式错误";
        return std::nullopt;
    }
    manifest.version = (*values)[1];
    const std::string& size = (*values)[2];
    const auto [end, error] =
        std::from_chars(size.data(), size.data() + size.size(), manifest.size);
    const std::optional<std::time_t> expires = ParseUtcTimeText((*values)[4]);
    // IsDigits refuses a leading '-' that from_chars would read; an overflowing size such as
    // twenty digits gives an error; the end check needs every character read.
    if (!IsDigits(size) || error != std::errc() || end != size.data() + size.size() ||
        !IsLowerHex((*values)[3], 64) || !expires) {
        reason = "清单格式错误";
        return std::nullopt;
    }
    manifest.sha256 = (*values)[3];
    manifest.expires = *expires;
    return manifest;
}

std::optional<UpdateManifest> AcceptUpdateManifest(const std::vector<std::string>& signerKeys,
                                                   const std::string& text,
                                                   const std::string& signature,
                                                   const std::string& checkedVersion,
                                                   std::time_t now, std::string& reason) {
    // The signature is checked over the exact bytes before anything in them is read.
    if (!VerifySignature(signerKeys, text, signature, reason)) return std::nullopt;
    std::optional<UpdateManifest> manifest = ParseUpdateManifest(text, reason);
    if (!manifest) return std::nullopt;
    // The version must equal the checked one, which is more than being newer.
    if (CompareVersion(checkedVersion.c_str(), manifest->version.c_str()) != 0) {
        reason = fmt::sprintf("清单的版本%s不是检查到的版本%s", manifest->version, checkedVersion);
    } else if (CompareVersion(kClientVersion, manifest->version.c_str()) != 1) {
        reason = fmt::sprintf("清单的版本%s不比当前版本%s新", manifest->version, kClientVersion);
    } else if (now > manifest->expires + kManifestClockTolerance) {
        reason = fmt::sprintf("清单已于%s过期", UtcTimeText(manifest->expires));
    } else if (manifest->size <= 0 || manifest->size > kMaxSetupSize) {
        reason = fmt::sprintf("清单中的大小%d字节不可接受", manifest->size);
    } else {
        return manifest;
    }
    return std::nullopt;
}

std::optional<UpdateManifest> FetchUpdateManifest(const std::string& url,
                                                  const std::vector<std::string>& signerKeys,
                                                  const std::string& checkedVersion) {
    std::string text;
    std::string signature;
    std::string reason;
    // This check only decides the refetch; AcceptUpdateManifest verifies again and resets
    // `reason`.
    const auto matches = [&](const std::string& read, const std::string& readSignature) {
        return VerifySignature(signerKeys, read, readSignature, reason);
    };
    if (!FetchSignedText(url, kWhat, kMaxManifestBytes, matches, text, signature)) {
        return std::nullopt;
    }
    std::optional<UpdateManifest> manifest = AcceptUpdateManifest(
        signerKeys, text, signature, checkedVersion, std::time(nullptr), reason);
    if (!manifest) WriteLog("升级清单校验失败：%s", reason);
    return manifest;
}
