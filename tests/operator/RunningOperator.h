#pragma once

#include <httplib.h>

#include <string>
#include <thread>

#include "OperatorServer.h"

// The operator in this process on 127.0.0.1 and an ephemeral port, serving on
// its own thread until Stop or the end of the object.
class RunningOperator {
public:
    explicit RunningOperator(Options options = {});
    ~RunningOperator();
    RunningOperator(const RunningOperator&) = delete;
    RunningOperator& operator=(const RunningOperator&) = delete;

    // A client of it, not following redirects, over HTTPS when it serves
    // HTTPS (trusting the system's authorities until told others).
    httplib::Client Client() const;
    // "http://127.0.0.1:<port>" (or "https://...") and `target`.
    std::string Url(const std::string& target = "") const;
    // Stops it and waits until every request under way has been answered.
    void Stop();

private:
    OperatorServer m_server;
    std::thread m_thread;
};

// The body of the answer to a GET of `target` when it is 200, or "(no answer)".
std::string GetBody(httplib::Client& client, const std::string& target);
