#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "OperatorState.h"
#include "Options.h"
#include "RequestLog.h"

// The operator's web services on one HTTP or HTTPS server.
class OperatorServer {
public:
    explicit OperatorServer(Options options);
    OperatorServer(const OperatorServer&) = delete;
    OperatorServer& operator=(const OperatorServer&) = delete;

    // Makes the release and signs it, opens the request log, if any, and
    // starts listening; false with the reason in `error` (one line) when any
    // of them cannot be done.
    bool Open(std::string& error);
    // Answers requests until Stop; false when it cannot. Open first.
    bool Serve();
    // Ends Serve, from any thread.
    void Stop();
    bool IsRunning() const;

    // The port listened on, once open: the chosen one for port 0.
    int Port() const { return m_port; }
    // "http://ADDR:PORT" ("https://..." with a certificate), once open.
    std::string Url() const;

private:
    void Record(const httplib::Request& request, const httplib::Response& response);

    bool IsTls() const { return !m_state.options.tlsCertificate.empty(); }

    OperatorState m_state;
    // An httplib::SSLServer with a certificate: every route and the log are
    // the same either way.
    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<RequestLog> m_log;
    int m_port = 0;
};
