// AutoLoginToken gives, for any "Auth_CreateBy" value, the text strictly
// between its last "-" and its last "." (never either mark), or nothing;
// LoginStringOfReply gives what follows the first "Success:" and leaves its
// output alone when a reply has none.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzSupport.h"
#include "service/LoginToken.h"

namespace {

constexpr std::string_view kMarker = "Success:";

void CheckToken(const std::string& value) {
    const std::string token = AutoLoginToken(value);
    const std::size_t dash = value.rfind('-');
    const std::size_t dot = value.rfind('.');
    const bool marked = dash != std::string::npos && dot != std::string::npos && dot > dash + 1;
    FuzzCheck(token.empty() != marked,
              "a token exactly when a dot follows the dash with text between");
    if (!marked) return;
    FuzzCheck(value.compare(dash + 1, token.size(), token) == 0 && dash + 1 + token.size() == dot,
              "the token fills the space between the marks");
    FuzzCheck(token.find('-') == std::string::npos, "the token holds no dash");
}

void CheckReply(const std::string& reply, const std::string& earlier) {
    std::string loginString = earlier;
    const bool found = LoginStringOfReply(reply, loginString);
    const std::size_t marker = reply.find(kMarker);
    FuzzCheck(found == (marker != std::string::npos), "found exactly when the marker is there");
    const std::string expected = found ? reply.substr(marker + kMarker.size()) : earlier;
    FuzzCheck(loginString == expected, "what follows the first marker, or the earlier text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::string earlier = provider.ConsumeRandomLengthString(16);
    const std::string text = provider.ConsumeRemainingBytesAsString();
    CheckToken(text);
    CheckReply(text, earlier);
    return 0;
}
