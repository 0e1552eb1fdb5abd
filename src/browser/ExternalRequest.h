#pragma once

// Private to the browser host: the requests the window.external script sends.

#include <QString>
#include <string>
#include <variant>
#include <vector>

#include "browser/Automation.h"

// The longest string a call may pass, in UTF-16 units as scripts count them.
// The only text the script object takes is the customer-service agent's
// name, shown on a button and in the chat window's title: real names take a
// few dozen units, so 256 leaves ample room (characters outside the basic
// plane take two), and a page can no longer put a whole document into a
// caption.
inline constexpr qsizetype kMaxArgumentLength = 256;

// {"name": ...}: the id of a member.
struct MemberLookUp {
    std::string name;
};

// {"id": ..., "flags": ..., "args": [...]}: a call of a member. Strings,
// numbers and booleans arrive as such, anything else empty; `args` is in
// automation order, the last argument first.
struct MemberCall {
    DISPID id = 0;
    WORD flags = 0;
    std::vector<VARIANT> args;
};

// A call with an argument longer than kMaxArgumentLength.
struct RefusedCall {};

using ExternalRequest = std::variant<MemberLookUp, MemberCall, RefusedCall>;

// Decodes the JSON text of a request. Anything without a "name" is a call;
// text that is not a JSON object reads as a call of member 0 without
// arguments.
ExternalRequest DecodeExternalRequest(const QString& text);
