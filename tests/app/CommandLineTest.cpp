#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>

#include "support/TempDir.h"

namespace {

// The launcher asks a player's copy its version while that copy may be
// running from the same folder: the answer touches neither its log nor the
// display.
TEST(CommandLine, VersionIsPrintedWithoutTouchingTheLogOrTheDisplay) {
    TempDir folder;
    WriteFileBytes(folder.path() / "Vexlin.log", "a running copy's log\r\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setWorkingDirectory(QString::fromStdString(folder.path().string()));
    client.start(VEXLIN_EXECUTABLE, {"--version"});
    ASSERT_TRUE(client.waitForFinished(10000));
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_EQ(client.readAllStandardOutput().toStdString(), "1.0.0.6\n");
    EXPECT_EQ(client.readAllStandardError().toStdString(), "");
    EXPECT_EQ(ReadFileBytes(folder.path() / "Vexlin.log"), "a running copy's log\r\n");
}

}  // namespace
