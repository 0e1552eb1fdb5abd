#pragma once

#include <httplib.h>
#include <json/json.h>

#include <string>

// Replies in the operator's content types: text and pages in UTF-8.
void ReplyText(httplib::Response& response, const std::string& text);
void ReplyHtml(httplib::Response& response, const std::string& html);
void ReplyJson(httplib::Response& response, const Json::Value& value);

// Names the file a reply's body is to be saved as.
void NameAttachment(httplib::Response& response, const std::string& name);

// "http://" ("https://" for a request that came over TLS) and the host the
// request was sent to, as its Host header names it, so that addresses handed
// out lead back here however this was reached.
std::string OriginOf(const httplib::Request& request);
