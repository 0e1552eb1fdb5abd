/*
 * Parses and accepts key statements. AcceptKeyStatement first has SignedByRoots count distinct
 * roots with a valid signature. Only then does ParseKeyStatement read the four header lines in
 * fixed order, followed by one or more key lines. Last come the serial floor and the expiry test
 * with clock tolerance. Every failure leaves a reason for the log, while a future issue time is
 * left for IssuedAfter to judge.
 */
#include "service/KeyStatement.h"

#include <fmt/printf.h>

#include <algorithm>
#include <charconv>
#include <set>

#include "service/Signature.h"
#include "service/UpdateManifest.h"
#include "util/UtcTime.h"

namespace {

constexpr char kFormatError[] = "声明格式错误";
// The most digits of a serial: it fits the client's numbers.
constexpr std::size_t kMostSerialDigits = 15;

// The value of the line at `start` of `text` when it is `key`, a space and a
// value of printable ASCII without spaces, ending in "\n"; `start` moves
// past the line.
std::optional<std::string> LineValue(const std::string& text, std::size_t& start,
                                     const std::string& key) {
    // A line without a closing "\n" never matches, and on any failure `start` stays put, so every
    // later lookup fails as well.
    const std::size_t end = text.find('\n', start);
    const std::string prefix = key + " ";
    if (end == std::string::npos || text.compare(start, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    std::string value = text.substr(start + prefix.size(), end - start - prefix.size());
    const bool printable =
        std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c <= '~'; });
    if (value.empty() || !printable) return std::nullopt;
    start = end + 1;
    return value;
}

std::optional<std::int64_t> Serial(const std::string& text) {
    std::int64_t serial = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), serial);
    // The value is non-empty here, because LineValue refuses empty values. A leading "0" or "-" is
    // refused, and 15 digits allow at most 999999999999999.
    if (text.size() > kMostSerialDigits || text[0] < '1' || text[0] > '9' || error != std::errc() ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return serial;
}

// The raw key of 64 lowercase hex digits.
std::optional<std::string> KeyFromHex(const std::string& hex) {
    // Uppercase hex digits are refused.
    if (hex.size() != kPublicKeyBytes * 2 ||
        hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return std::nullopt;
    }
    std::string key;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        // Each pair of digits gives one byte from 0 to 255, so "ff" becomes byte 255.
        key += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return key;
}

}  // namespace

std::optional<KeyStatement> ParseKeyStatement(const std::string& text, std::string& reason) {
    // Set before any check, so every format failure returns with this one reason, and it is
    // cleared only on success.
    reason = kFormatError;
    std::size_t start = 0;
    const auto format = LineValue(text, start, "vexlin-update-keys");
    const auto serial = LineValue(text, start, "serial");
    const auto issued = LineValue(text, start, "issued");
    const auto expires = LineValue(text, start, "expires");
    // A missing header line yields nullopt, which also differs from "1".
    if (format != "1" || !serial || !issued || !expires) return std::nullopt;
    KeyStatement statement;
    const auto number = Serial(*serial);
    const auto issuedAt = ParseUtcTimeText(*issued);
    const auto expiresAt = ParseUtcTimeText(*expires);
    // An expiry equal to the issue time is refused: validity must span at least one second.
    if (!number || !issuedAt || !expiresAt || *expiresAt <= *issuedAt) return std::nullopt;
    statement.serial = *number;
    statement.issued = *issuedAt;
    statement.expires = *expiresAt;
    // Every remaining byte must belong to "key" lines. A ninth key, or a trailing line of any
    // other kind, rejects the whole statement.
    while (start < text.size()) {
        const auto hex = LineValue(text, start, "key");
        const auto key = hex ? KeyFromHex(*hex) : std::nullopt;
        if (!key || statement.keys.size() == kMostUpdateKeys) return std::nullopt;
        statement.keys.push_back(*key);
    }
    const std::set<std::string> distinct(statement.keys.begin(), statement.keys.end());
    // A statement with no key, or with the same key listed twice, is refused.
    if (statement.keys.empty() || distinct.size() != statement.keys.size()) return std::nullopt;
    reason.clear();
    return statement;
}

bool SignedByRoots(const std::vector<std::string>& roots, const std::string& text,
                   const std::string& signatures, std::string& reason) {
    const std::size_t count = signatures.size() / kSignatureBytes;
    // Only whole signatures, numbering from kRootsThatMustSign to kRootKeyCount, are allowed. With
    // 64-byte signatures that means 128 or 192 bytes, so 100 or 256 bytes fail.
    if (signatures.size() % kSignatureBytes != 0 || count < kRootsThatMustSign ||
        count > kRootKeyCount) {
        reason =
            fmt::sprintf("签名长度为%d字节，应为%d或%d字节", signatures.size(),
                         kRootsThatMustSign * kSignatureBytes, kRootKeyCount * kSignatureBytes);
        return false;
    }
    // A root counts once, however many of the signatures are its own.
    std::size_t signers = 0;
    // Duplicate entries in `roots` collapse here, so listing one root twice cannot make it count
    // twice.
    for (const std::string& root : std::set<std::string>(roots.begin(), roots.end())) {
        for (std::size_t i = 0; i < count; ++i) {
            std::string ignored;
            if (VerifySignature({root}, text,
                                signatures.substr(i * kSignatureBytes, kSignatureBytes), ignored)) {
                ++signers;
                // Stops at this root's first valid signature and moves on to the next root.
                break;
            }
        }
    }
    if (signers >= kRootsThatMustSign) return true;
    reason = fmt::sprintf("只有%d个根密钥的有效签名，需要%d个", signers, kRootsThatMustSign);
    return false;
}

std::optional<KeyStatement> AcceptKeyStatement(const std::vector<std::string>& roots,
                                               const std::string& text,
                                               const std::string& signatures,
                                               std::int64_t lowestSerial, std::time_t now,
                                               std::string& reason) {
    // The signatures are checked before the text is parsed, so unsigned text is never read as a
    // statement.
    if (!SignedByRoots(roots, text, signatures, reason)) return std::nullopt;
    std::optional<KeyStatement> statement = ParseKeyStatement(text, reason);
    if (!statement) return std::nullopt;
    // A serial equal to `lowestSerial` is accepted, so the statement already recorded keeps
    // working.
    if (statement->serial < lowestSerial) {
        reason = fmt::sprintf("序号%d低于已见过的序号%d", statement->serial, lowestSerial);
    } else if (now > statement->expires + kManifestClockTolerance) {
        reason = fmt::sprintf("声明已于%s过期（本机时间%s）", UtcTimeText(statement->expires),
                              UtcTimeText(now));
    } else {
        return statement;
    }
    return std::nullopt;
}

bool IssuedAfter(const KeyStatement& statement, std::time_t now) {
    // Strictly later: an issue time exactly at now plus the tolerance does not count as "after".
    return statement.issued > now + kManifestClockTolerance;
}
