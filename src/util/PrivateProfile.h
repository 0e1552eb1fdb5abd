#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Settings files in the Windows INI text format ("[Section]" headers and
// "key=value" lines), read and written with the semantics of the platform's
// private-profile functions: section and key names match without regard to
// letter case, and a write keeps every other line of the file as it was.

// The value of `key` in `section`, as a buffer of `bufferUnits` UTF-16 units
// would hold it (at most bufferUnits - 1, never cutting a character). Spaces
// around the value and one pair of enclosing quotes are dropped. A missing
// file, section or key gives `defaultValue`, cut the same way.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferUnits,
                                    const std::string& path);

// Sets `key` in `section` to `value`, creating the file and the section when
// missing; a null `value` deletes the key. The file is replaced whole by a
// rename, so a failed write leaves the old file intact. False when the file
// cannot be read or written.
bool WritePrivateProfileString(std::string_view section, std::string_view key, const char* value,
                               const std::string& path);
