#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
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

// Without an X display there is nothing to show the game on: the client says
// so in one line and ends at once, before it touches its log.
TEST(CommandLine, WithoutAnXDisplayTheClientEndsAtOnceSayingWhy) {
    TempDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("WAYLAND_DISPLAY", "wayland-0");  // a Wayland session without XWayland
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setWorkingDirectory(QString::fromStdString(folder.path().string()));
    client.start(VEXLIN_EXECUTABLE, {});
    ASSERT_TRUE(client.waitForFinished(10000));
    EXPECT_NE(client.exitCode(), 0);
    EXPECT_EQ(client.readAllStandardError().toStdString(),
              "vexlin: no X display to show the windows on (DISPLAY is not set)\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Vexlin.log"));
}

// The options that never start the client take nothing after them: an extra
// argument is refused, not taken for a client's start.
TEST(CommandLine, OptionsThatStartNoClientRefuseExtraArguments) {
    TempDir folder;
    for (const char* option : {"--version", "--boss-key"}) {
        SCOPED_TRACE(option);
        QProcess client;
        client.setWorkingDirectory(QString::fromStdString(folder.path().string()));
        client.start(VEXLIN_EXECUTABLE, {option, "anything"});
        ASSERT_TRUE(client.waitForFinished(10000));
        EXPECT_EQ(client.exitCode(), 2);
        EXPECT_EQ(client.readAllStandardError().toStdString(),
                  std::string("vexlin: ") + option + " takes no arguments\n");
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "Vexlin.log"));
    }
}

// The launcher runs a program of the player's folder through the package's
// client: in the client's place (its process), from the file the way led to,
// with the arguments and the environment as they came; nothing runs when the
// way, or what stands in the program's place, fails.
TEST(CommandLine, TheLauncherRunsAProgramOfTheFolderOnlyWhereNoOneElseCanPutOne) {
    TempDir folder;
    const std::string path = folder.File("program");
    WriteFileBytes(path, "#!/bin/sh\necho \"$$ [$*] [$VEXLIN_LAUNCHER_REPAIRS]\"\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    std::filesystem::create_symlink(path, folder.File("link"));
    const std::string unsafe = "游戏没有启动：" + folder.path().string() +
                               " 可被其他用户写入，别的用户可以借此换掉游戏程序。"
                               "请在终端运行 chmod o-w " +
                               folder.path().string() + "，然后再启动游戏。";
    const struct {
        const char* name;
        const char* program;
        bool othersWrite;
        int status;
        std::string error;
    } cases[] = {
        {"a program of a folder whose way passes", "program", false, 0, ""},
        {"a link in the program's place", "link", false, 126,
         "vexlin: cannot run " + folder.File("link") + ": Permission denied\n"},
        {"no program", "missing", false, 127,
         "vexlin: cannot run " + folder.File("missing") + ": No such file or directory\n"},
        {"a folder others may write", "program", true, 77, "vexlin: " + unsafe + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::permissions(folder.path(), std::filesystem::perms::others_write,
                                     c.othersWrite ? std::filesystem::perm_options::add
                                                   : std::filesystem::perm_options::remove);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VEXLIN_LAUNCHER_REPAIRS", "repaired");
        QProcess run;
        run.setProcessEnvironment(environment);
        run.start(VEXLIN_EXECUTABLE,
                  {"--launcher-run", QString::fromStdString(folder.path().string()), c.program,
                   "two words", "--version"});
        ASSERT_TRUE(run.waitForStarted());
        const qint64 pid = run.processId();
        ASSERT_TRUE(run.waitForFinished(10000));
        EXPECT_EQ(run.exitCode(), c.status);
        EXPECT_EQ(run.readAllStandardError().toStdString(), c.error);
        const std::string ran =
            c.status == 0 ? std::to_string(pid) + " [two words --version] [repaired]\n" : "";
        EXPECT_EQ(run.readAllStandardOutput().toStdString(), ran);
    }
}

// The launcher asks before it makes or writes anything in the player's
// folder: a way that passes as far as it stands says nothing; one that fails
// gives the box's text, with what to do.
TEST(CommandLine, TheLaunchersCheckOfTheWayGivesTheReasonForTheBox) {
    TempDir folder;
    const std::string base = folder.path().string();
    WriteFileBytes(folder.File("file"), "not a folder");
    const struct {
        const char* name;
        std::string path;
        bool othersWrite;
        std::string refusal;
    } cases[] = {
        {"a folder that stands", base, false, ""},
        {"a folder still to be made", base + "/vexlin/client", false, ""},
        {"a folder others may write", base + "/vexlin/client", true,
         "游戏没有启动：" + base +
             " 可被其他用户写入，别的用户可以借此换掉游戏程序。请在终端运行 chmod o-w " + base +
             "，然后再启动游戏。"},
        {"a file on the way", base + "/file/client", false,
         "游戏没有启动：" + base +
             "/file 不是目录或是符号链接，游戏文件夹不能放在那里。"
             "请检查它，或换一个文件夹（设置 XDG_DATA_HOME）。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::permissions(folder.path(), std::filesystem::perms::others_write,
                                     c.othersWrite ? std::filesystem::perm_options::add
                                                   : std::filesystem::perm_options::remove);
        QProcess check;
        check.start(VEXLIN_EXECUTABLE, {"--launcher-check", QString::fromStdString(c.path)});
        ASSERT_TRUE(check.waitForFinished(10000));
        EXPECT_EQ(check.exitCode(), c.refusal.empty() ? 0 : 77);
        EXPECT_EQ(check.readAllStandardOutput().toStdString(),
                  c.refusal.empty() ? "" : c.refusal + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("vexlin")));
}

// The launcher's reason for not starting a game comes in a box of the
// client's; the player closes it and the program ends.
TEST(CommandLine, TheLaunchersMessageIsABoxThePlayerCloses) {
    QProcess box;
    box.start(VEXLIN_EXECUTABLE, {"--launcher-message", "游戏正在更新，请稍后再启动。"});
    ASSERT_TRUE(box.waitForStarted());
    QString window;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QProcess search;
            search.start("xdotool", {"search", "--name", "^潮汐$"});
            search.waitForFinished();
            window = QString::fromUtf8(search.readAllStandardOutput()).trimmed();
            return !window.isEmpty();
        },
        10000));
    EXPECT_EQ(box.state(), QProcess::Running);
    QProcess::execute("xdotool", {"windowfocus", "--sync", window});
    QProcess::execute("xdotool", {"key", "--window", window, "Return"});
    ASSERT_TRUE(box.waitForFinished(10000));
    EXPECT_EQ(box.exitCode(), 0);
}

}  // namespace
