#pragma once

#include <string>

// Sends the signed game entry request `url` and returns the customer-service
// chat page address from its reply; empty, with a log line, when the request
// or the reply fails. A successful reply without an address also gives the
// empty address, without a log line.
std::string GetChatURL(const char* url);
