/*
 * Checks a /client.html target's raw query. All five parameters must be present and non-empty, the
 * platform and type must be the fixed ones, the skey must begin with 's', and the MD5 sign must
 * match one computed over the values plus the shared key. RawQuery leaves values escaped, so the
 * sign is computed over the exact bytes the client sent, not over decoded text.
 */
#include "SignCheck.h"

#include <algorithm>

#include "service/MD5Hex.h"

namespace {

constexpr std::string_view kPlatform = "121135";
constexpr std::string_view kType = "2";
constexpr std::string_view kSignKey = "5d0c3a9e7b1f48c2a6e4d8b0f3c7a915";
constexpr const char* kParameters[] = {"platform", "gkey", "skey", "type", "sign"};

// These numbers go into GameEntryCheck.error. 0 is left for a request that passed.
enum EntryError { kMissingParameter = 1, kUnknownClient = 2, kBadSign = 3 };

GameEntryCheck Refuse(int error, std::string message) {
    return {error, std::move(message), {}, {}};
}

}  // namespace

std::map<std::string, std::string, std::less<>> RawQuery(std::string_view target) {
    std::map<std::string, std::string, std::less<>> values;
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) return values;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        // On the last pair find gives npos, and substr then takes the rest of the query.
        const std::string_view pair = query.substr(0, query.find('&'));
        const std::size_t equals = pair.find('=');
        const std::string_view name = pair.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        // emplace leaves an existing name alone, so the first value wins. A pair with no name,
        // such as "=x" or the empty one between "&&", is dropped.
        if (!name.empty()) values.emplace(name, value);
        // The min covers the last pair, which has no '&' after it to skip.
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
    }
    return values;
}

std::string GameEntrySign(std::string_view platform, std::string_view gkey, std::string_view skey,
                          std::string_view type) {
    std::string input;
    input.append(platform).append(gkey).append(skey).append(type).append("#").append(kSignKey);
    // Room for the 32 hex digits of an MD5 and a terminating zero. The zero fill also terminates
    // the string.
    char sign[33] = {};
    MD5Hex(sign, input.data(), input.size());
    return sign;
}

GameEntryCheck CheckGameEntry(std::string_view target) {
    const auto query = RawQuery(target);
    for (const char* name : kParameters) {
        const auto found = query.find(name);
        if (found == query.end() || found->second.empty()) {
            return Refuse(kMissingParameter, std::string("缺少参数 ") + name);
        }
    }
    const std::string& skey = query.at("skey");
    // skey[0] is readable because the loop above already refused an empty skey.
    if (query.at("platform") != kPlatform || query.at("type") != kType || skey[0] != 's') {
        return Refuse(kUnknownClient, "不支持的平台、类型或 skey");
    }
    const std::string& gkey = query.at("gkey");
    // The sign is compared byte for byte, so a sign in upper-case hex does not match.
    if (query.at("sign") != GameEntrySign(kPlatform, gkey, skey, kType)) {
        return Refuse(kBadSign, "签名错误");
    }
    // The skey is returned without its leading 's', e.g. "s42" gives "42".
    return {0, {}, gkey, skey.substr(1)};
}
