// The engine's switches as a player gives them to the built client, in
// QTWEBENGINE_CHROMIUM_FLAGS or after --webEngineArgs: one that weakens the
// engine is dropped and named in the log, the others reach the engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QTest>
#include <algorithm>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "ClientEnvironment.h"
#include "support/LoggingTest.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace {

using Lines = std::vector<std::string>;

// The operator, on two origins: the update and the login page on one, the
// API host on another. The login page reads a page of the API host, which
// lets no other origin read it (no CORS header), and reports what it got
// and whether its scripts have gc(), which --js-flags=--expose-gc gives them.
class TwoOriginOperator {
public:
    TwoOriginOperator() {
        m_api.server().Get("/secret", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("s3cret", "text/plain");
        });
        m_site.server().Get("/VexlinUpdate.php",
                            [](const httplib::Request&, httplib::Response& response) {
                                response.set_content("1.0.0.6", "text/plain");
                            });
        const std::string page =
            "<script>fetch('" + m_api.Url("/secret") +
            "').then(r => r.text()).then(t => 'read ' + t, () => 'refused')"
            ".then(got => fetch('/report?cross-origin=' + got + '&gc=' + typeof gc));"
            "</script>";
        m_site.server().Get("/mini/qv/login.php",
                            [page](const httplib::Request&, httplib::Response& response) {
                                response.set_content(page, "text/html");
                            });
        m_site.server().Get("/report",
                            [this](const httplib::Request& request, httplib::Response& response) {
                                const std::lock_guard lock(m_mutex);
                                m_report = request.get_param_value("cross-origin") + ", gc " +
                                           request.get_param_value("gc");
                                response.set_content("", "text/plain");
                            });
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = ClientEnvironment(m_site);
        environment.insert("VEXLIN_API_HOST", QString::fromStdString(m_api.Url("")));
        return environment;
    }
    std::string Report() {
        const std::lock_guard lock(m_mutex);
        return m_report;
    }

private:
    LoopbackServer m_api;
    LoopbackServer m_site;
    std::mutex m_mutex;
    std::string m_report;
};

// A port of 127.0.0.1 nothing listens on.
int FreePort() {
    const LoopbackServer closed;
    return closed.Port();
}

// Whether the engine's remote debugging answers on `port`.
bool DebuggingAnswers(int port) {
    httplib::Client client("127.0.0.1", port);
    const httplib::Result result = client.Get("/json/version");
    return result && result->status == 200 &&
           result->body.find("webSocketDebuggerUrl") != std::string::npos;
}

// How the player gives the switches: --disable-web-security, which weakens the
// engine, beside --js-flags=--expose-gc, and remote debugging.
struct Given {
    const char* name;
    bool onCommandLine;  // else in QTWEBENGINE_CHROMIUM_FLAGS
    Lines logged;        // the lines about them, beside the sandbox's
};

void PrintTo(const Given& given, std::ostream* out) { *out << given.name; }

class EngineSwitchesTest : public ::testing::TestWithParam<Given> {};

TEST_P(EngineSwitchesTest, AWeakeningSwitchIsDroppedAndNamedAndTheOthersReachTheEngine) {
    TwoOriginOperator server;
    TempDir folder;
    const int debugging = FreePort();
    const QString weakening = "--disable-web-security";
    const QString kept = "--js-flags=--expose-gc";
    QProcessEnvironment environment = server.Environment();
    environment.insert("XDG_STATE_HOME",
                       QString::fromStdString((folder.path() / "state").string()));
    QStringList arguments;
    if (GetParam().onCommandLine) {
        environment.remove("QTWEBENGINE_CHROMIUM_FLAGS");
        environment.insert("QTWEBENGINE_REMOTE_DEBUGGING", QString::number(debugging));
        arguments = {"--webEngineArgs", weakening, kept};
    } else {
        environment.insert(
            "QTWEBENGINE_CHROMIUM_FLAGS",
            weakening + " " + kept + " --remote-debugging-port=" + QString::number(debugging));
    }
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setWorkingDirectory(QString::fromStdString(folder.path().string()));
    client.start(VEXLIN_EXECUTABLE, arguments);
    ASSERT_TRUE(client.waitForStarted());

    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.Report().empty(); }, 30000));
    EXPECT_EQ(server.Report(), "refused, gc function");
    EXPECT_TRUE(DebuggingAnswers(debugging));
    client.terminate();
    EXPECT_TRUE(client.waitForFinished(10000));

    Lines expected = GetParam().logged;
    if (geteuid() == 0) expected.push_back("以 root 身份运行：浏览组件的沙盒已关闭");
    const Lines logged = ReadLogLines(folder.path() / "Vexlin.log");
    for (const std::string& line : expected) {
        EXPECT_TRUE(std::ranges::find(logged, line) != logged.end()) << "not in the log: " << line;
    }
}

const char kWarning[] = "：本机任何程序都可以操纵客户端的页面";

INSTANTIATE_TEST_SUITE_P(
    EngineSwitches, EngineSwitchesTest,
    ::testing::Values(
        Given{"Variable",
              false,
              {"浏览组件开关 --disable-web-security 用于关闭同源策略，已忽略（来自 "
               "QTWEBENGINE_CHROMIUM_FLAGS）",
               std::string("浏览组件的远程调试已打开（--remote-debugging-port，来自 "
                           "QTWEBENGINE_CHROMIUM_FLAGS）") +
                   kWarning}},
        Given{
            "CommandLine",
            true,
            {"浏览组件开关 --disable-web-security 用于关闭同源策略，已忽略（来自命令行）",
             std::string("浏览组件的远程调试已打开（QTWEBENGINE_REMOTE_DEBUGGING）") + kWarning}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
