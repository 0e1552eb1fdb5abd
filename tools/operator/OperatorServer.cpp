/*
 * Wraps one httplib server, plain or TLS depending on whether a certificate was given, around the
 * shared OperatorState. The constructor registers every route set and the shared handlers: the
 * socket option, the reply delay, the empty-404 body and request logging. Open must then succeed
 * before Serve, because it makes the release, opens the log and binds the port that Serve listens
 * on. Stop ends Serve from another thread.
 */
#include "OperatorServer.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "HttpReplies.h"
#include "Routes.h"
#include "StreamedBytes.h"

OperatorServer::OperatorServer(Options options)
    : m_state(std::move(options)),
      m_server(IsTls() ? std::make_unique<httplib::SSLServer>(
                             m_state.options.tlsCertificate.c_str(), m_state.options.tlsKey.c_str())
                       : std::make_unique<httplib::Server>()) {
    httplib::Server& server = *m_server;
    AddUpdateRoutes(server, m_state);
    AddLoginRoutes(server, m_state);
    AddGameRoutes(server);
    AddPortalRoutes(server);
    // The library's default shares the port (SO_REUSEPORT), so a second
    // operator would start on a port already served; address reuse alone
    // still allows a quick restart.
    server.set_socket_options([](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // A distant server: every answer, found or not, comes that much later.
    server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        // Runs for every request, including ones no route matches. It then returns Unhandled so
        // that normal routing goes on.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_state.options.replyDelayMs));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        // Only a 404 whose body no handler filled gets a text body; other statuses and filled 404s
        // pass untouched.
        if (response.status == 404 && response.body.empty()) ReplyText(response, "404 Not Found");
    });
    server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        Record(request, response);
    });
}

bool OperatorServer::Open(std::string& error) {
    const Options& options = m_state.options;
    // The TLS server reports itself invalid when its certificate or key could not be loaded, so
    // nothing else is built.
    if (!m_server->is_valid()) {
        error = "cannot serve HTTPS with the certificate " + options.tlsCertificate +
                " and the key " + options.tlsKey;
        return false;
    }
    // The release is made before binding, so a bad key or setup file stops startup before any port
    // is taken.
    if (!MakeRelease(options, m_state.release, error)) return false;
    try {
        if (!options.requestLog.empty()) m_log = std::make_unique<RequestLog>(options.requestLog);
    } catch (const std::runtime_error& failure) {
        error = failure.what();
        return false;
    }
    // Cleared so that only an errno set by the bind below is appended to the message.
    errno = 0;
    // Port 0 lets the library choose and records the chosen port, negative on failure. A fixed
    // port is recorded only when binding succeeded, else -1, so m_port > 0 means bound.
    m_port = options.port == 0
                 ? m_server->bind_to_any_port(options.bind)
                 : (m_server->bind_to_port(options.bind, options.port) ? options.port : -1);
    if (m_port > 0) return true;
    error = "cannot listen on " + options.bind + " port " + std::to_string(options.port);
    if (errno != 0) error += std::string(": ") + std::strerror(errno);
    return false;
}

bool OperatorServer::Serve() { return m_server->listen_after_bind(); }

void OperatorServer::Stop() { m_server->stop(); }

bool OperatorServer::IsRunning() const { return m_server->is_running(); }

std::string OperatorServer::Url() const {
    const std::string& bind = m_state.options.bind;
    const bool v6 = bind.find(':') != std::string::npos;
    return (IsTls() ? "https://" : "http://") + (v6 ? "[" + bind + "]" : bind) + ":" + std::to_string(m_port);
}

void OperatorServer::Record(const httplib::Request& request, const httplib::Response& response) {
    // A streamed body counted what it wrote; a body given whole went out
    // whole, but for a HEAD.
    const std::size_t streamed = TakeStreamedBytes();
    // The streamed count is taken for every request, HEAD included, before deciding what was sent.
    const std::size_t sent = request.method == "HEAD" ? 0 : response.body.size() + streamed;
    // Without --request-log there is no log, and the counts are dropped.
    if (m_log) m_log->Record(request.method, request.target, response.status, sent);
}
