#include "Manifest.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <ctime>

#include "Signing.h"

namespace signing {

namespace {

constexpr std::size_t kMostVersionParts = 4;
// More digits than this would not fit the client's numbers.
constexpr std::size_t kMostDigits = 9;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `count` digits of `text` from `pos` as a number; false if any is none.
bool ReadDigits(std::string_view text, std::size_t pos, std::size_t count, int& number) {
    number = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!IsDigit(text[i])) return false;
        number = number * 10 + (text[i] - '0');
    }
    return true;
}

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
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::floor<std::chrono::seconds>(time));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                       utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::optional<TimePoint> ParseManifestTime(std::string_view text) {
    // Where each field starts and how many digits it has, and the marks between.
    static constexpr std::string_view kShape = "0000-00-00T00:00:00Z";
    if (text.size() != kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] != '0' && text[i] != kShape[i]) return std::nullopt;
    }
    std::tm utc{};
    if (!ReadDigits(text, 0, 4, utc.tm_year) || !ReadDigits(text, 5, 2, utc.tm_mon) ||
        !ReadDigits(text, 8, 2, utc.tm_mday) || !ReadDigits(text, 11, 2, utc.tm_hour) ||
        !ReadDigits(text, 14, 2, utc.tm_min) || !ReadDigits(text, 17, 2, utc.tm_sec)) {
        return std::nullopt;
    }
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    // timegm carries a field out of its range over (31 April is 1 May): a
    // time that reads back otherwise named no real moment.
    const TimePoint time = std::chrono::system_clock::from_time_t(timegm(&utc));
    if (ManifestTime(time) != text) return std::nullopt;
    return time;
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
