// The warm-up before the login page: a hidden page of the client's profile
// asks the page's host for the site's icon alone, so that the page's own
// request finds a connection open; the page asked for next waits for that
// connection, but no longer than the warm-up's request had run.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "browser/BrowserWarmUp.h"
#include "support/BrowserInternals.h"
#include "support/LoopbackServer.h"
#include "support/ScopedEnv.h"

namespace {

constexpr int kWaitMs = 20000;

// The requests a loopback server took, each with the client's port: one
// port, one connection.
class RequestLog {
public:
    explicit RequestLog(LoopbackServer& server) {
        server.server().set_logger([this](const httplib::Request& request, const httplib::Response&) {
            const std::lock_guard lock(m_mutex);
            m_requests.push_back({request.path, request.remote_port});
        });
    }

    struct Request {
        std::string path;
        int port;
    };
    std::vector<Request> Requests() {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    std::mutex m_mutex;
    std::vector<Request> m_requests;
};

// Holds the icon's request until Release(), so that the warm-up's request runs
// as long as the test wants.
class HeldIcon {
public:
    explicit HeldIcon(LoopbackServer& server) {
        server.server().Get("/favicon.ico", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(m_mutex);
            m_asked = true;
            m_released.wait_for(lock, std::chrono::seconds(30), [this] { return m_release; });
            response.status = 404;
        });
    }
    ~HeldIcon() { Release(); }
    HeldIcon(const HeldIcon&) = delete;
    HeldIcon& operator=(const HeldIcon&) = delete;

    bool Asked() {
        const std::lock_guard lock(m_mutex);
        return m_asked;
    }
    void Release() {
        const std::lock_guard lock(m_mutex);
        m_release = true;
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_asked = false;
    bool m_release = false;
};

// Whether a warm-up's request runs: a wait is kept only then (and taken
// back here).
bool WarmUpRuns() {
    const bool runs = WhenBrowserWarm([] {});
    WhenBrowserWarm(nullptr);
    return runs;
}

TEST(BrowserWarmUp, AsksForTheIconAloneAndTheNextPageTakesItsConnection) {
    LoopbackServer server;
    const ScopedEnv listed("VEXLIN_PORTAL_HOST", server.Url("").c_str());
    // An idle connection stays as long as a browser's would.
    server.server().set_keep_alive_timeout(5);
    RequestLog log(server);
    server.server().Get("/mini/qv/login.php", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!DOCTYPE html><p>login</p>", "text/html");
    });
    WarmUpBrowserFor(server.Url("/mini/qv/login.php?from=client"));
    ASSERT_TRUE(WarmUpRuns());
    ASSERT_TRUE(QTest::qWaitFor([] { return !WarmUpRuns(); }, kWaitMs));
    ASSERT_EQ(log.Requests().size(), 1u);
    EXPECT_EQ(log.Requests()[0].path, "/favicon.ico");

    QWebEnginePage login(ClientProfile());
    login.load(QUrl(QString::fromStdString(server.Url("/mini/qv/login.php"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.Requests().size() == 2; }, kWaitMs));
    EXPECT_EQ(log.Requests()[1].path, "/mini/qv/login.php");
    EXPECT_EQ(log.Requests()[1].port, log.Requests()[0].port) << "the login page's own connection";
}

// A warm-up whose request the server holds until the test lets it go; the
// test ends with the warm-up over.
class HeldWarmUp : public ::testing::Test {
protected:
    void SetUp() override {
        WarmUpBrowserFor(m_server.Url("/mini/qv/login.php"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_icon.Asked(); }, kWaitMs));
    }
    void TearDown() override {
        m_icon.Release();
        EXPECT_TRUE(QTest::qWaitFor([] { return !WarmUpRuns(); }, kWaitMs));
    }

    LoopbackServer m_server;
    const ScopedEnv m_listed{"VEXLIN_PORTAL_HOST", m_server.Url("").c_str()};
    HeldIcon m_icon{m_server};
};

TEST_F(HeldWarmUp, TheNextPageIsToldOnceTheRequestIsOver) {
    // Long enough that the wait's bound is not what tells.
    QTest::qWait(700);
    std::optional<bool> endedWhenTold;
    ASSERT_TRUE(WhenBrowserWarm([&] { endedWhenTold = !WarmUpRuns(); }));
    m_icon.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return endedWhenTold.has_value(); }, kWaitMs));
    EXPECT_TRUE(*endedWhenTold);
}

TEST_F(HeldWarmUp, TheNextPageWaitsNoLongerThanTheRequestHadRun) {
    QTest::qWait(300);
    QElapsedTimer waited;
    waited.start();
    bool warm = false;
    ASSERT_TRUE(WhenBrowserWarm([&] { warm = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return warm; }, kWaitMs));
    // The request ran 300 ms and more, and still runs: the icon is held.
    EXPECT_GE(waited.elapsed(), 300);
    EXPECT_TRUE(WarmUpRuns());
}

TEST_F(HeldWarmUp, AWaitTakenBackIsNeverCalled) {
    int calls = 0;
    ASSERT_TRUE(WhenBrowserWarm([&] { ++calls; }));
    EXPECT_FALSE(WhenBrowserWarm(nullptr));
    m_icon.Release();
    ASSERT_TRUE(QTest::qWaitFor([] { return !WarmUpRuns(); }, kWaitMs));
    QTest::qWait(200);
    EXPECT_EQ(calls, 0);
}

// The warm-up asks for its one address: what the answer would lead it to,
// a redirect or the answer's own script, it does not ask for.
TEST(BrowserWarmUp, FollowsNothingTheAnswerLeadsTo) {
    LoopbackServer elsewhere;
    // Listed, so that the warm-up's own rule is what keeps it away.
    const ScopedEnv listed("VEXLIN_ADMIN_HOST", elsewhere.Url("").c_str());
    RequestLog elsewhereLog(elsewhere);
    const std::string target = elsewhere.Url("/elsewhere");
    const struct {
        const char* name;
        std::function<void(httplib::Response&)> answer;
    } cases[] = {
        {"redirect", [&](httplib::Response& response) { response.set_redirect(target); }},
        {"script",
         [&](httplib::Response& response) {
             response.status = 404;
             response.set_content("<!DOCTYPE html><script>location.href = '" + target + "';</script>",
                                  "text/html");
         }},
    };
    for (const auto& c : cases) {
        LoopbackServer server;
        const ScopedEnv portal("VEXLIN_PORTAL_HOST", server.Url("").c_str());
        server.server().Get("/favicon.ico", [&c](const httplib::Request&, httplib::Response& response) {
            c.answer(response);
        });
        WarmUpBrowserFor(server.Url("/mini/qv/login.php"));
        EXPECT_TRUE(QTest::qWaitFor([] { return !WarmUpRuns(); }, kWaitMs)) << c.name;
        QTest::qWait(500);
        EXPECT_TRUE(elsewhereLog.Requests().empty()) << c.name;
    }
}

TEST(BrowserWarmUp, AnAddressThatIsNoWebAddressAsksForNothing) {
    for (const char* address : {"", "file:///tmp/login.php", "about:blank", "ftp://127.0.0.1/"}) {
        WarmUpBrowserFor(address);
        EXPECT_FALSE(WarmUpRuns()) << address;
    }
}

}  // namespace
