// ChatUrlOfReply reads any body the reply buffer can hold without failing,
// and for a reply built from members of every kind gives exactly what its
// rules say: "errno" the text "0", "errmsg" text or missing, then the text of
// "data"."gsurl".
#include <fuzzer/FuzzedDataProvider.h>
#include <json/json.h>

#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "service/ChatUrl.h"
#include "service/UrlFetch.h"

namespace {

// What the reply buffer keeps of a body.
constexpr std::size_t kBodyLimit = std::tuple_size_v<ReplyBuffer> - 1;

enum class Kind {
    kMissing,
    kNull,
    kText,
    kTrue,
    kFalse,
    kNumber,
    kArray,
    kObject,
    kMaxValue = kObject
};

// Whether a member reads as text: a missing one reads as null.
bool IsText(Kind kind) { return kind <= Kind::kFalse; }

// A member's text as the reply's reader gives it: strings, booleans, null or missing.
std::optional<std::string> TextOf(Kind kind, const std::string& text) {
    switch (kind) {
        case Kind::kMissing:
        case Kind::kNull:
            return std::string();
        case Kind::kText:
            return text;
        case Kind::kTrue:
            return "true";
        case Kind::kFalse:
            return "false";
        default:
            return std::nullopt;
    }
}

Json::Value ValueOf(Kind kind, const std::string& text) {
    switch (kind) {
        case Kind::kText:
            return text;
        case Kind::kTrue:
            return true;
        case Kind::kFalse:
            return false;
        case Kind::kNumber:
            return 0;  // the number, not the text, the server means by success
        case Kind::kArray:
            return Json::arrayValue;
        case Kind::kObject:
            return Json::objectValue;
        default:
            return Json::nullValue;
    }
}

void SetMember(Json::Value& object, const char* name, Kind kind, const std::string& text) {
    if (kind != Kind::kMissing) object[name] = ValueOf(kind, text);
}

struct Reply {
    Kind errorNumber, errorMessage, data, address;
    std::string errorNumberText, errorMessageText, addressText;

    std::string Body() const {
        Json::Value root(Json::objectValue);
        SetMember(root, "errno", errorNumber, errorNumberText);
        SetMember(root, "errmsg", errorMessage, errorMessageText);
        if (data == Kind::kObject) {
            Json::Value members(Json::objectValue);
            SetMember(members, "gsurl", address, addressText);
            root["data"] = members;
        } else {
            SetMember(root, "data", data, {});
        }
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        writer["emitUTF8"] = true;
        return Json::writeString(writer, root);
    }

    std::optional<std::string> Expected() const {
        if (errorNumber != Kind::kText || errorNumberText != "0" || !IsText(errorMessage)) {
            return std::nullopt;
        }
        if (data == Kind::kMissing || data == Kind::kNull) return std::string();
        if (data != Kind::kObject) return std::nullopt;
        return TextOf(address, addressText);
    }
};

Reply ConsumeReply(FuzzedDataProvider& provider) {
    Reply reply{};
    reply.errorNumber = provider.ConsumeEnum<Kind>();
    reply.errorMessage = provider.ConsumeEnum<Kind>();
    reply.data = provider.ConsumeEnum<Kind>();
    reply.address = provider.ConsumeEnum<Kind>();
    reply.errorNumberText = provider.ConsumeBool() ? "0" : provider.ConsumeRandomLengthString(4);
    reply.errorMessageText = provider.ConsumeRandomLengthString(64);
    reply.addressText = provider.ConsumeRemainingBytesAsString();
    return reply;
}

void CheckBuiltReply(FuzzedDataProvider& provider) {
    const Reply reply = ConsumeReply(provider);
    const std::string body = reply.Body();
    // a body cut by the buffer is no longer JSON
    const std::optional<std::string> expected =
        body.size() <= kBodyLimit ? reply.Expected() : std::nullopt;
    FuzzCheck(ChatUrlOfReply(body.substr(0, kBodyLimit).c_str()) == expected,
              "the address the reply's members give");
}

}  // namespace

// The first byte chooses: even, the rest is a body as it arrives; odd, it
// builds a reply.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzedDataProvider provider(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        ChatUrlOfReply(provider.ConsumeBytesAsString(kBodyLimit).c_str());
    } else {
        CheckBuiltReply(provider);
    }
    return 0;
}
