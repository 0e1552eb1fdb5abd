// The warm-up before the login page: the engine opens a connection to the
// page's host and asks it for the site's icon alone, so that the page's own
// request finds the connection open.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>
#include <string>

#include "browser/BrowserWarmUp.h"

namespace {

// A listening socket on 127.0.0.1 and an ephemeral port that speaks no
// protocol: what comes in is there to be read.
class Listener {
public:
    Listener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), length);
        listen(m_fd, 8);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~Listener() {
        if (m_accepted >= 0) close(m_accepted);
        close(m_fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    bool Accept() {
        if (m_accepted < 0) m_accepted = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK);
        return m_accepted >= 0;
    }
    // What the accepted connection has brought so far.
    std::string Received() {
        char buffer[4096];
        const ssize_t got = recv(m_accepted, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }

private:
    int m_fd = -1;
    int m_accepted = -1;
    int m_port = 0;
};

TEST(BrowserWarmUp, ConnectsToTheHostAskingOnlyForItsIcon) {
    Listener host;
    WarmUpBrowserFor(host.Origin() + "/mini/qv/login.php?from=client");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Accept(); }, 20000));
    std::string request;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            request += host.Received();
            return request.find("\r\n\r\n") != std::string::npos;
        },
        10000));
    EXPECT_EQ(request.rfind("GET /favicon.ico HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_EQ(request.find("login.php"), std::string::npos) << request;
    QTest::qWait(500);
    EXPECT_EQ(host.Received(), "");
}

}  // namespace
