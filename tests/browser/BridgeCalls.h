#pragma once

#include <string>
#include <vector>

#include "browser/Automation.h"
#include "browser/ImpIDispatch.h"
#include "notify/Notification.h"

// A call of the script object as a page writes it, the same call as the
// bridge hands it to the object (arguments last first, as the platform
// passes them), and what it posts. The dispatch suite and the script suite
// both run every case.
struct BridgeCall {
    const char* script;
    DISPID member;
    std::vector<VARIANT> arguments;
    std::vector<std::string> posted;
    std::vector<std::string> gsNames;
};

inline VARIANT StringArgument(const std::string& text) {
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = text;
    return value;
}

inline VARIANT NumberArgument(double number) {
    VARIANT value;
    value.vt = VT_R8;
    value.dblVal = number;
    return value;
}

inline const std::vector<BridgeCall>& BridgeCalls() {
    static const std::vector<BridgeCall> calls = {
        {"window.external.getGsName('Anna')", DISPID_GETGSNAME, {StringArgument("Anna")},
         {NT_GET_GSNAME}, {"Anna"}},
        // The last argument is the name.
        {"window.external.getGsName('a', 'b')", DISPID_GETGSNAME,
         {StringArgument("b"), StringArgument("a")}, {NT_GET_GSNAME}, {"b"}},
        {"window.external.getGsName('客服小美')", DISPID_GETGSNAME, {StringArgument("客服小美")},
         {NT_GET_GSNAME}, {"客服小美"}},
        // Without a name, or with a last argument that is no text: nothing.
        {"window.external.getGsName()", DISPID_GETGSNAME, {}, {}, {}},
        {"window.external.getGsName(42)", DISPID_GETGSNAME, {NumberArgument(42)}, {}, {}},
        {"window.external.getGsName('Anna', 42)", DISPID_GETGSNAME,
         {NumberArgument(42), StringArgument("Anna")}, {}, {}},
        // getNewMsg posts once, whatever its arguments.
        {"window.external.getNewMsg()", DISPID_GETNEWMSG, {}, {NT_GET_NEWMSG}, {}},
        {"window.external.getNewMsg(1, 2)", DISPID_GETNEWMSG,
         {NumberArgument(2), NumberArgument(1)}, {NT_GET_NEWMSG}, {}},
        {"window.external.ismc()", DISPID_ISMC, {}, {}, {}},
    };
    return calls;
}
