/*
 * Pulls the gkey and skey values out of a game page address into two fixed buffers, then builds
 * from them a signed address for the game entry API and hands it to GetChatURL. ParseLoginString
 * should run first: the constructor zeroes both buffers, so before it the request carries empty
 * keys.
 */
#include "service/GameEntry.h"

#include <fmt/printf.h>

#include <cstring>
#include <map>
#include <vector>

#include "service/ChatUrl.h"
#include "service/MD5Hex.h"
#include "service/OperatorHosts.h"
#include "service/SplitString.h"
#include "util/Text.h"

namespace {

constexpr const char* kPlatformId = "121135";
constexpr int kType = 2;
constexpr const char* kSignKey = "5d0c3a9e7b1f48c2a6e4d8b0f3c7a915";

// Splits on "&", then each token on "=", and keeps only tokens that give exactly two parts. Values
// are not percent-decoded, and a name given twice keeps its last value.
std::map<std::string, std::string> ParseQuery(const std::string& query) {
    std::map<std::string, std::string> values;
    std::vector<std::string> tokens;
    std::vector<std::string> parts;
    SplitString(query, "&", tokens);
    for (const std::string& token : tokens) {
        SplitString(token, "=", parts);
        if (parts.size() == 2) values[parts[0]] = parts[1];
    }
    return values;
}

template <std::size_t N>
void StoreKey(char (&field)[N], const std::string& value) {
    field[0] = '\0';
    // Copies only when the terminator fits as well: a 63-byte key fills the 64-byte field, while a
    // 64-byte key leaves it empty.
    if (value.size() < N) std::memcpy(field, value.c_str(), value.size() + 1);
}

}  // namespace

GameEntry::GameEntry() : m_szGKey{}, m_szSKey{} {}

bool GameEntry::ParseLoginString(const char* loginString) {
    if (loginString == nullptr) return false;
    const std::string address = loginString;
    std::string query = address.substr(0, address.find('#'));  // a fragment is not query
    const std::size_t question = query.find('?');
    if (question != std::string::npos) query.erase(0, question + 1);
    auto values = ParseQuery(query);
    // operator[] gives an empty value for a missing name, so a login string without "gkey" clears
    // any key stored before.
    StoreKey(m_szGKey, values["gkey"]);
    StoreKey(m_szSKey, values["skey"]);
    return true;
}

std::string GameEntry::QueryChatURL() const {
    // The sign covers the values exactly as they go on the wire.
    const std::string gkey = EscapeUrlBytes(m_szGKey);
    const std::string skey = EscapeUrlBytes(m_szSKey);
    // With gkey "a" and skey "b", the signed text is "121135asb2#" followed by kSignKey. The same
    // literal "s" stands before the skey value in the query below, so the signed text and the
    // address agree.
    const std::string signInput =
        fmt::sprintf("%s%ss%s%d#%s", kPlatformId, gkey, skey, kType, kSignKey);
    // Holds the 32 hex digits MD5Hex writes, plus its terminator.
    char sign[33] = {};
    MD5Hex(sign, signInput.data(), signInput.size());
    const std::string url =
        fmt::sprintf("%splatform=%s&gkey=%s&skey=s%s&type=%d&sign=%s", ApiHost() + "/client.html?",
                     kPlatformId, gkey, skey, kType, sign);
    return GetChatURL(url.c_str());
}
