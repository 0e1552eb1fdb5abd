/*
 * Appends text, numbers and times to a caller-owned buffer with plain stores only, so a signal
 * handler can format crash lines. Every Add returns the same object for chaining and drops
 * whatever no longer fits. Dates come from integer arithmetic on the day count rather than from
 * the C library, using an offset that LocalUtcOffset read earlier, outside the handler. WriteAll
 * then sends finished text to a descriptor.
 */
#include "util/crash/SignalSafeText.h"

#include <unistd.h>

#include <cerrno>

namespace {

// A day count since 1970-01-01 as year, month and day of the proleptic
// Gregorian calendar (eras of 400 years, years counted from March).
struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// For days = 0 the steps give 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and
// monthFromMarch 10, which is January 1 of 369 + 1600 + 1 = 1970; the extra 1 applies because
// January and February belong to the year that began the previous March.
CivilDate CivilDateOf(std::int64_t days) {
    days += 719468;  // days from 0000-03-01 to 1970-01-01
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthFromMarch = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const unsigned month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

struct CivilTime {
    CivilDate date;
    unsigned hour;
    unsigned minute;
    unsigned second;
};

CivilTime CivilTimeOf(std::time_t time, long utcOffset) {
    const std::int64_t local = static_cast<std::int64_t>(time) + utcOffset;
    std::int64_t days = local / 86400;
    std::int64_t seconds = local % 86400;
    // C++ division truncates toward zero, so a time before the epoch is renormalized: local -1
    // gives days 0 and seconds -1, corrected to day -1 at 86399, which is 1969-12-31 23:59:59.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    return {CivilDateOf(days), static_cast<unsigned>(seconds / 3600),
            static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60)};
}

}  // namespace

SignalSafeText& SignalSafeText::Add(std::string_view text) {
    for (const char c : text) {
        if (m_used == m_buffer.size()) break;
        m_buffer[m_used++] = c;
    }
    return *this;
}

// Digits are collected lowest first, then emitted in reverse after the zero padding; 24 slots
// exceed the 20 a 64-bit value can need. For example, 7 with width 2 gives "07".
SignalSafeText& SignalSafeText::AddDecimal(std::uint64_t value, int width) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 24);
    for (int pad = count; pad < width; ++pad) Add("0");
    while (count > 0) Add(std::string_view(&digits[--count], 1));
    return *this;
}

SignalSafeText& SignalSafeText::AddHex(std::uint64_t value, int digits) {
    // With no digit count given, digits are added until the remaining value shifts to zero: 0x1c0
    // stops at 3 digits, and 0 still prints "0x0".
    if (digits == 0) {
        digits = 1;
        while (digits < 16 && (value >> (4 * digits)) != 0) ++digits;
    }
    Add("0x");
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        Add(std::string_view(&"0123456789abcdef"[(value >> shift) & 0xF], 1));
    }
    return *this;
}

SignalSafeText& SignalSafeText::AddTime(std::time_t time, long utcOffset) {
    const CivilTime t = CivilTimeOf(time, utcOffset);
    AddDecimal(static_cast<std::uint64_t>(t.date.year), 4).Add("-").AddDecimal(t.date.month, 2);
    Add("-").AddDecimal(t.date.day, 2).Add(" ").AddDecimal(t.hour, 2).Add(":");
    AddDecimal(t.minute, 2).Add(":").AddDecimal(t.second, 2);
    // The offset is truncated to whole minutes and printed as hours and minutes: -19800 seconds
    // gives 330 minutes and " -0530".
    const long offsetMinutes = (utcOffset < 0 ? -utcOffset : utcOffset) / 60;
    Add(utcOffset < 0 ? " -" : " +").AddDecimal(static_cast<std::uint64_t>(offsetMinutes / 60), 2);
    return AddDecimal(static_cast<std::uint64_t>(offsetMinutes % 60), 2);
}

SignalSafeText& SignalSafeText::AddNameTime(std::time_t time, long utcOffset) {
    const CivilTime t = CivilTimeOf(time, utcOffset);
    AddDecimal(static_cast<std::uint64_t>(t.date.year), 4).AddDecimal(t.date.month, 2);
    AddDecimal(t.date.day, 2).Add("-").AddDecimal(t.hour, 2).AddDecimal(t.minute, 2);
    return AddDecimal(t.second, 2);
}

const char* SignalSafeText::CString() {
    if (m_buffer.empty()) return "";
    // A full buffer gives its last byte to the NUL and drops that character from the text as well:
    // eight bytes holding "abcdefgh" yield "abcdefg".
    if (m_used == m_buffer.size()) --m_used;
    m_buffer[m_used] = '\0';
    return m_buffer.data();
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        // An interrupted write is retried; a zero return counts as failure, so the loop cannot
        // spin without progress.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

long LocalUtcOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}
