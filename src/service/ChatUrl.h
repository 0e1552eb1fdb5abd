#pragma once

#include <optional>
#include <string>

// Sends the signed game entry request `url` and returns the customer-service
// chat page address from its reply; empty, with a log line, when the request
// or the reply fails. A successful reply without an address also gives the
// empty address, without a log line.
std::string GetChatURL(const char* url);

// The chat page address in a reply body to that request: the text of
// "data"."gsurl" when "errno" is the text "0" and "errmsg" is text or
// missing; empty for such a reply without "data". Nothing when the reply is a
// failure or cannot be read.
std::optional<std::string> ChatUrlOfReply(const char* body);
