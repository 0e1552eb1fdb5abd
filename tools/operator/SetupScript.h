#pragma once

#include <string>
#include <string_view>

// The setup program handed out as the update: a POSIX sh script that puts
// the client back under its own name, leaves it the download's one-time login
// token for its automatic login, and starts it again. `clientVersion` is the
// suffix the client gives the executable it moves aside: the script finds the
// executable by it when the client does not name the moved file itself.
std::string SetupScript(std::string_view clientVersion);

// `text` as one sh word that stands for itself: in single quotes.
std::string ShellQuote(std::string_view text);
