#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/UrlFetch.h"
#include "support/FlawedServer.h"
#include "support/LoggingTest.h"
#include "support/LoopbackServer.h"
#include "support/TestAuthority.h"

namespace {

using Lines = std::vector<std::string>;

// The client trusts the test authority from its first request on.
const TestAuthority& g_trusted = TrustedTestAuthority();

class HttpsFetchTest : public LoggingTest {
protected:
    LoopbackServer m_server{TrustedTestAuthority().Issue("127.0.0.1")};
};

TEST_F(HttpsFetchTest, FetchesOverVerifiedTls) {
    ReplyBuffer buffer;
    EXPECT_TRUE(GetURLRet(m_server.Url("/bytes/10").c_str(), buffer));
    EXPECT_EQ(std::string(buffer.data()), LoopbackServer::PatternBytes(10));
    std::string body;
    std::string reason;
    EXPECT_TRUE(FetchBody(m_server.Url("/redirect?to=/bytes/3000"), 5000, body, reason));
    EXPECT_EQ(body, LoopbackServer::PatternBytes(3000));
    EXPECT_EQ(LogLines(), Lines{});
}

// The same connection, so no second handshake: the server sees the same client port.
TEST_F(HttpsFetchTest, ASecondRequestToTheHostReusesTheConnection) {
    m_server.server().Get("/port", [](const httplib::Request& request,
                                      httplib::Response& response) {
        response.set_content(std::to_string(request.remote_port), "text/plain");
    });
    ReplyBuffer first;
    ReplyBuffer second;
    ASSERT_TRUE(GetURLRet(m_server.Url("/port").c_str(), first));
    ASSERT_TRUE(GetURLRet(m_server.Url("/port").c_str(), second));
    EXPECT_NE(std::string(first.data()), "");
    EXPECT_EQ(std::string(second.data()), std::string(first.data()));
}

class HttpsRefusalTest : public LoggingTest, public ::testing::WithParamInterface<FlawCase> {
protected:
    FlawedServer m_server{GetParam().flaw};
};

TEST_P(HttpsRefusalTest, GetURLRetLogsWhyAndKeepsNothing) {
    const std::string url = m_server.Url("/bytes/10");
    ReplyBuffer buffer;
    buffer.fill('x');
    EXPECT_TRUE(GetURLRet(url.c_str(), buffer));
    EXPECT_EQ(std::string(buffer.data()), "");
    EXPECT_EQ(LogLines(), Lines{"读取网址" + url + "失败：" + GetParam().reason});
}

TEST_P(HttpsRefusalTest, FetchBodyFailsWithTheReason) {
    std::string body;
    std::string reason;
    EXPECT_FALSE(FetchBody(m_server.Url("/bytes/10"), 5000, body, reason));
    EXPECT_EQ(body, "");
    EXPECT_EQ(reason, "下载失败（错误码：" + std::to_string(GetParam().code) + "，" +
                          GetParam().reason + "）");
}

INSTANTIATE_TEST_SUITE_P(Flaws, HttpsRefusalTest, ::testing::ValuesIn(kFlawCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
