#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "ClientEnvironment.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace {

// On a desktop without a session bus, the bus library starts one with
// dbus-launch the first time anything in the process asks for the bus. Here
// that program is one that never answers: the client must still go on to its
// update check.
TEST(SessionBus, AbsentOneIsNotWaitedFor) {
    LoopbackServer server;
    std::atomic<int> updateChecks = 0;
    server.server().Get("/VexlinUpdate.php",
                        [&](const httplib::Request&, httplib::Response& response) {
                            ++updateChecks;
                            response.set_content("1.0.0.6", "text/plain");
                        });
    TempDir folder;
    TempDir programs;
    const std::filesystem::path launcher = programs.path() / "dbus-launch";
    std::ofstream(launcher) << "#!/bin/sh\nexec sleep 60\n";
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);

    QProcessEnvironment environment = ClientEnvironment(server);
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("PATH", QString::fromStdString(programs.path().string()) + ":" +
                                   environment.value("PATH"));
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setWorkingDirectory(QString::fromStdString(folder.path().string()));
    client.start(VEXLIN_EXECUTABLE, {});
    ASSERT_TRUE(client.waitForStarted());

    EXPECT_TRUE(QTest::qWaitFor([&] { return updateChecks > 0; }, 20000));
    client.kill();
    client.waitForFinished();
}

}  // namespace
