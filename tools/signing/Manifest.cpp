#include "Manifest.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <ctime>

#include "Signing.h"
#include "util/UtcTime.h"

namespace signing {

namespace {

constexpr std::size_t kMostVersionParts = 4;
// More digits than this would not fit the client's numbers.
constexpr std::size_t kMostDigits = 9;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsReleaseVersion(std::string_view version) {
    if (version.empty() || version[0] < '1' || version[0] > '9') return false;
    std::size_t parts = 0;
    while (true) {
        const std::size_t dot = version.find('.');
        const std::string_view part = version.substr(0, dot);
        if (part.empty() || part.size() > kMostDigits || ++parts > kMostVersionParts) return false;
        for (const char c : part) {
            if (!IsDigit(c)) return false;
        }
        if (dot == std::string_view::npos) return true;
        version.remove_prefix(dot + 1);
    }
}

std::string ManifestTime(TimePoint time) {
    return UtcTimeText(
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time)));
}

std::optional<TimePoint> ParseManifestTime(std::string_view text) {
    const std::optional<std::time_t> time = ParseUtcTimeText(text);
    if (!time) return std::nullopt;
    return std::chrono::system_clock::from_time_t(*time);
}

std::string Sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        // Only a broken OpenSSL fails here: no hash matches this one.
        return {};
    }
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

bool ManifestText(std::string_view version, std::string_view setup, TimePoint expires,
                  std::string& text, std::string& error) {
    if (!IsReleaseVersion(version)) {
        error = "\"" + std::string(version) +
                "\" is not a release version (one to four numbers joined by dots, such as "
                "1.0.0.7)";
        return false;
    }
    if (setup.empty()) {
        error = "the setup program is empty";
        return false;
    }
    const std::string hash = Sha256Hex(setup);
    if (hash.empty()) {
        error = "cannot hash the setup program";
        return false;
    }
    text = fmt::format("vexlin-update-manifest 1\nversion {}\nsize {}\nsha256 {}\nexpires {}\n",
                       version, setup.size(), hash, ManifestTime(expires));
    return true;
}

bool MakeSignedManifest(const std::filesystem::path& keyPath, std::string_view version,
                        std::string_view setup, TimePoint expires, SignedManifest& manifest,
                        std::string& error) {
    SignedManifest made;
    if (!ManifestText(version, setup, expires, made.text, error) ||
        !SignWithKeyFile(keyPath, made.text, made.signature, error)) {
        return false;
    }
    manifest = std::move(made);
    return true;
}

}  // namespace signing
