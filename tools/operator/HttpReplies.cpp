/*
 * Fills httplib responses with a body and its UTF-8 content type, names downloaded attachments,
 * and rebuilds the origin that a request reached.
 */
#include "HttpReplies.h"

void ReplyText(httplib::Response& response, const std::string& text) {
    response.set_content(text, "text/plain; charset=utf-8");
}

void ReplyHtml(httplib::Response& response, const std::string& html) {
    response.set_content(html, "text/html; charset=utf-8");
}

void ReplyJson(httplib::Response& response, const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    response.set_content(Json::writeString(writer, value), "application/json; charset=utf-8");
}

void NameAttachment(httplib::Response& response, const std::string& name) {
    response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
}

std::string OriginOf(const httplib::Request& request) {
    std::string host = request.get_header_value("Host");
    // HTTP/1.0 may leave the header out: then the address it came in on.
    if (host.empty()) {
        // An IPv6 address contains ':', so it is bracketed to keep it apart from the port, as in
        // "[::1]:8080".
        const bool v6 = request.local_addr.find(':') != std::string::npos;
        host = (v6 ? "[" + request.local_addr + "]" : request.local_addr) + ":" +
               std::to_string(request.local_port);
    }
    return (request.ssl != nullptr ? "https://" : "http://") + host;
}
