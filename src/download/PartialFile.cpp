/*
 * Keeps a resumable download's bytes in two files next to its target. Resume checks the recorded
 * hash and size; Discard and Finished each unlink one file.
 */
#include "download/PartialFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

PartialFile::PartialFile(const std::string& target, std::string sha256)
    : m_path(target + ".part"), m_hashPath(target + ".part.sha256"), m_sha256(std::move(sha256)) {}

// With size 1000, a 400-byte part and a matching hash return 400. With a 1000-byte part or another
// hash, the part is discarded, the hash is rewritten, and 0 is returned.
std::int64_t PartialFile::Resume(std::int64_t size) {
    std::ifstream recorded(m_hashPath);
    std::string hash;
    std::getline(recorded, hash);
    struct stat info {};
    const bool kept = hash == m_sha256 && stat(m_path.c_str(), &info) == 0 &&
                      S_ISREG(info.st_mode) && info.st_size < size;
    if (kept) return info.st_size;
    Discard();
    std::ofstream(m_hashPath) << m_sha256 << '\n';
    return 0;
}

void PartialFile::Discard() { unlink(m_path.c_str()); }

void PartialFile::Finished() { unlink(m_hashPath.c_str()); }
