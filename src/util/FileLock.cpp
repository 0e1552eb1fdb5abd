/*
 * Takes a non-waiting exclusive flock on an opened file and keeps its descriptor; closing that
 * descriptor drops the lock.
 */
#include "util/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

bool FileLock::TryLock(const std::string& path) {
    // Letting go first would leave the file free for a moment.
    if (IsHeld()) return true;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close may change errno, which callers read.
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    m_fd = fd;
    return true;
}

void FileLock::Release() {
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
}
