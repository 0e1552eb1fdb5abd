/*
 * Cuts a text at each occurrence of the separator, searching on from the end of the last one
 * found.
 */
#include "service/SplitString.h"

void SplitString(const std::string& text, const std::string& separator,
                 std::vector<std::string>& tokens) {
    tokens.clear();
    std::size_t start = 0;
    if (!separator.empty()) {
        // Matches do not overlap: "a&&&b" cut at "&&" gives "a" and "&b".
        for (std::size_t found = text.find(separator); found != std::string::npos;
             found = text.find(separator, start)) {
            tokens.push_back(text.substr(start, found - start));
            start = found + separator.size();
        }
    }
    if (start < text.size()) tokens.push_back(text.substr(start));
}
