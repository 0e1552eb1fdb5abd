#include "SetupScript.h"

#include "Pages.h"
#include "Signing.h"

std::string SetupScript(std::string_view token, std::string_view clientVersion) {
    return FillFields(EmbeddedText("setup/KobSetup.sh"),
                      {{"token", ShellQuote(token)}, {"suffix", ShellQuote(clientVersion)}});
}

bool MakeSignedSetup(std::string_view token, std::string_view clientVersion,
                     const std::string& keyFile, SignedSetup& setup, std::string& error) {
    SignedSetup made{SetupScript(token, clientVersion), {}};
    if (!signing::SignWithKeyFile(keyFile, made.program, made.signature, error)) {
        error = "cannot sign the setup: " + error;
        return false;
    }
    setup = std::move(made);
    return true;
}

std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}
