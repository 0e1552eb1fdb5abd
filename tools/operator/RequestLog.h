#pragma once

#include <chrono>
#include <cstddef>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

// A file with a line for every request answered, as a JSON object:
// {"method": "GET", "sent": 1520, "status": 200, "target": "/?a=1",
//  "time": "2024-05-01T08:30:00.125Z"}, where "sent" counts the body's bytes
// that went out.
class RequestLog {
public:
    // Opens `path` for appending; throws std::runtime_error when it cannot.
    explicit RequestLog(const std::string& path);

    // Appends the line and flushes it, so that it is there for a reader at once.
    void Record(std::string_view method, std::string_view target, int status, std::size_t sent);

private:
    std::mutex m_lock;
    std::ofstream m_file;
};

// `time` in ISO 8601, UTC, to the millisecond: "2024-05-01T08:30:00.125Z".
std::string IsoTimeUtc(std::chrono::system_clock::time_point time);
