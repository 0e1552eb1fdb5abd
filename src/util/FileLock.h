#pragma once

#include <string>

// An exclusive lock on a file (flock), held until Release or the holder's
// end, and by nobody once the process ends. The descriptor is close-on-exec:
// a program the process starts holds the lock only when handed the
// descriptor on purpose.
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Creates the file when missing and takes the lock without waiting. False,
    // with errno set, when another holds it (EWOULDBLOCK) or the file cannot
    // be opened. A lock this object holds already stays held: true.
    bool TryLock(const std::string& path);
    bool IsHeld() const { return m_fd >= 0; }
    // The descriptor that holds the lock, -1 when none is held.
    int Descriptor() const { return m_fd; }
    void Release();

private:
    int m_fd = -1;
};
