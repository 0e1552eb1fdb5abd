#pragma once

#include <string>
#include <string_view>

// The setup program handed out as the update: a POSIX sh script that puts
// the client back under its own name, leaves it `token` for its automatic
// login, and starts it again. `clientVersion` is the suffix the client gave
// its executable when it moved it aside.
std::string SetupScript(std::string_view token, std::string_view clientVersion);

// `text` as one sh word that stands for itself: in single quotes.
std::string ShellQuote(std::string_view text);
