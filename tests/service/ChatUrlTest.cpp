/*
 * Checks GetChatURL against replies served by FakeGameEntryApi and LoopbackServer on a loopback
 * port, comparing both the returned address and the lines LoggingTest captured. One parameterised
 * suite feeds many reply bodies through the fake's /reply endpoint, and separate tests cover
 * chunked bodies, a 404 page, a closed port, a silent server, a null URL and the User-Agent header
 * sent. Every failed reply is expected to yield an empty address and exactly one log line naming
 * the URL.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/ClosedPort.h"
#include "FakeGameEntryApi.h"
#include "support/LoggingTest.h"
#include "service/ChatUrl.h"
#include "support/LoopbackServer.h"
#include "support/ScopedReceiveTimeout.h"

namespace {

using Lines = std::vector<std::string>;

// A well-formed reply that also carries an empty errmsg; several cases and the chunked test expect
// its address back.
const std::string kSuccess =
    R"({"errno":"0","errmsg":"","data":{"gsurl":"http://chat.test/room?id=7"}})";

// Builds a reply without errmsg; the address is pasted in raw, so it must not hold quotes or
// backslashes.
std::string SuccessWith(const std::string& address) {
    return R"({"errno":"0","data":{"gsurl":")" + address + R"("}})";
}

// An address that makes the reply of SuccessWith exactly `size` bytes long.
std::string AddressForReplyOf(std::size_t size) {
    // The skeleton SuccessWith("") is 33 bytes, so a 1023-byte reply takes a 990-byte address;
    // `size` must be at least 33 or the subtraction wraps.
    return std::string(size - SuccessWith("").size(), 'a');
}

class GetChatURLTest : public LoggingTest {
protected:
    // The single line every failed request is expected to log: the fixed message followed by the
    // URL asked for.
    Lines FailureLine(const std::string& url) const { return {"读取聊天网址失败1！" + url}; }

    FakeGameEntryApi m_api;
};

// `address` is what GetChatURL must return and `fails` whether the failure line must be logged.
struct ReplyCase {
    const char* name;
    std::string body;
    std::string address;
    bool fails;
};

class GetChatURLReplyTest : public GetChatURLTest,
                            public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(GetChatURLReplyTest, ReadsTheAddressOrLogsFailure) {
    m_api.SetReply(GetParam().body);
    const std::string url = m_api.Url("/reply");
    EXPECT_EQ(GetChatURL(url.c_str()), GetParam().address);
    // A successful reply, even one with no address, must log nothing at all.
    EXPECT_EQ(LogLines(), GetParam().fails ? FailureLine(url) : Lines{});
}

// The cases fix the edges: a 1023-byte reply still parses while a 1024-byte one does not, errno
// must be the string "0", and a boolean address is read as the text "true" though numbers and
// arrays fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetChatURLReplyTest,
    ::testing::Values(
        // success: the address, or none, without a log line
        ReplyCase{"Address", kSuccess, "http://chat.test/room?id=7", false},
        ReplyCase{"NoData", R"({"errno":"0","errmsg":""})", "", false},
        ReplyCase{"NullData", R"({"errno":"0","data":null})", "", false},
        ReplyCase{"NoAddress", R"({"errno":"0","data":{}})", "", false},
        ReplyCase{"NoErrorMessage", R"({"errno":"0","data":{"gsurl":"u"}})", "u", false},
        ReplyCase{"BooleanAddress", R"({"errno":"0","data":{"gsurl":true}})", "true", false},
        ReplyCase{"Exactly1023Bytes", SuccessWith(AddressForReplyOf(1023)), AddressForReplyOf(1023),
                  false},
        // the server refuses: errno is not the text "0"
        ReplyCase{"ErrorNumber", R"({"errno":"1","errmsg":"bad","data":{"gsurl":"u"}})", "", true},
        ReplyCase{"NoErrorNumber", R"({"data":{"gsurl":"u"}})", "", true},
        ReplyCase{"ErrorNumberTrue", R"({"errno":true,"data":{"gsurl":"u"}})", "", true},
        ReplyCase{"ErrorNumberFalse", R"({"errno":false,"data":{"gsurl":"u"}})", "", true},
        // not JSON at all, or cut off by the 1023-byte buffer
        ReplyCase{"EmptyBody", "", "", true}, ReplyCase{"NotJson", "<html>busy</html>", "", true},
        ReplyCase{"Over1023Bytes", SuccessWith(AddressForReplyOf(1024)), "", true},
        ReplyCase{"NestedTooDeep", std::string(1023, '['), "", true},
        // JSON of the wrong shape
        ReplyCase{"Array", R"(["0"])", "", true}, ReplyCase{"String", R"("0")", "", true},
        ReplyCase{"NumericErrorNumber", R"({"errno":0,"data":{"gsurl":"u"}})", "", true},
        ReplyCase{"ObjectErrorNumber", R"({"errno":{},"data":{"gsurl":"u"}})", "", true},
        ReplyCase{"NumericErrorMessage", R"({"errno":"0","errmsg":5,"data":{"gsurl":"u"}})", "",
                  true},
        ReplyCase{"ArrayErrorMessage", R"({"errno":"0","errmsg":[],"data":{"gsurl":"u"}})", "",
                  true},
        ReplyCase{"StringData", R"({"errno":"0","data":"u"})", "", true},
        ReplyCase{"ArrayData", R"({"errno":"0","data":["u"]})", "", true},
        ReplyCase{"ArrayAddress", R"({"errno":"0","data":{"gsurl":["u"]}})", "", true},
        ReplyCase{"NumericAddress", R"({"errno":"0","data":{"gsurl":7}})", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GetChatURLTest, JoinsABodyThatArrivesInPieces) {
    // A chunk size of 5 makes the fake send the body in many small pieces, which must be joined
    // before parsing.
    m_api.SetReply(kSuccess, 5);
    EXPECT_EQ(GetChatURL(m_api.Url("/reply").c_str()), "http://chat.test/room?id=7");
}

TEST_F(GetChatURLTest, ANotFoundPageIsAFailedReply) {
    // The fake's LoopbackServer answers this target with a 404 status; that counts as failure just
    // like a refused errno.
    const std::string url = m_api.Url("/status/404");
    EXPECT_EQ(GetChatURL(url.c_str()), "");
    EXPECT_EQ(LogLines(), FailureLine(url));
}

TEST_F(GetChatURLTest, AnUnreachableServerIsAFailedReply) {
    // Nothing listens on this port, so the connection itself fails.
    const std::string url = ClosedPortUrl();
    EXPECT_EQ(GetChatURL(url.c_str()), "");
    EXPECT_EQ(LogLines(), FailureLine(url));
}

TEST_F(GetChatURLTest, ASilentServerIsGivenUpAfterTheReceiveTimeOut) {
    // Shortens the receive timeout GetChatURL uses for the rest of this scope, so the wait on a
    // server that never answers is bounded.
    const ScopedReceiveTimeout timeout(std::chrono::seconds(2));
    LoopbackServer server;
    const std::string url = server.Url("/silent");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetChatURL(url.c_str()), "");
    // The generous 20-second limit only proves the call gave up, not the exact timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(LogLines(), FailureLine(url));
}

TEST_F(GetChatURLTest, ANullUrlIsLogged) {
    // A null URL is logged with its own message and makes no request.
    EXPECT_EQ(GetChatURL(nullptr), "");
    EXPECT_EQ(LogLines(), Lines{"申请读取聊天网址URL为空3！"});
}

TEST_F(GetChatURLTest, IntroducesItselfByName) {
    LoopbackServer server;
    // The handler echoes the request's User-Agent back as the address, so the result shows the
    // name the client sends.
    server.server().Get("/agent", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(SuccessWith(request.get_header_value("User-Agent")),
                             "application/json");
    });
    EXPECT_EQ(GetChatURL(server.Url("/agent").c_str()), "GetChatURL");
}

}  // namespace
