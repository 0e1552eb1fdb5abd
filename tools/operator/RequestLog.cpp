/*
 * Appends one JSON object per answered request to a log file, each on its own line and stamped
 * with the UTC time to the millisecond. Record builds and formats the entry before it takes the
 * lock, so the mutex guards only the write and flush.
 */
#include "RequestLog.h"

#include <fmt/format.h>
#include <json/json.h>

#include <ctime>
#include <stdexcept>

namespace {

std::string JsonLine(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    // With no indentation the writer puts the whole object on a single line, and the "\n" added
    // below ends it, so every entry is exactly one line of the file.
    writer["indentation"] = "";
    return Json::writeString(writer, value) + "\n";
}

}  // namespace

RequestLog::RequestLog(const std::string& path) : m_file(path, std::ios::app | std::ios::binary) {
    // The stream is tested once here. A log that cannot be opened stops construction instead of
    // dropping entries later.
    if (!m_file) throw std::runtime_error("cannot open the request log " + path);
}

void RequestLog::Record(std::string_view method, std::string_view target, int status,
                        std::size_t sent) {
    Json::Value entry(Json::objectValue);
    entry["time"] = IsoTimeUtc(std::chrono::system_clock::now());
    entry["method"] = std::string(method);
    entry["target"] = std::string(target);
    entry["status"] = status;
    entry["sent"] = static_cast<Json::UInt64>(sent);
    const std::string line = JsonLine(entry);
    // The line is complete before the lock is taken, so threads wait only for each other's writes.
    std::lock_guard hold(m_lock);
    m_file << line << std::flush;
}

std::string IsoTimeUtc(std::chrono::system_clock::time_point time) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Integer division splits the count: 5125 ms gives 5 whole seconds here and ".125" from the
    // remainder below.
    const auto seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc{};
    // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1 in the format.
    gmtime_r(&seconds, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                       milliseconds % 1000);
}
