/*
 * Closes the held descriptor once; a move hands it on and leaves -1 behind.
 */
#include "util/FileDescriptor.h"

#include <unistd.h>

#include <utility>

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0) close(m_fd);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this check a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (m_fd >= 0) close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}
