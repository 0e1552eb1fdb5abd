/*
 * Runs an OperatorServer in the test process on its own thread, returning only once it serves, and
 * stops it on Stop or destruction.
 */
#include "RunningOperator.h"

#include <chrono>
#include <stdexcept>

// Forces loopback and port 0 whatever the caller set, so tests never expose the server or clash on
// a fixed port.
RunningOperator::RunningOperator(Options options)
    : m_server([&options] {
          options.bind = "127.0.0.1";
          options.port = 0;
          return options;
      }()) {
    std::string error;
    if (!m_server.Open(error)) throw std::runtime_error(error);
    // After starting Serve, the constructor polls IsRunning every millisecond, so no test request
    // races the start.
    m_thread = std::thread([this] { m_server.Serve(); });
    while (!m_server.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RunningOperator::~RunningOperator() { Stop(); }

httplib::Client RunningOperator::Client() const {
    return httplib::Client(m_server.Url());
}

std::string RunningOperator::Url(const std::string& target) const {
    return m_server.Url() + target;
}

void RunningOperator::Stop() {
    // A thread that is not joinable means it already stopped, so calling Stop and then destroying
    // the object stops it once.
    if (!m_thread.joinable()) return;
    m_server.Stop();
    m_thread.join();
}

std::string GetBody(httplib::Client& client, const std::string& target) {
    const auto result = client.Get(target.c_str());
    // A failed request and any status other than 200 both give "(no answer)".
    return result && result->status == 200 ? result->body : "(no answer)";
}
