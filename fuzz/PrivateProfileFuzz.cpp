// WritePrivateProfileString on any file: a read afterwards gives back what was
// written (trimmed and unquoted, as values read), a deleted key is gone from
// where it stood, and every other line keeps its bytes. Names and values are
// ones a line can carry: no line end, no "=" in a key and no "[" that would
// make its line a section header, no "]" in a section, no spaces around names.
// Reading any file into a buffer of any size never overruns the buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "util/PrivateProfile.h"
#include "util/Text.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSpaces = " \t\r";

// The file's lines: each ends at a line feed, a carriage return before it
// belonging to the line end.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string Without(std::string text, std::string_view bytes) {
    std::erase_if(text, [bytes](char c) { return bytes.find(c) != std::string_view::npos; });
    return text;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kSpaces);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

// A value as reading gives it back: trimmed, then one pair of enclosing quotes dropped.
std::string AsRead(const std::string& value) {
    std::string text = Trimmed(value);
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front()) {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

// Whether `after` is `before` with the one line `line` put in place of
// another, added, or, with `header`, added after a new section header.
bool OneLineChanged(const std::vector<std::string>& before, const std::vector<std::string>& after,
                    const std::string& header, const std::string& line) {
    std::size_t i = 0;
    while (i < before.size() && i < after.size() && before[i] == after[i]) ++i;
    if (after.size() == before.size()) {
        return i == after.size() ||
               (after[i] == line &&
                std::equal(before.begin() + i + 1, before.end(), after.begin() + i + 1));
    }
    if (after.size() == before.size() + 1) {
        return after[i] == line &&
               std::equal(before.begin() + i, before.end(), after.begin() + i + 1);
    }
    return after.size() == before.size() + 2 && i == before.size() && after[i] == header &&
           after[i + 1] == line;
}

bool SameKey(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Whether `after` is `before` without one line whose key is `key`.
bool OneKeyLineGone(const std::vector<std::string>& before, const std::vector<std::string>& after,
                    const std::string& key) {
    if (after.size() + 1 != before.size()) return false;
    std::size_t i = 0;
    while (i < after.size() && before[i] == after[i]) ++i;
    const std::string& gone = before[i];
    return gone.find('=') != std::string::npos &&
           SameKey(Trimmed(gone.substr(0, gone.find('='))), key) &&
           std::equal(before.begin() + i + 1, before.end(), after.begin() + i);
}

struct Edit {
    std::string section;
    std::string key;
    std::optional<std::string> value;  // none deletes
};

Edit ConsumeEdit(FuzzedDataProvider& provider) {
    Edit edit;
    edit.section = Trimmed(Without(provider.ConsumeRandomLengthString(32), "\r\n]"));
    edit.key = Trimmed(Without(provider.ConsumeRandomLengthString(32), "\r\n=["));
    if (provider.ConsumeBool()) {
        edit.value = Without(provider.ConsumeRandomLengthString(), "\r\n").c_str();  // a C string
    }
    return edit;
}

void CheckWrite(const std::string& path, const std::string& before, const Edit& edit) {
    const bool written = WritePrivateProfileString(
        edit.section, edit.key, edit.value ? edit.value->c_str() : nullptr, path);
    FuzzCheck(written, "a file in a writable folder is written");
    FuzzCheck(!fs::exists(path + ".tmp"), "no temporary file is left");
    const std::string read = GetPrivateProfileString(edit.section, edit.key, "", 1 << 20, path);
    const auto linesBefore = Lines(before);
    const auto linesAfter = Lines(ReadBytes(path));
    if (edit.value) {
        FuzzCheck(read == AsRead(*edit.value), "reading gives back what was written");
        FuzzCheck(OneLineChanged(linesBefore, linesAfter, "[" + edit.section + "]",
                                 edit.key + "=" + *edit.value),
                  "only the key's line changes");
    } else {
        FuzzCheck(linesAfter == linesBefore || OneKeyLineGone(linesBefore, linesAfter, edit.key),
                  "deleting takes away one line of the key at most");
        FuzzCheck(!before.empty() || !fs::exists(path), "deleting from no file makes none");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFolder folder;
    static const std::string path = folder.File("QZConfig.ini");
    FuzzedDataProvider provider(data, size);
    const std::string before = provider.ConsumeRandomLengthString();
    const Edit edit = ConsumeEdit(provider);
    const std::size_t units = provider.ConsumeIntegralInRange<std::size_t>(0, 300);
    fs::remove(path);
    if (!before.empty()) WriteBytes(path, before);
    const std::string read =
        GetPrivateProfileString(edit.section, edit.key, "default", units, path);
    FuzzCheck(Utf16Length(read) + 1 <= std::max<std::size_t>(units, 1), "reading fits the buffer");
    CheckWrite(path, before, edit);
    return 0;
}
