/*
 * Runs GetURLRet against a loopback HTTP server and checks the reply buffer it fills and the log
 * lines it leaves. Each body case fills the buffer with 'x' first, so leftover bytes or a missing
 * terminator show up in the compared string. The other tests cover a closed port, a silent server
 * under a shortened receive timeout, the default of that timeout, a null URL and the User-Agent
 * the call sends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/ClosedPort.h"
#include "support/LoggingTest.h"
#include "service/UrlFetch.h"
#include "support/LoopbackServer.h"
#include "support/ScopedReceiveTimeout.h"

namespace {

using Lines = std::vector<std::string>;

// `name` becomes the test's parameter name, `target` is the path asked of the loopback server, and
// `body` is what the buffer must read as a C string afterwards.
struct BodyCase {
    const char* name;
    const char* target;
    std::string body;
};

class GetURLRetBodyTest : public LoggingTest, public ::testing::WithParamInterface<BodyCase> {
protected:
    LoopbackServer m_server;
};

TEST_P(GetURLRetBodyTest, FillsTheBufferInOrderAndTerminatesIt) {
    ReplyBuffer buffer;
    // With every byte 'x', an untouched buffer or a missing '\0' would show as x's in the compared
    // string rather than as the expected body.
    buffer.fill('x');
    EXPECT_TRUE(GetURLRet(m_server.Url(GetParam().target).c_str(), buffer));
    EXPECT_EQ(std::string(buffer.data()), GetParam().body);
    // This is checked for short bodies too, so the last byte must be '\0' wherever the body ends.
    EXPECT_EQ(buffer.back(), '\0');
    EXPECT_EQ(LogLines(), Lines{});
}

// The lambda names each instance after its case, e.g. Cases/GetURLRetBodyTest.OneTooMany/….
INSTANTIATE_TEST_SUITE_P(
    Cases, GetURLRetBodyTest,
    ::testing::Values(
        // whatever the server sends is the reply, status aside
        BodyCase{"Body", "/bytes/10", LoopbackServer::PatternBytes(10)},
        BodyCase{"EmptyBody", "/empty", ""}, BodyCase{"NotFoundPage", "/status/404", "status 404"},
        BodyCase{"Redirected", "/redirect?to=/bytes/10", LoopbackServer::PatternBytes(10)},
        BodyCase{"CutShort", "/drop-mid-body/600", LoopbackServer::PatternBytes(300)},
        // the buffer holds 1023 bytes; a longer body keeps its beginning
        BodyCase{"Exactly1023", "/bytes/1023", LoopbackServer::PatternBytes(1023)},
        BodyCase{"OneTooMany", "/bytes/1024", LoopbackServer::PatternBytes(1023)},
        BodyCase{"Long", "/bytes/5000", LoopbackServer::PatternBytes(1023)},
        BodyCase{"LongWithoutLength", "/no-length/3000", LoopbackServer::PatternBytes(1023)},
        // pieces are joined in order, the one that crosses the limit cut
        BodyCase{"Chunks", "/chunks/3/300", LoopbackServer::PatternBytes(900)},
        BodyCase{"ChunksPastTheLimit", "/chunks/4/500", LoopbackServer::PatternBytes(1023)}),
    [](const auto& info) { return std::string(info.param.name); });

using GetURLRetTest = LoggingTest;

// A refused connection still counts as success, with an empty string and no log line.
TEST_F(GetURLRetTest, AnUnreachableServerGivesAnEmptyBufferWithoutALogLine) {
    ReplyBuffer buffer;
    buffer.fill('x');
    EXPECT_TRUE(GetURLRet(ClosedPortUrl().c_str(), buffer));
    EXPECT_EQ(std::string(buffer.data()), "");
    EXPECT_EQ(LogLines(), Lines{});
}

TEST_F(GetURLRetTest, ASilentServerIsGivenUpAfterTheReceiveTimeOut) {
    // The 20-second bound is below the 30-second default, so passing shows the 2-second timeout
    // was used.
    const ScopedReceiveTimeout timeout(std::chrono::seconds(2));
    LoopbackServer server;
    ReplyBuffer buffer;
    buffer.fill('x');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(GetURLRet(server.Url("/silent").c_str(), buffer));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(std::string(buffer.data()), "");
    EXPECT_EQ(LogLines(), Lines{});
}

TEST(ReceiveTimeout, Is30SecondsUnlessChanged) {
    // SetReceiveTimeout returns the value it replaces: first the 30-second default, then the 2
    // seconds just set, which also puts the default back.
    EXPECT_EQ(SetReceiveTimeout(std::chrono::seconds(2)), std::chrono::seconds(30));
    EXPECT_EQ(SetReceiveTimeout(std::chrono::seconds(30)), std::chrono::seconds(2));
}

TEST_F(GetURLRetTest, ANullUrlFailsWithALogLine) {
    ReplyBuffer buffer{};
    EXPECT_FALSE(GetURLRet(nullptr, buffer));
    EXPECT_EQ(LogLines(), Lines{"读取网址URL为空！"});
}

TEST_F(GetURLRetTest, IntroducesItselfByName) {
    LoopbackServer server;
    // The handler echoes the request's User-Agent as the body, so the buffer shows the name
    // GetURLRet sends.
    server.server().Get("/agent", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.get_header_value("User-Agent"), "text/plain");
    });
    ReplyBuffer buffer;
    EXPECT_TRUE(GetURLRet(server.Url("/agent").c_str(), buffer));
    EXPECT_EQ(std::string(buffer.data()), "GetURLRet");
}

}  // namespace
