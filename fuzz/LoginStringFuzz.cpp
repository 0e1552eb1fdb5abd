// ParseLoginString takes gkey and skey as the query rules say (after the
// first "?", before any "#", "&"-separated tokens of exactly two "="-parts,
// the last one winning), keeps both fields terminated, leaves a key that does
// not fit empty, and a second login string leaves nothing of the first.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "service/GameEntry.h"

namespace {

constexpr std::size_t kField = sizeof(GameEntry::m_szGKey);

// The pieces of `text` between `separator`s, a trailing empty piece dropped.
std::vector<std::string> Pieces(const std::string& text, char separator) {
    std::vector<std::string> pieces(1);
    for (const char c : text) {
        if (c == separator) {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    if (pieces.back().empty()) pieces.pop_back();
    return pieces;
}

std::string Query(const std::string& address) {
    std::string query = address.substr(0, address.find('#'));
    const std::size_t question = query.find('?');
    return question == std::string::npos ? query : query.substr(question + 1);
}

// What the field for `name` must hold.
std::string ExpectedKey(const std::string& address, const std::string& name) {
    std::string value;
    for (const std::string& token : Pieces(Query(address), '&')) {
        const std::vector<std::string> parts = Pieces(token, '=');
        if (parts.size() == 2 && parts[0] == name) value = parts[1];
    }
    return value.size() < kField ? value : std::string();
}

bool Terminated(const char (&field)[kField]) { return std::memchr(field, '\0', kField) != nullptr; }

void CheckEntry(const GameEntry& entry, const std::string& address) {
    FuzzCheck(Terminated(entry.m_szGKey) && Terminated(entry.m_szSKey), "fields stay terminated");
    FuzzCheck(entry.m_szGKey == ExpectedKey(address, "gkey"), "gkey as the query rules say");
    FuzzCheck(entry.m_szSKey == ExpectedKey(address, "skey"), "skey as the query rules say");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    // C strings, as the login layer hands them over
    const std::string first = provider.ConsumeRandomLengthString().c_str();
    const std::string second = provider.ConsumeRemainingBytesAsString().c_str();
    GameEntry entry;
    FuzzCheck(entry.ParseLoginString(first.c_str()), "any string is taken");
    CheckEntry(entry, first);
    FuzzCheck(entry.ParseLoginString(second.c_str()), "any string is taken");
    CheckEntry(entry, second);
    return 0;
}
