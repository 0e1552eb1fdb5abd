#pragma once

// What the tests of pages that cannot be shown share: the panel's button,
// and log lines read against regular expressions.

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/BrowserInternals.h"

// Clicks the middle of the panel's button, as the player does.
inline void ClickTryNow(CPageFailurePanel& panel) {
    const CRect button = panel.TryNowRect();
    panel.SendMessage(
        WM_LBUTTONUP, 0,
        MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2));
}

// Whether `lines` are as many as `patterns` and each matches the regular
// expression in its place.
inline bool Match(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
    return std::equal(lines.begin(), lines.end(), patterns.begin(), patterns.end(),
                      [](const std::string& line, const std::string& pattern) {
                          return std::regex_match(line, std::regex(pattern));
                      });
}
