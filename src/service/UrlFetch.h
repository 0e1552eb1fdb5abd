#pragma once

#include <array>
#include <cstddef>
#include <string>

// A reply body as narrow text: at most 1023 bytes and a terminator.
using ReplyBuffer = std::array<char, 1024>;

// Zeroes `buffer` and fetches `url` into it with a plain GET sent as `agent`.
// The body is collected in order; bytes past the 1023rd are dropped and end
// the transfer, so a long page keeps its beginning. A URL that cannot be
// opened, or a body cut short, keeps what arrived; the HTTP status is not
// looked at. A request refused for the client's safety (a certificate that
// does not verify, a redirect from HTTPS to HTTP: see CurlEasy::Refusal) is
// one log line with libcurl's reason. False only when no request handle can
// be made.
bool FetchReply(const char* agent, const char* url, ReplyBuffer& buffer);

// Fetches the whole body of `url` into `body`, bytes as they come, for a
// status of 200. False, with the reason in the log's language (the status,
// a body past `maxBytes`, the transfer's error, with libcurl's reason for a
// refused one), otherwise.
bool FetchBody(const std::string& url, std::size_t maxBytes, std::string& body,
               std::string& reason);

// Fetches `url` into `buffer` for the update check and the automatic login.
// False, with a log line, for a null URL or when no request handle can be
// made; true otherwise, even when nothing arrived.
bool GetURLRet(const char* url, ReplyBuffer& buffer);
