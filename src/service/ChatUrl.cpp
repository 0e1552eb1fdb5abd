#include "service/ChatUrl.h"

#include <json/json.h>

#include <cstring>
#include <memory>
#include <optional>

#include "service/UrlFetch.h"
#include "util/Log.h"

namespace {

// The member's text as asString gives it, for the kinds that have one: a
// string, a boolean ("true", "false") or null, which is also what a missing
// member reads as. Numbers, arrays and objects are refused.
std::optional<std::string> TextOf(const Json::Value& value) {
    if (!value.isString() && !value.isBool() && !value.isNull()) return std::nullopt;
    return value.asString();
}

std::optional<Json::Value> ParseJson(const char* text) {
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    Json::Value root;
    try {
        if (!reader->parse(text, text + std::strlen(text), &root, nullptr)) return std::nullopt;
    } catch (const Json::Exception&) {
        return std::nullopt;  // nesting deeper than the reader's limit
    }
    return root;
}

}  // namespace

std::optional<std::string> ChatUrlOfReply(const char* body) {
    const std::optional<Json::Value> root = ParseJson(body);
    if (!root || !root->isObject()) return std::nullopt;
    const std::optional<std::string> errorMessage = TextOf((*root)["errmsg"]);
    const std::optional<std::string> errorNumber = TextOf((*root)["errno"]);
    if (!errorMessage || errorNumber != "0") return std::nullopt;
    const Json::Value& data = (*root)["data"];
    if (data.isNull()) return std::string();
    if (!data.isObject()) return std::nullopt;
    return TextOf(data["gsurl"]);
}

std::string GetChatURL(const char* url) {
    if (url == nullptr) {
        WriteLog("申请读取聊天网址URL为空3！");
        return {};
    }
    ReplyBuffer reply;
    if (!FetchReply("GetChatURL", url, reply)) {
        WriteLog("读取聊天网址失败2！%s", url);
        return {};
    }
    const std::optional<std::string> address = ChatUrlOfReply(reply.data());
    if (!address) {
        WriteLog("读取聊天网址失败1！%s", url);
        return {};
    }
    return *address;
}
