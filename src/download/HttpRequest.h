#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/Curl.h"

// One request of the download manager, over the scheme, server and port the
// address names (HTTP when it names no scheme; the scheme's port, 80 or 443,
// when it names none), with the settings every request shares (see
// CurlEasy::PrepareGet): no cached copy, any type accepted.
class HttpRequest {
public:
    // GET transfers the body; HEAD asks for the response's headers only.
    enum class Verb { Get, Head };

    // Receives the response on the thread that runs Perform. Each call
    // returns false to stop the transfer.
    class Handler {
    public:
        // Once, for the final response: when its body starts or, for an empty
        // body or a HEAD, after it ended. `contentLength` is -1 when not announced.
        virtual bool OnResponse(long status, curl_off_t contentLength) = 0;
        virtual bool OnBody(const char* data, std::size_t size) = 0;
        // While the transfer goes on, at least once a second.
        virtual bool KeepGoing() { return true; }

    protected:
        ~Handler() = default;
    };

    explicit HttpRequest(const std::string& url, Verb verb = Verb::Get);

    bool HasServer() const { return !m_server.empty(); }
    // Asks for the body from byte `offset` on (a Range request); a server may
    // answer 206 with that part, 200 with the whole body, or 416.
    void RequestFrom(std::int64_t offset) { m_from = offset; }
    bool HasHandle() const { return static_cast<bool>(m_easy); }

    // Runs the request: CURLE_OK once the whole response arrived, an error of
    // libcurl otherwise (a handler's refusal included). An exception thrown by
    // a handler stops the transfer and comes out of here.
    CURLcode Perform(Handler& handler);

    // Why the request that ended in `code` was refused (see CurlEasy::Refusal).
    std::string Refusal(CURLcode code) const { return m_easy.Refusal(code); }

private:
    std::string m_scheme;  // lower case
    std::string m_server;  // with the port
    std::string m_object;  // path and query
    Verb m_verb;
    std::int64_t m_from = 0;
    CurlEasy m_easy;
    CurlHeaders m_headers;
};
