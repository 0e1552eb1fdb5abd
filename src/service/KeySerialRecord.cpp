/*
 * Keeps the highest key-statement serial in a one-line "serial=N" file. Highest reads that line
 * back, and Raise rewrites the whole file only when a serial is higher.
 */
#include "service/KeySerialRecord.h"

#include <charconv>
#include <fstream>
#include <string_view>

#include "util/Paths.h"

namespace {

constexpr std::string_view kSerial = "serial=";

}  // namespace

std::int64_t KeySerialRecord::Highest() const {
    std::ifstream file(m_path);
    std::string line;
    if (!std::getline(file, line) || !line.starts_with(kSerial)) return 0;
    const std::string_view digits = std::string_view(line).substr(kSerial.size());
    std::int64_t serial = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), serial);
    // from_chars accepts a leading minus, so "serial=-3" is refused here. "serial=12x" and a bare
    // "serial=" fail the other tests, and all of them read as 0.
    if (error != std::errc() || end != digits.data() + digits.size() || serial < 0) return 0;
    return serial;
}

bool KeySerialRecord::Raise(std::int64_t serial) const {
    // An equal or lower serial writes nothing and still reports success.
    if (serial <= Highest()) return true;
    return ReplaceFileWhole(m_path, std::string(kSerial) + std::to_string(serial) + "\n");
}
