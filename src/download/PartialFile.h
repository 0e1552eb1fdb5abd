#pragma once

#include <cstdint>
#include <string>

// What a resumable download keeps between tries: the bytes received so far,
// in the target path followed by ".part", and beside them, in ".part.sha256",
// the SHA-256 of the whole file they belong to. Bytes kept for another file
// (another hash) are worth nothing and go.
class PartialFile {
public:
    PartialFile(const std::string& target, std::string sha256);

    const std::string& Path() const { return m_path; }

    // The number of bytes kept for this file, from where the next try asks
    // for the rest; 0 when there are none or no fewer than the file's `size`.
    // Records the file's hash for what is received from now on.
    std::int64_t Resume(std::int64_t size);
    // Lets go of what is kept: the bytes are wrong, or the next try starts
    // over.
    void Discard();
    // The file is complete and has taken its name: its hash goes too.
    void Finished();

private:
    std::string m_path;
    std::string m_hashPath;
    std::string m_sha256;
};
