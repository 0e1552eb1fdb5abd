#pragma once

#include <fmt/printf.h>

#include <cstdint>
#include <string>
#include <string_view>

// The client's log file, "Vexlin.log" in the current directory. Lines are
// stored in code page 936 with CR LF ends; each line is appended by its own
// open-write-close, so any thread may log without a lock. A run writes at
// most kLogLimitBytes to it: the last of them say that the rest of the run
// is not logged.

inline constexpr std::uint64_t kLogLimitBytes = 8 * 1024 * 1024;
// The log's last line once a run has reached the limit.
inline constexpr char kLogFullLine[] = "日志已达上限（8 MiB），本次运行余下的内容不再记录。";

inline constexpr char kLogName[] = "Vexlin.log";
// The name the last run's log takes at the next start, beside it.
inline constexpr char kPreviousLogName[] = "Vexlin.log.1";

// Moves the last run's log aside to kPreviousLogName, sets the log path,
// starts the file empty and gives the run its whole limit. Always true.
bool InitLog();

// The path InitLog set; empty before it runs, which drops every line.
const std::string& LogPath();

namespace log_detail {

// The formatted message as the 512-unit message buffer holds it: at most 511
// UTF-16 units, cut at a character boundary.
std::string FormatMessage(std::string_view format, fmt::printf_args args);

// Appends `message` and a line end to `path` in one write.
bool AppendMessage(const std::string& path, std::string_view message);

// Appends `message` to the log while the run's limit leaves room for it and
// the closing line; the first message that finds none writes that line.
void AppendToLog(std::string_view message);

}  // namespace log_detail

// Appends one printf-formatted line to `path`. False when the path is empty or
// the file cannot be opened or written.
template <typename... Args>
bool AppendLine(const std::string& path, std::string_view format, const Args&... args) {
    if (path.empty()) return false;
    return log_detail::AppendMessage(
        path, log_detail::FormatMessage(format, fmt::make_printf_args(args...)));
}

// Appends one printf-formatted line to the log file.
template <typename... Args>
void WriteLog(std::string_view format, const Args&... args) {
    if (LogPath().empty()) return;
    log_detail::AppendToLog(log_detail::FormatMessage(format, fmt::make_printf_args(args...)));
}
