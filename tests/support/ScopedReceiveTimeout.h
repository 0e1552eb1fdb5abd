#pragma once

#include <chrono>

#include "util/Curl.h"

// Sets the receive time-out of the process's requests for the life of the
// object, so that a test sees a silent server given up in seconds.
class ScopedReceiveTimeout {
public:
    explicit ScopedReceiveTimeout(std::chrono::seconds timeout)
        : m_previous(SetReceiveTimeout(timeout)) {}
    ~ScopedReceiveTimeout() { SetReceiveTimeout(m_previous); }
    ScopedReceiveTimeout(const ScopedReceiveTimeout&) = delete;
    ScopedReceiveTimeout& operator=(const ScopedReceiveTimeout&) = delete;

private:
    std::chrono::seconds m_previous;
};
