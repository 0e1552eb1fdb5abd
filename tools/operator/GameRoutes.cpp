#include "HttpReplies.h"
#include "Pages.h"
#include "Routes.h"
#include "SignCheck.h"

namespace {

// The keys a page was opened with, for pages that show them.
PageFields KeysOf(const httplib::Request& request) {
    return {{"gkey", request.get_param_value("gkey")}, {"skey", request.get_param_value("skey")}};
}

// The chat page's address for a checked entry request; errno "0" is success.
void AnswerGameEntry(const httplib::Request& request, httplib::Response& response) {
    const GameEntryCheck check = CheckGameEntry(request.target);
    Json::Value reply(Json::objectValue);
    reply["errno"] = std::to_string(check.error);
    reply["errmsg"] = check.message;
    if (check.error == 0) {
        reply["data"]["gsurl"] =
            OriginOf(request) + "/chat?gkey=" + check.gkey + "&skey=" + check.skey;
    }
    ReplyJson(response, reply);
}

}  // namespace

void AddGameRoutes(httplib::Server& server) {
    server.Get(R"(/game/GameLogin\.php)",
               [](const httplib::Request& request, httplib::Response& response) {
                   ReplyHtml(response, RenderPage("game.html", KeysOf(request)));
               });
    server.Get(R"(/client\.html)", AnswerGameEntry);
    server.Get("/chat", [](const httplib::Request& request, httplib::Response& response) {
        ReplyHtml(response, RenderPage("chat.html", KeysOf(request)));
    });
}
