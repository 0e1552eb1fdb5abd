/*
 * Reads the two pieces of the post-install login: the token inside an "Auth_CreateBy" value, and
 * the login string in the exchange's reply.
 */
#include "service/LoginToken.h"

namespace {

constexpr std::string_view kSuccessMarker = "Success:";

}  // namespace

std::string AutoLoginToken(const std::string& value) {
    const std::size_t dash = value.rfind('-');
    const std::size_t dot = value.rfind('.');
    // For "setup-ab12.exe" the last "-" is at 5 and the last "." at 10, giving "ab12". "x-.exe"
    // and "v1.2-tok" give empty.
    if (dash == std::string::npos || dot == std::string::npos || dot < dash + 2) return {};
    return value.substr(dash + 1, dot - dash - 1);
}

bool LoginStringOfReply(const std::string& reply, std::string& loginString) {
    const std::size_t marker = reply.find(kSuccessMarker);
    if (marker == std::string::npos) return false;
    // On false, `loginString` is left as it was.
    loginString = reply.substr(marker + kSuccessMarker.size());
    return true;
}
