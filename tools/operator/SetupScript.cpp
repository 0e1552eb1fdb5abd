/*
 * Fills the embedded sh script's "suffix" field with the client version, quoted as one sh word.
 */
#include "SetupScript.h"

#include "Pages.h"

std::string SetupScript(std::string_view clientVersion) {
    return FillFields(EmbeddedText("setup/KobSetup.sh"), {{"suffix", ShellQuote(clientVersion)}});
}

std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            // Closes the quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}
