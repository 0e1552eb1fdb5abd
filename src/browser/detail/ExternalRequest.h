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

// The most arguments a call may pass. The script object's members take one
// at most.
inline constexpr qsizetype kMaxArguments = 8;

// The longest request text, in UTF-16 units of the prompt's default text,
// as it arrives. A look-up or a call with one name takes a few hundred at
// most; a call whose arguments are mostly characters JSON escapes (six
// units each) can pass it and is refused like any other request over it.
inline constexpr qsizetype kMaxRequestLength = 4096;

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

// A request the client does not carry out: text over kMaxRequestLength,
// more than kMaxArguments arguments or one longer than kMaxArgumentLength,
// or text that is not a JSON object.
struct RefusedCall {};

using ExternalRequest = std::variant<MemberLookUp, MemberCall, RefusedCall>;

// Decodes the JSON text of a request. Anything without a "name" is a call.
// The bounds are checked on the raw text first, so text over them is
// refused without being parsed.
ExternalRequest DecodeExternalRequest(const QString& text);
