#include "support/LoopbackServer.h"

#include <chrono>
#include <memory>

namespace {

// This is the most a streaming provider writes in one call.
constexpr std::size_t kPiece = 512;

std::size_t MatchNumber(const httplib::Request& request, int index) {
    // The route patterns capture only digits, so the capture holds a decimal number.
    return static_cast<std::size_t>(std::stoull(request.matches[index].str()));
}

// Writes pattern bytes [offset, offset + length) to the sink.
bool WritePattern(httplib::DataSink& sink, std::size_t offset, std::size_t length) {
    // It builds the prefix up to offset + length and sends only its tail. A byte therefore depends
    // on its position, not on how the body was sliced.
    const std::string all = LoopbackServer::PatternBytes(offset + length);
    return sink.write(all.data() + offset, length);
}

}  // namespace

LoopbackServer::LoopbackServer()
    : m_server(std::make_unique<httplib::Server>()), m_scheme("http") {
    Start();
}

LoopbackServer::LoopbackServer(const ServerCertificate& certificate)
    : m_server(std::make_unique<httplib::SSLServer>(certificate.certificateFile.c_str(),
                                                    certificate.keyFile.c_str())),
      m_scheme("https") {
    Start();
}

void LoopbackServer::Start() {
    // The client keeps its connections for the next request; the server's
    // threads wait this long for one when it stops.
    m_server->set_keep_alive_timeout(1);
    AddBuiltInEndpoints();
    m_port = m_server->bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks on this thread until stop. The loop below makes requests issued
    // right after construction find the server listening.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() { Stop(); }

void LoopbackServer::Stop() {
    // This is set before stop, so parked handlers return and the join does not wait on them.
    m_stopping = true;
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string LoopbackServer::Url(const std::string& target) const {
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + target;
}

long LoopbackServer::ResumedSessions() const {
    // The cast requires the HTTPS constructor. It counts session-cache hits of the server's
    // OpenSSL context.
    return SSL_CTX_sess_hits(static_cast<httplib::SSLServer&>(*m_server).ssl_context());
}

std::string LoopbackServer::PatternBytes(std::size_t n) {
    std::string bytes(n, '\0');
    // i*7 cycles every 26 bytes, and i/251 shifts the cycle every 251 bytes. For example, byte 0
    // is 'a', byte 1 is 'h', and byte 251 is (1757+1)%26 = 16, 'q'.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

void LoopbackServer::WaitUntilStopping() const {
    while (!m_stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void LoopbackServer::AddBuiltInEndpoints() {
    m_server->Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.status = static_cast<int>(MatchNumber(request, 1));
        response.set_content("status " + request.matches[1].str(), "text/plain");
    });
    m_server->Get("/empty", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("", "application/octet-stream");
    });
    m_server->Get(R"(/bytes/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(PatternBytes(MatchNumber(request, 1)), "application/octet-stream");
    });
    m_server->Get(R"(/chunks/(\d+)/(\d+))", [](const httplib::Request& request,
                                              httplib::Response& response) {
        const std::size_t count = MatchNumber(request, 1);
        const std::size_t size = MatchNumber(request, 2);
        // The counter is shared because the provider is called once per chunk. Call k writes bytes
        // k*size up to (k+1)*size, and done follows after count chunks. For example, /chunks/3/4
        // sends 0-3, 4-7, 8-11.
        auto sent = std::make_shared<std::size_t>(0);
        response.set_chunked_content_provider(
            "application/octet-stream", [count, size, sent](std::size_t, httplib::DataSink& sink) {
                if (*sent == count) {
                    sink.done();
                    return true;
                }
                return WritePattern(sink, (*sent)++ * size, size);
            });
    });
    m_server->Get(R"(/no-length/(\d+))", [](const httplib::Request& request,
                                          httplib::Response& response) {
        const std::size_t total = MatchNumber(request, 1);
        // offset is the total written so far, and each call sends at most kPiece bytes. For
        // example, total 1200 goes out as 512, 512 and 176, then done.
        response.set_content_provider("application/octet-stream",
                                      [total](std::size_t offset, httplib::DataSink& sink) {
                                          if (offset >= total) {
                                              sink.done();
                                              return true;
                                          }
                                          return WritePattern(sink, offset,
                                                              std::min(kPiece, total - offset));
                                      });
    });
    m_server->Get(R"(/slow/(\d+)/(\d+))", [](const httplib::Request& request,
                                           httplib::Response& response) {
        const std::size_t total = MatchNumber(request, 1);
        const auto pause = std::chrono::milliseconds(MatchNumber(request, 2));
        response.set_content_provider(
            total, "application/octet-stream",
            [total, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // The sleep comes before every slice, so n bytes take ceil(n/512) pauses.
                std::this_thread::sleep_for(pause);
                return WritePattern(sink, offset, std::min(kPiece, total - offset));
            });
    });
    m_server->Get(R"(/drop-mid-body/(\d+))", [](const httplib::Request& request,
                                              httplib::Response& response) {
        const std::size_t total = MatchNumber(request, 1);
        response.set_content_provider(
            total, "application/octet-stream",
            [total](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // Only the first half goes out, in slices capped at total/2. For example, 1000
                // announced bytes send 500, and then returning false cancels the response.
                if (offset >= total / 2) return false;  // cancels: the connection closes
                return WritePattern(sink, offset, std::min(kPiece, total / 2 - offset));
            });
    });
    m_server->Get(R"(/stall/(\d+))", [this](const httplib::Request& request,
                                          httplib::Response& response) {
        const std::size_t total = MatchNumber(request, 1);
        response.set_content_provider(
            total, "application/octet-stream",
            [this, total](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // The first call sends the whole first half. The next call parks until Stop and
                // then fails.
                if (offset < total / 2) return WritePattern(sink, offset, total / 2 - offset);
                WaitUntilStopping();
                return false;
            });
    });
    m_server->Get("/silent", [this](const httplib::Request&, httplib::Response&) {
        // No response is set; the handler just waits for the server to stop.
        WaitUntilStopping();
    });
    m_server->Get("/redirect", [](const httplib::Request& request, httplib::Response& response) {
        // The target is the raw value of the `to` query parameter.
        response.set_redirect(request.get_param_value("to"));
    });
    m_server->Get("/echo", [](const httplib::Request& request, httplib::Response& response) {
        // target keeps the query string as the client sent it.
        response.set_content(request.target, "text/plain");
    });
}
