#include "util/UtcTime.h"

#include <fmt/format.h>

namespace {

// Reads `count` digits of `text` from `pos` as a number; false if any is none.
bool ReadDigits(std::string_view text, std::size_t pos, std::size_t count, int& number) {
    number = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string UtcTimeText(std::time_t time) {
    std::tm utc{};
    gmtime_r(&time, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                       utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

std::optional<std::time_t> ParseUtcTimeText(std::string_view text) {
    // Where each field stands, and the marks between.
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
    const std::time_t time = timegm(&utc);
    if (UtcTimeText(time) != text) return std::nullopt;
    return time;
}
