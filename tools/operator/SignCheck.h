#pragma once

#include <map>
#include <string>
#include <string_view>

// The query of a request target as it was sent: each name with its value
// still escaped ("/p?a=b%20c&d" gives a: "b%20c", d: ""). A repeated name
// keeps its first value.
std::map<std::string, std::string, std::less<>> RawQuery(std::string_view target);

// The sign the client puts on a game entry request: the lower-case hex MD5 of
// the platform, gkey, skey and type values as sent, "#" and the key shared
// with the client.
std::string GameEntrySign(std::string_view platform, std::string_view gkey, std::string_view skey,
                          std::string_view type);

// What the check of a game entry request found. `error` 0 is a request to
// answer, with its keys as the client sent them (the skey's leading "s"
// taken off); any other number names what was wrong, in `message`.
struct GameEntryCheck {
    int error = 0;
    std::string message;
    std::string gkey;
    std::string skey;
};

// Checks the target of a /client.html request: every parameter there, the
// platform and type the client uses, and the sign.
GameEntryCheck CheckGameEntry(std::string_view target);
