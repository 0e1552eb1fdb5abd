#pragma once

#include <string>
#include <vector>

// Replaces `tokens` with the pieces of `text` between occurrences of
// `separator`, in order. Empty pieces between two separators are kept; a
// trailing empty piece is not, so "a&" gives one token and "" gives none. An
// empty separator leaves a non-empty text whole.
void SplitString(const std::string& text, const std::string& separator,
                 std::vector<std::string>& tokens);
