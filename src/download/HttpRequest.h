#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/Curl.h"

// One request of the download manager, over a connection of its own. The
// scheme of the address is ignored: the request goes over plain HTTP to the
// server and port the address names (80 when it names none), redirects
// followed, no cached copy, any type accepted.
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

private:
    std::string m_server;  // with the port
    std::string m_object;  // path and query
    Verb m_verb;
    std::int64_t m_from = 0;
    CurlEasy m_easy;
    CurlHeaders m_headers;
};
