#include "HttpReplies.h"
#include "Pages.h"
#include "Routes.h"

namespace {

// The query values a page was opened with, as rows of a table.
std::string QueryRows(const httplib::Request& request) {
    if (request.params.empty()) return "<tr><td class=\"none\" colspan=\"2\">（无参数）</td></tr>";
    std::string rows;
    for (const auto& [name, value] : request.params) {
        rows += "<tr><th>" + HtmlEscape(name) + "</th><td>" + HtmlEscape(value) + "</td></tr>";
    }
    return rows;
}

// What a page was opened with: its whole target and each query value.
std::string OpenedWith(const httplib::Request& request) {
    return FillFields(EmbeddedText("pages/opened-with.html"),
                      {{"target", HtmlEscape(request.target)}, {"query_rows", QueryRows(request)}});
}

// A handler showing the page `name` in the site's frame, with what it was
// opened with and the game keys on their own.
httplib::Server::Handler SitePage(std::string name) {
    return [name](const httplib::Request& request, httplib::Response& response) {
        const PageFields html{{"site_css", std::string(EmbeddedText("pages/site.css"))},
                              {"site_header", std::string(EmbeddedText("pages/site-header.html"))},
                              {"opened_with", OpenedWith(request)}};
        ReplyHtml(response, RenderPage(name,
                                       {{"gkey", request.get_param_value("gkey")},
                                        {"skey", request.get_param_value("skey")}},
                                       html));
    };
}

}  // namespace

void AddPortalRoutes(httplib::Server& server) {
    server.Get("/", SitePage("portal.html"));
    server.Get(R"(/forum-1050-1051-1\.html)", SitePage("forum.html"));
    server.Get(R"(/order\.html)", SitePage("order.html"));
    // Pages call it once loaded; the request log keeps the time.
    server.Get("/loaded", [](const httplib::Request&, httplib::Response& response) {
        response.status = 204;
    });
}
