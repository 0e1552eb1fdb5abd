/*
 * Parses dotted version strings into four integers and compares them part by part, rejecting any
 * text that does not start with a digit 1 to 9.
 */
#include "util/Version.h"

#include <cstdlib>
#include <string>

namespace {

// atoi without its undefined overflow: glibc's atoi is strtol cut to int.
int AtoI(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

bool StartsWithNonZeroDigit(const char* text) {
    return text != nullptr && *text >= '1' && *text <= '9';
}

}  // namespace

bool ParseVersion(const char* text, int numbers[4]) {
    if (text == nullptr) return false;
    // Zeroed first, so missing parts stay 0: "1.2" gives 1, 2, 0, 0.
    for (int i = 0; i < 4; ++i) numbers[i] = 0;
    std::string part;
    int index = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '.') {
            part += *p;
            continue;
        }
        // A fourth dot fails before a fifth number would be written.
        if (index == 3) return false;
        numbers[index++] = AtoI(part);
        part.clear();
    }
    numbers[index] = AtoI(part);
    return true;
}

int CompareVersion(const char* a, const char* b) {
    if (!StartsWithNonZeroDigit(a) || !StartsWithNonZeroDigit(b)) return -2;
    int numbersA[4];
    int numbersB[4];
    if (!ParseVersion(b, numbersB) || !ParseVersion(a, numbersA)) return -2;
    for (int i = 0; i < 4; ++i) {
        const auto partA = static_cast<unsigned>(numbersA[i]);
        const auto partB = static_cast<unsigned>(numbersB[i]);
        if (partA != partB) return partB > partA ? 1 : -1;
    }
    return 0;
}
