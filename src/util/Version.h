#pragma once

// Dotted version strings of up to four numbers, such as "1.0.0.6".

// The client's own version.
inline constexpr char kClientVersion[] = "1.0.0.6";

// Splits `text` at its dots into four numbers (missing ones are 0); each part
// converts as atoi does. False for a null text or one with more than three dots.
bool ParseVersion(const char* text, int numbers[4]);

// 1 if `b` is newer than `a`, -1 if older, 0 if equal, -2 if either is
// malformed (null, not starting with a digit 1 to 9, or more than three dots).
int CompareVersion(const char* a, const char* b);
