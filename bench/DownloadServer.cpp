// Serves GET /file on 127.0.0.1: the byte count given as the first argument,
// with a Content-Length, from memory; over HTTPS when a certificate and its key
// follow (PEM files). Prints its port, then serves until killed.
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s BYTES [CERTIFICATE KEY]\n", argv[0]);
        return 2;
    }
    const std::size_t size = std::stoull(argv[1]);
    const std::string block(1 << 20, 'v');

    std::unique_ptr<httplib::Server> server;
    if (argc == 4) {
        server = std::make_unique<httplib::SSLServer>(argv[2], argv[3]);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    server->Get("/file", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            size, "application/octet-stream",
            [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                const std::size_t start = offset % block.size();
                return sink.write(block.data() + start, std::min(length, block.size() - start));
            });
    });
    const int port = server->bind_to_any_port("127.0.0.1");
    std::printf("%d\n", port);
    std::fflush(stdout);
    return server->listen_after_bind() ? 0 : 1;
}
