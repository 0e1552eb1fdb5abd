/*
 * Tracks how often one release's setup has been started, in a four-line file. Started rewrites it
 * before each setup starts, continuing the count only when the record names the same release and
 * is not dated after now. PutOffUntil reads the same record and, from the second try on, puts the
 * release off for a day after the last one.
 */
#include "service/ReleaseTries.h"

#include <charconv>
#include <fstream>

#include "util/Paths.h"
#include "util/Text.h"
#include "util/UtcTime.h"

namespace {

// The record's lines, each "name=value", in this order.
constexpr char kVersion[] = "version=";
constexpr char kSha256[] = "sha256=";
constexpr char kTries[] = "tries=";
constexpr char kLast[] = "last=";

// The value of `line` when it starts with `name`.
std::optional<std::string> ValueOf(const std::string& line, const char* name) {
    // A line that lacks the name yields none, and so fails the whole record.
    if (!line.starts_with(name)) return std::nullopt;
    return line.substr(std::char_traits<char>::length(name));
}

std::optional<int> PositiveNumber(const std::string& text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < 1) return std::nullopt;
    return number;
}

}  // namespace

std::optional<ReleaseTries::Record> ReleaseTries::Read() const {
    std::ifstream file(m_path);
    std::string lines[4];
    // Fewer than four lines means no record; lines after the fourth are ignored.
    for (std::string& line : lines) {
        if (!std::getline(file, line)) return std::nullopt;
    }
    const auto version = ValueOf(lines[0], kVersion);
    const auto sha256 = ValueOf(lines[1], kSha256);
    const auto tries = ValueOf(lines[2], kTries);
    const auto last = ValueOf(lines[3], kLast);
    // An empty version is refused, while sha256 may be empty for builds that check no hash.
    if (!version || version->empty() || !sha256 || !tries || !last) return std::nullopt;
    const std::optional<int> count = PositiveNumber(*tries);
    const std::optional<std::time_t> moment = ParseUtcTimeText(*last);
    if (!count || !moment) return std::nullopt;
    return Record{*version, *sha256, *count, *moment};
}

std::optional<ReleaseTries::Record> ReleaseTries::ReadFor(const std::string& version,
                                                          const std::string& sha256,
                                                          std::time_t now) const {
    std::optional<Record> record = Read();
    // The version is stored escaped, so it is compared escaped. A record dated after `now` counts
    // as none.
    if (!record || record->version != EscapeUrlBytes(version) || record->sha256 != sha256 ||
        record->last > now) {
        return std::nullopt;
    }
    return record;
}

std::optional<std::time_t> ReleaseTries::PutOffUntil(const std::string& version,
                                                     const std::string& sha256,
                                                     std::time_t now) const {
    const std::optional<Record> record = ReadFor(version, sha256, now);
    // A single try leaves the release free, so a cut-off setup gets its second start.
    if (!record || record->tries < kTriesBeforeCoolOff) return std::nullopt;
    const std::time_t until = record->last + kCoolOff;
    // With tries 2 and last T, the release is put off until T+86400. At T+3600 this returns
    // T+86400, and at T+86400 itself it returns none.
    if (until <= now) return std::nullopt;
    return until;
}

bool ReleaseTries::Started(const std::string& version, const std::string& sha256,
                           std::time_t now) const {
    const std::optional<Record> record = ReadFor(version, sha256, now);
    // A record for another release, or none, restarts the count at 1, so a new release begins with
    // its own two tries.
    const int tries = record ? record->tries + 1 : 1;
    // The check's reply may carry line ends: the record keeps it on one line.
    return ReplaceFileWhole(m_path, kVersion + EscapeUrlBytes(version) + "\n" + kSha256 + sha256 +
                                        "\n" + kTries + std::to_string(tries) + "\n" + kLast +
                                        UtcTimeText(now) + "\n");
}
