#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "support/LoopbackServer.h"

// The operator's game entry API on a loopback port, with the built-in
// endpoints of LoopbackServer beside it.
//   /client.html   the set reply when the request's sign holds, else an error reply
//   /reply         the set reply, whatever the request
class FakeGameEntryApi {
public:
    FakeGameEntryApi();

    // "http://127.0.0.1:<port>", the API host the client is pointed at.
    std::string Host() const { return m_server.Url(""); }
    std::string Url(const std::string& target) const { return m_server.Url(target); }

    // The body both endpoints answer with; sent in chunks of `chunkSize`
    // bytes when that is not 0.
    void SetReply(const std::string& body, std::size_t chunkSize = 0);

    // The query of the last request to /client.html, exactly as it arrived.
    std::string LastQuery() const;

private:
    void Answer(httplib::Response& response) const;
    void AnswerSigned(const httplib::Request& request, httplib::Response& response);

    mutable std::mutex m_mutex;
    std::string m_reply;
    std::size_t m_chunkSize = 0;
    std::string m_lastQuery;
    LoopbackServer m_server;
};
