#pragma once

#include <string>
#include <string_view>

// The setup program handed out as the update: a POSIX sh script that puts
// the client back under its own name, leaves it `token` for its automatic
// login, and starts it again. `clientVersion` is the suffix the client gives
// the executable it moves aside: the script finds the executable by it when
// the client does not name the moved file itself.
std::string SetupScript(std::string_view token, std::string_view clientVersion);

// The setup program of one run and its detached signature.
struct SignedSetup {
    std::string program;
    std::string signature;  // Ed25519, 64 raw bytes
};

// SetupScript signed with the PEM private key in the file `keyFile`; false
// with the reason in `error` (one line, naming the file) when the key cannot
// be read or used.
bool MakeSignedSetup(std::string_view token, std::string_view clientVersion,
                     const std::string& keyFile, SignedSetup& setup, std::string& error);

// `text` as one sh word that stands for itself: in single quotes.
std::string ShellQuote(std::string_view text);
