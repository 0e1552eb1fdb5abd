#include "util/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>

#include "util/Text.h"

namespace {

constexpr std::size_t kMessageUnits = 511;

std::string g_logPath;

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

}  // namespace

bool InitLog() {
    g_logPath = "Vexlin.log";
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
    thread_local Cp936Encoder encoder;
    const std::string bytes = encoder.Encode(WithCrLf(message));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // One write per line: appends from several threads never interleave.
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    close(fd);
    return written == static_cast<ssize_t>(bytes.size());
}

}  // namespace log_detail
