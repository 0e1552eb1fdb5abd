/*
 * Keeps written bytes in a 1 MiB vector and hands them to write() only when the buffer fills, when
 * its oldest byte has waited a second (checked on each Write and FlushIfDue), or on Close. Open
 * reserves the buffer once, and Close flushes before closing.
 */
#include "download/BufferedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr std::chrono::seconds kLongestWait{1};

}  // namespace

BufferedFile::~BufferedFile() { Close(); }

bool BufferedFile::Create(const std::string& path) {
    return Open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
}

bool BufferedFile::Append(const std::string& path) {
    return Open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
}

bool BufferedFile::Open(const std::string& path, int flags) {
    Close();
    m_fd = open(path.c_str(), flags, 0644);
    if (m_fd < 0) return false;
    m_buffer.reserve(kBufferSize);
    return true;
}

bool BufferedFile::Write(const char* data, std::size_t size) {
    // Flushes first when the block would overflow: 1,048,000 buffered plus 1,000 exceeds
    // 1,048,576. A block larger than the whole buffer is still inserted, then flushed below.
    if (m_buffer.size() + size > kBufferSize && !Flush()) return false;
    // Set only on an empty buffer, so it dates the first byte still waiting.
    if (m_buffer.empty()) m_oldest = std::chrono::steady_clock::now();
    m_buffer.insert(m_buffer.end(), data, data + size);
    return m_buffer.size() < kBufferSize ? FlushIfDue() : Flush();
}

bool BufferedFile::FlushIfDue() {
    if (m_buffer.empty() || std::chrono::steady_clock::now() - m_oldest < kLongestWait) return true;
    return Flush();
}

bool BufferedFile::Close() {
    if (m_fd < 0) return true;
    const bool flushed = Flush();
    // Kept because close() may overwrite errno; a flush failure's errno wins over close's.
    const int flushError = errno;
    const bool closed = close(m_fd) == 0;
    m_fd = -1;
    m_buffer.clear();
    if (!flushed) errno = flushError;
    return flushed && closed;
}

bool BufferedFile::Flush() {
    const char* pos = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0) {
        const ssize_t written = write(m_fd, pos, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        pos += written;
        left -= static_cast<std::size_t>(written);
    }
    // Cleared only after every byte is written; a failed write leaves the buffer as it was.
    m_buffer.clear();
    return true;
}
