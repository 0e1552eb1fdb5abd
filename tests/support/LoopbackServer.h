#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "support/TestAuthority.h"

// An HTTP server on 127.0.0.1 and an ephemeral port, running on its own thread
// for the life of the object. Built-in endpoints, named after what they do:
//   /status/<code>           that status with the body "status <code>"
//   /empty                   200 with an empty body
//   /bytes/<n>               200 with n bytes of a known pattern (see PatternBytes)
//   /chunks/<n>/<size>       200, chunked, n chunks of `size` pattern bytes
//   /no-length/<n>           200 with n pattern bytes, no Content-Length and no chunking
//                            (the server ends it only at its 1 s keep-alive time-out)
//   /slow/<n>/<ms>           200 with n pattern bytes, one 512-byte piece every ms
//   /drop-mid-body/<n>       announces n bytes, sends half, then drops the connection
//   /stall/<n>               announces n bytes, sends half, then nothing until the server goes
//   /silent                  takes the request and answers nothing until the server goes
//   /redirect?to=<path>      302 to that path
//   /echo                    200 with the request's target (path and query) as the body
// Tests add their own endpoints through server() before issuing requests.
class LoopbackServer {
public:
    // Over plain HTTP.
    LoopbackServer();
    // Over HTTPS, with `certificate`.
    explicit LoopbackServer(const ServerCertificate& certificate);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Ends the server once its handlers have returned; the object's end does it too.
    void Stop();

    int Port() const { return m_port; }
    std::string Url(const std::string& target) const;
    httplib::Server& server() { return *m_server; }
    // The TLS sessions clients resumed here, without a whole handshake (HTTPS only).
    long ResumedSessions() const;

    // The n bytes the pattern endpoints send.
    static std::string PatternBytes(std::size_t n);

private:
    void Start();
    void AddBuiltInEndpoints();
    // Holds a handler until the server is going, so that stopping never waits on it.
    void WaitUntilStopping() const;

    std::atomic<bool> m_stopping = false;
    std::unique_ptr<httplib::Server> m_server;
    std::string m_scheme;
    int m_port = 0;
    std::thread m_thread;
};
