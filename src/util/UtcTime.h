#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// Times as update manifests write them: "YYYY-MM-DDTHH:MM:SSZ", UTC.

// `time` written so.
std::string UtcTimeText(std::time_t time);

// The moment `text` names; none when it is not written so, or names no real
// moment (31 April).
std::optional<std::time_t> ParseUtcTimeText(std::string_view text);
