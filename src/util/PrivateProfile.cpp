/*
 * Every call rereads the file into lines, finds the first header and then the first key whose
 * names match without regard to case, edits the lines in memory and writes them all back through
 * ReplaceFileWhole, so calls share no state. Later duplicate sections or keys are ignored by reads
 * and left alone by writes.
 */
#include "util/PrivateProfile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "util/Paths.h"
#include "util/Text.h"

namespace {

constexpr std::string_view kSpaces = " \t\r";

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kSpaces);
    if (first == std::string_view::npos) return {};
    // Example: for " a b" followed by a tab, first is 1 and the last non-space is 3, giving "a b".
    return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        // The folding covers ASCII letters only; every other byte, including those of UTF-8
        // characters, must match exactly.
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// A file as its lines, each kept byte for byte (line end excluded).
struct ProfileText {
    std::vector<std::string> lines;
    // CR LF for a new file or one without line feeds; ReadProfile switches to LF only for files
    // using bare LF.
    std::string lineEnd = "\r\n";
    bool existed = false;
};

std::optional<ProfileText> ReadProfile(const std::string& path) {
    ProfileText profile;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        // An error from exists, such as a denied directory, is not taken as absence and fails the
        // read.
        if (error) return std::nullopt;
        return profile;  // a missing file reads as an empty one
    }
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    profile.existed = true;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Lines end as the file's do. A carriage return that ends the file begins
    // a line end of its kind, which the write completes.
    if (bytes.find('\n') != std::string::npos && bytes.find("\r\n") == std::string::npos &&
        !bytes.ends_with('\r')) {
        // Example: "a\nb\n" has no CR LF, so LF is used; "a\r\nb\n" mixes both and keeps CR LF.
        profile.lineEnd = "\n";
    }
    std::size_t start = 0;
    // A final line end adds no empty line: "x\n" gives one line, "x\n\n" gives two, and an empty
    // file none.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        profile.lines.push_back(std::move(line));
        start = end + 1;
    }
    return profile;
}

// The name of a "[Section]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    // Dropping a leading UTF-8 byte order mark lets a header on the file's first line still be
    // recognised.
    if (line.starts_with("\xEF\xBB\xBF")) line = Trim(line.substr(3));  // byte order mark
    if (!line.starts_with('[')) return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Text after the closing bracket is ignored: "[Net] ; note" names Net.
    return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line, or nothing.
std::optional<std::string_view> KeyName(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    // The first equals sign splits: in "a=b=c" the key is "a" and the value "b=c".
    return Trim(line.substr(0, equals));
}

std::string_view ValueOf(std::string_view line) {
    std::string_view value = Trim(line.substr(line.find('=') + 1));
    // Quotes come off only as a matching pair: 'x' gives x, while a value opened with ' and closed
    // with " stays whole.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// Where a section's lines lie: its header and one past its last line.
struct SectionRange {
    std::size_t header;
    std::size_t end;
};

std::optional<SectionRange> FindSection(const ProfileText& profile, std::string_view section) {
    const auto& lines = profile.lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (!name || !EqualsIgnoringCase(*name, section)) continue;
        // A section runs to the next header line, so comments and blank lines after its keys
        // belong to it.
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end])) ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const ProfileText& profile, SectionRange range,
                                   std::string_view key) {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const auto name = KeyName(profile.lines[i]);
        if (name && EqualsIgnoringCase(*name, key)) return i;
    }
    return std::nullopt;
}

bool WriteProfile(const ProfileText& profile, const std::string& path) {
    std::string bytes;
    // Every line, the last included, gets the line end, so the written file always ends with one.
    for (const std::string& line : profile.lines) bytes.append(line).append(profile.lineEnd);
    return ReplaceFileWhole(path, bytes);
}

void SetKey(ProfileText& profile, std::string_view section, std::string_view key,
            std::string_view value) {
    // The value is written unquoted and as given; spaces at its ends are trimmed again when it is
    // read back.
    std::string line = std::string(key) + "=" + std::string(value);
    const auto range = FindSection(profile, section);
    if (!range) {
        profile.lines.push_back("[" + std::string(section) + "]");
        profile.lines.push_back(std::move(line));
        return;
    }
    if (const auto index = FindKey(profile, *range, key)) {
        profile.lines[*index] = std::move(line);
        return;
    }
    // After the section's last non-blank line, so blank separators stay below it.
    std::size_t insertAt = range->end;
    while (insertAt > range->header + 1 && Trim(profile.lines[insertAt - 1]).empty()) --insertAt;
    // Example: for lines [A], k=1, a blank line and [B], end is 3, the blank pulls insertAt back
    // to 2, and the new key lands right after k=1.
    profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                         std::move(line));
}

// False when there was nothing to delete.
bool DeleteKey(ProfileText& profile, std::string_view section, std::string_view key) {
    const auto range = FindSection(profile, section);
    if (!range) return false;
    const auto index = FindKey(profile, *range, key);
    if (!index) return false;
    // Only the first matching line goes; a duplicate below it becomes the one the next read finds.
    profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(*index));
    return true;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferUnits,
                                    const std::string& path) {
    // One unit is kept for the terminator: a buffer of 10 allows 9 units, and 0 allows none.
    const std::size_t capacity = bufferUnits > 0 ? bufferUnits - 1 : 0;
    std::string_view value = Trim(defaultValue);
    const auto profile = ReadProfile(path);
    std::optional<std::size_t> index;
    // A file that cannot be read falls back to the default, just as a missing one does.
    if (profile) {
        if (const auto range = FindSection(*profile, section)) index = FindKey(*profile, *range, key);
    }
    if (index) value = ValueOf(profile->lines[*index]);
    return std::string(TruncateUtf16(value, capacity));
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, const char* value,
                               const std::string& path) {
    auto profile = ReadProfile(path);
    if (!profile) return false;
    if (value == nullptr) {
        // Deleting what is not there leaves the file, or its absence, alone.
        return !DeleteKey(*profile, section, key) || WriteProfile(*profile, path);
    }
    SetKey(*profile, section, key, value);
    return WriteProfile(*profile, path);
}
