#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// A file written through a large buffer, so that a body arriving in small
// blocks costs few system calls. No byte waits in the buffer much longer than
// a second, so that a slow body reaches the disk as it comes and a process
// killed midway keeps it. Closed, with what is buffered written out, when the
// object goes.
class BufferedFile {
public:
    BufferedFile() = default;
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Creates or empties `path` for writing. False with errno set.
    bool Create(const std::string& path);
    // Opens `path`, which must exist, for writing after its end. False with errno set.
    bool Append(const std::string& path);
    // False with errno set when buffered bytes could not be written out.
    bool Write(const char* data, std::size_t size);
    // Writes out what is buffered once its first byte has waited a second.
    // False with errno set when it could not be written out.
    bool FlushIfDue();
    // Writes out what is buffered and closes the file. False with errno set.
    bool Close();

private:
    bool Open(const std::string& path, int flags);
    bool Flush();

    int m_fd = -1;
    std::vector<char> m_buffer;
    // When the first byte still in the buffer came.
    std::chrono::steady_clock::time_point m_oldest;
};
