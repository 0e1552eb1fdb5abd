#include "util/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <iconv.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "util/Text.h"

namespace {

constexpr std::size_t kMessageUnits = 511;

std::string g_logPath;

// What the run has written to the log so far, the closing line's room
// aside; whether it is full; how many lines are being written now.
std::atomic<std::uint64_t> g_logBytes{0};
std::atomic<bool> g_logFull{false};
std::atomic<int> g_logWriters{0};

// Converts UTF-8 to code page 936. A character without a GBK form, or a
// malformed byte, becomes "?".
class Cp936Encoder {
public:
    Cp936Encoder() : m_cd(iconv_open("CP936", "UTF-8")) {}
    ~Cp936Encoder() {
        if (Valid()) iconv_close(m_cd);
    }
    Cp936Encoder(const Cp936Encoder&) = delete;
    Cp936Encoder& operator=(const Cp936Encoder&) = delete;

    std::string Encode(std::string_view text) {
        if (!Valid()) return std::string(text);
        std::string out(text.size() * 2 + 4, '\0');
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char* outPos = out.data();
        std::size_t outLeft = out.size();
        while (inLeft > 0) {
            if (iconv(m_cd, &in, &inLeft, &outPos, &outLeft) != static_cast<std::size_t>(-1)) {
                break;
            }
            if (errno == E2BIG) break;  // cannot happen: GBK never outgrows UTF-8 twice over
            const std::size_t skip =
                Utf8SequenceLength(std::string_view(in, inLeft), 0);
            in += skip;
            inLeft -= skip;
            *outPos++ = '?';
            --outLeft;
        }
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    iconv_t m_cd;
};

// Text-mode output turns every line feed into CR LF.
std::string WithCrLf(std::string_view message) {
    std::string line;
    line.reserve(message.size() + 2);
    for (const char c : message) {
        if (c == '\n') line += '\r';
        line += c;
    }
    line += "\r\n";
    return line;
}

// Whether this thread's converter is gone: at the thread's end, and at the
// process's exit before the exit handlers run, which may still log.
thread_local bool t_encoderGone = false;

// The converter a thread keeps for its lines.
struct ThreadEncoder : Cp936Encoder {
    ~ThreadEncoder() { t_encoderGone = true; }
};

// A message as the file stores it: code page 936, CR LF.
std::string FileBytes(std::string_view message) {
    if (t_encoderGone) return Cp936Encoder().Encode(WithCrLf(message));
    thread_local ThreadEncoder encoder;
    return encoder.Encode(WithCrLf(message));
}

bool AppendBytes(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // One write per line: appends from several threads never interleave.
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    close(fd);
    return written == static_cast<ssize_t>(bytes.size());
}

// Takes `size` bytes of the run's limit, keeping room for the closing line;
// false when they do not fit.
bool ReserveLogBytes(std::uint64_t size) {
    static const std::uint64_t budget = kLogLimitBytes - FileBytes(kLogFullLine).size();
    std::uint64_t used = g_logBytes.load();
    do {
        if (used + size > budget) return false;
    } while (!g_logBytes.compare_exchange_weak(used, used + size));
    return true;
}

}  // namespace

bool InitLog() {
    g_logPath = kLogName;
    g_logBytes = 0;
    g_logFull = false;
    // The last run's lines stay readable beside the new ones: a crash report
    // of that run points to them.
    std::rename(g_logPath.c_str(), kPreviousLogName);
    const int fd = open(g_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    // The log may hold signed addresses: a log an earlier version left
    // readable by others is the player's alone from now on.
    fchmod(fd, 0600);
    close(fd);
    return true;
}

const std::string& LogPath() { return g_logPath; }

namespace log_detail {

std::string FormatMessage(std::string_view format, fmt::printf_args args) {
    std::string message;
    try {
        message = fmt::vsprintf(format, args);
    } catch (const fmt::format_error&) {
        // A format that does not match its arguments still leaves a trace.
        message = std::string(format);
    }
    return std::string(TruncateUtf16(message, kMessageUnits));
}

bool AppendMessage(const std::string& path, std::string_view message) {
    return AppendBytes(path, FileBytes(message));
}

void AppendToLog(std::string_view message) {
    if (g_logFull) return;
    const std::string bytes = FileBytes(message);
    ++g_logWriters;
    if (!g_logFull && ReserveLogBytes(bytes.size())) {
        AppendBytes(g_logPath, bytes);
        --g_logWriters;
        return;
    }
    --g_logWriters;
    // Only the first to find the log full says so, after the lines that fit
    // and are being written now: the closing line is the last.
    if (g_logFull.exchange(true)) return;
    while (g_logWriters > 0) std::this_thread::yield();
    AppendBytes(g_logPath, FileBytes(kLogFullLine));
}

}  // namespace log_detail
