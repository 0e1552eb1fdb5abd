/*
 * Walks UTF-8 one sequence at a time, each checked by its lead byte and the allowed range of its
 * second byte, so a malformed byte is always consumed alone; the UTF-16 length, truncation and
 * control stripping rest on that. Small formatters for URLs, byte counts and local times shown to
 * the player sit alongside.
 */
#include "util/Text.h"

#include <fmt/format.h>

#include <cctype>
#include <ctime>

namespace {

// The length of the sequence a byte starts and the range its second byte
// must fall in: the ranges leave out overlong forms, surrogates and code
// points past U+10FFFF, which no well-formed sequence holds.
struct LeadByte {
    std::size_t length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

// E2 82 AC: E2 gives length 3 and the second byte 0x82 lies within 0x80 to 0xBF, so the three
// bytes form one sequence. Continuation bytes and invalid leads fall through to length 1.
LeadByte LeadOf(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
    if (byte == 0xE0) return {3, 0xA0, 0xBF};
    if (byte == 0xED) return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
    if (byte == 0xF0) return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
    if (byte == 0xF4) return {4, 0x80, 0x8F};
    return {1, 0x80, 0xBF};
}

// Four-byte sequences are characters outside the basic plane: a surrogate pair.
std::size_t UnitsOf(std::size_t sequenceLength) { return sequenceLength == 4 ? 2 : 1; }

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
    const LeadByte lead = LeadOf(static_cast<unsigned char>(text[pos]));
    // A sequence cut off by the end of the text counts as one malformed byte.
    if (pos + lead.length > text.size()) return 1;
    for (std::size_t i = 1; i < lead.length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        const unsigned char low = i == 1 ? lead.secondLow : 0x80;
        const unsigned char high = i == 1 ? lead.secondHigh : 0xBF;
        if (byte < low || byte > high) return 1;
    }
    return lead.length;
}

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, pos);
        // "a", U+20AC and U+1F600 take 1, 3 and 4 bytes, giving 1 + 1 + 2 = 4 units.
        units += UnitsOf(length);
        pos += length;
    }
    return units;
}

std::string_view TruncateUtf16(std::string_view text, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t length = Utf8SequenceLength(text, pos);
        // Stops before the first sequence that would overflow: with maxUnits 2, "a" then U+1F600
        // gives 1, then 3 > 2, so only "a" is kept.
        if (units + UnitsOf(length) > maxUnits) break;
        units += UnitsOf(length);
        pos += length;
    }
    return text.substr(0, pos);
}

namespace {

// The code point of the well-formed sequence of `length` bytes at `text[pos]`.
char32_t CodePointAt(std::string_view text, std::size_t pos, std::size_t length) {
    // Masks the value bits of the lead byte by sequence length; index 0 is unused.
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = static_cast<unsigned char>(text[pos]) & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) {
        point = (point << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    }
    return point;
}

bool IsControl(char32_t point) {
    const bool bidi = point == 0x061C || point == 0x200E || point == 0x200F ||
                      (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
    // Tab and newline fall below 0x20, so they are removed too.
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || bidi;
}

}  // namespace

std::string WithoutControls(std::string_view text) {
    std::string kept;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, pos);
        // A lone byte of 0x80 or above is no UTF-8 and is dropped; ASCII bytes decode as
        // themselves.
        const bool malformed = length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80;
        if (!malformed && !IsControl(CodePointAt(text, pos, length))) {
            kept += text.substr(pos, length);
        }
        pos += length;
    }
    return kept;
}

std::string EscapeUrlBytes(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A space becomes %20 and a byte 0xE4 becomes %E4, in upper-case hex.
        if (byte <= 0x20 || byte >= 0x7F) {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string UrlScheme(std::string_view url) {
    const std::size_t end = url.find("://");
    // Nothing before "://" names no scheme.
    if (end == std::string_view::npos || end == 0) return {};
    std::string scheme(url.substr(0, end));
    for (char& c : scheme) {
        const auto byte = static_cast<unsigned char>(c);
        // A "://" further on, in a path or query, follows no scheme.
        if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') return {};
        c = static_cast<char>(std::tolower(byte));
    }
    return scheme;
}

std::string ByteCountText(long long bytes) {
    constexpr long long kKiB = 1024;
    constexpr long long kMiB = kKiB * kKiB;
    // Whole KiB, rounded down, below 1 MiB: 1536 gives "1 KB"; from 1 MiB on, one decimal: 1572864
    // gives "1.5 MB". Negative counts take this first branch.
    if (bytes < kKiB) return fmt::format("{} 字节", bytes);
    if (bytes < kMiB) return fmt::format("{} KB", bytes / kKiB);
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / kMiB);
}

std::string LocalTimeText(long long time) {
    const auto moment = static_cast<std::time_t>(time);
    std::tm local{};
    // A time localtime_r cannot convert gives an empty string.
    if (localtime_r(&moment, &local) == nullptr) return {};
    return fmt::format("{}月{}日 {:02}:{:02}", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min);
}
