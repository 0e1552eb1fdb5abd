#pragma once

#include <ctime>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Text built in a buffer the caller owns, for a signal handler: nothing but
// stores into that buffer, no allocation, no lock, no locale. What does not
// fit is cut.
class SignalSafeText {
public:
    explicit SignalSafeText(std::span<char> buffer) : m_buffer(buffer) {}

    SignalSafeText& Add(std::string_view text);
    // In decimal, at least `width` digits (zeros in front).
    SignalSafeText& AddDecimal(std::uint64_t value, int width = 0);
    // "0x" and `digits` hexadecimal digits, or as many as the value needs.
    SignalSafeText& AddHex(std::uint64_t value, int digits = 0);
    // The wall-clock time `time` at `utcOffset` seconds east of UTC:
    // "2026-12-13 22:11:00 +0800".
    SignalSafeText& AddTime(std::time_t time, long utcOffset);
    // The same time for a file name: "20261213-221100".
    SignalSafeText& AddNameTime(std::time_t time, long utcOffset);

    std::string_view View() const { return {m_buffer.data(), m_used}; }
    // The text so far, ended by a NUL that takes the last byte if need be.
    const char* CString();
    void Clear() { m_used = 0; }

private:
    std::span<char> m_buffer;
    std::size_t m_used = 0;
};

// Writes all of `text` to `fd`, going on after a short write or a signal.
bool WriteAll(int fd, std::string_view text);

// The offset of local time from UTC now, in seconds east; read outside a
// signal handler (it consults the time zone), kept for one.
long LocalUtcOffset();
