#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "ClientEnvironment.h"
#include "support/LoggingTest.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace {

// On a desktop without a session bus, the bus library starts one with
// dbus-launch the first time anything in the process asks for the bus. Here
// that program is one that never answers: the client started from `folder`
// with `executable` must still go on to show its login page.
void ExpectNoWaitForTheBus(const std::filesystem::path& folder, const QString& executable,
                           const QStringList& extraEnvironment) {
    LoopbackServer server;
    std::atomic<int> loginPages = 0;
    server.server().Get("/VexlinUpdate.php",
                        [&](const httplib::Request&, httplib::Response& response) {
                            response.set_content("1.0.0.6", "text/plain");
                        });
    server.server().Get("/mini/qv/login.php",
                        [&](const httplib::Request&, httplib::Response& response) {
                            ++loginPages;
                            response.set_content("<html><body>login</body></html>", "text/html");
                        });
    TempDir programs;
    const std::filesystem::path launcher = programs.path() / "dbus-launch";
    std::ofstream(launcher) << "#!/bin/sh\nexec sleep 60\n";
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);

    QProcessEnvironment environment = ClientEnvironment(server);
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("PATH", QString::fromStdString(programs.path().string()) + ":" +
                                   environment.value("PATH"));
    for (const QString& variable : extraEnvironment) {
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
    }
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setWorkingDirectory(QString::fromStdString(folder.string()));
    client.start(executable, {});
    ASSERT_TRUE(client.waitForStarted());

    EXPECT_TRUE(QTest::qWaitFor([&] { return loginPages > 0; }, 20000));
    client.kill();
    client.waitForFinished();
}

TEST(SessionBus, AbsentOneIsNotWaitedFor) {
    TempDir folder;
    ExpectNoWaitForTheBus(folder.path(), VEXLIN_EXECUTABLE, {});
}

// On a Wayland session the boss key would go through the desktop's portal,
// on the session bus: without a bus, it is grabbed at once, and the log says why.
TEST(SessionBus, AbsentOneOnAWaylandSessionLeavesTheBossKeyToTheKeyGrab) {
    TempDir folder;
    const std::filesystem::path copy = folder.path() / "vexlin";
    std::filesystem::copy_file(VEXLIN_EXECUTABLE, copy);
    WriteFileBytes(folder.path() / "QZConfig.ini", "[Config]\r\nHotKey=196698\r\n");
    ExpectNoWaitForTheBus(folder.path(), QString::fromStdString(copy.string()),
                          {"XDG_SESSION_TYPE=wayland"});
    const std::vector<std::string> lines = ReadLogLines(folder.path() / "Vexlin.log");
    EXPECT_NE(std::ranges::find(lines, "全局快捷键门户不可用（没有会话总线），热键改用 X11 按键抓取"),
              lines.end());
    EXPECT_EQ(ReadFileBytes(folder.path() / "QZConfig.ini"), "[Config]\r\nHotKey=196698\r\n");
}

}  // namespace
