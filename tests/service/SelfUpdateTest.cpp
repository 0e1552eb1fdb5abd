#include "service/SelfUpdate.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/LoggingTest.h"
#include "support/LoopbackServer.h"
#include "support/RecordingProcess.h"
#include "support/Releases.h"
#include "support/ScopedEnv.h"
#include "SpareUsers.h"
#include "util/FileLock.h"
#include "util/Log.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

bool Has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class SelfUpdateTest : public LoggingTest {
protected:
    void SetUp() override {
        LoggingTest::SetUp();
        m_process.executable = (fs::current_path() / "client").string();
        WriteFileBytes(m_process.executable, "the client");
        // A setup that does nothing, and reads nothing once started.
        WriteFileBytes(m_update.Folder() + SelfUpdate::kSetupFileName, "#!/bin/true\n");
    }

    std::string Backup() const { return m_process.executable + "1.0.0.6"; }

    RecordingProcess m_process;
    SelfUpdate m_update{""};
};

// The setup is told where the executable went, in the environment and in a
// file beside it, and gets the install lock to hold until it ends.
TEST_F(SelfUpdateTest, HandsTheSetupTheBackupAndTheInstallLock) {
    EXPECT_EQ(m_update.Folder(), (fs::current_path() / "").string());
    ASSERT_TRUE(m_update.Lock());
    FileLock otherCopy;
    EXPECT_FALSE(otherCopy.TryLock(m_update.Folder() + "update.lock"));
    ASSERT_TRUE(m_update.Prepare("1.0.0.7"));
    ASSERT_TRUE(m_update.Install());
    EXPECT_EQ(m_process.started, Lines{m_update.Folder() + "KobSetup.exe"});
    EXPECT_EQ(m_process.exitCodes, std::vector<unsigned>{0});
    EXPECT_EQ(ReadFileBytes(Backup()), "the client");
    EXPECT_EQ(ReadFileBytes("update.backup"), "client1.0.0.6\n");
    EXPECT_TRUE(Has(m_process.environment, "VEXLIN_BACKUP=" + Backup()));
    EXPECT_TRUE(Has(m_process.environment, "VEXLIN_EXECUTABLE=" + m_process.executable));
    EXPECT_TRUE(Has(m_process.environment, "VEXLIN_INSTALL_LOCK_FD=3"));
    EXPECT_GE(m_process.passed, 0);
    EXPECT_EQ(LogLines(), Lines{});
}

// A build that checks its updates takes none from a folder another user could
// change between the check and the start, and tells the player how to mend
// it: the folder from "~" when it is in the home.
TEST_F(SelfUpdateTest, AFolderOthersCanWriteIsNoPlaceToUpdate) {
    SelfUpdate checked("the operator's key");
    const std::string folder = fs::current_path().string();
    fs::permissions(folder, fs::perms::others_write, fs::perm_options::add);
    const struct {
        std::string home;
        std::string note;
    } homes[] = {
        {"/nonexistent", "为安全未更新，请运行 chmod o-w " + folder},
        {fs::current_path().parent_path().string(),
         "为安全未更新，请运行 chmod o-w ~/" + fs::current_path().filename().string()},
    };
    for (const auto& h : homes) {
        SCOPED_TRACE(h.home);
        const ScopedEnv home("HOME", h.home.c_str());
        InitLog();
        EXPECT_FALSE(checked.Lock());
        EXPECT_EQ(LogLines(),
                  Lines{"客户端目录链不安全，不在此升级：" + folder + "（可被其他用户写入）"});
        EXPECT_EQ(checked.PutOffNote(), h.note);
    }
    fs::permissions(folder, fs::perms::others_write, fs::perm_options::remove);
    EXPECT_TRUE(checked.Lock());
    EXPECT_EQ(checked.PutOffNote(), "");
}

// Whatever stands in the setup's place that is no plain file (a FIFO, which
// an open for reading would wait on for ever) is refused at once, with
// nothing moved or started.
TEST_F(SelfUpdateTest, ASetupThatIsNoPlainFileIsRefusedAtOnce) {
    const std::string setup = m_update.Folder() + SelfUpdate::kSetupFileName;
    fs::remove(setup);
    ASSERT_EQ(mkfifo(setup.c_str(), 0600), 0);
    // Lets an install that waits on the FIFO go on, so that it fails
    // instead of holding the suite.
    std::atomic<bool> installed = false;
    std::thread writer([&] {
        for (int tries = 0; !installed && tries < 100; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int fd = tries >= 20 ? open(setup.c_str(), O_WRONLY | O_NONBLOCK) : -1;
            if (fd >= 0) close(fd);
        }
    });
    EXPECT_FALSE(m_update.Install());
    installed = true;
    writer.join();
    EXPECT_EQ(LogLines(), Lines{"文件" + setup + "校验失败：不是普通文件"});
    EXPECT_EQ(ReadFileBytes(m_process.executable), "the client");
    EXPECT_FALSE(fs::exists(Backup()));
    EXPECT_TRUE(m_process.started.empty());
}

// Taken twice, the lock stays held throughout.
TEST_F(SelfUpdateTest, LockingAgainKeepsTheLock) {
    ASSERT_TRUE(m_update.Lock());
    ASSERT_TRUE(m_update.Lock());
    FileLock otherCopy;
    EXPECT_FALSE(otherCopy.TryLock(m_update.Folder() + "update.lock"));
}

TEST_F(SelfUpdateTest, ALockThatCannotBeOpenedIsNoUpdate) {
    // A folder in the lock's place cannot be opened for writing.
    fs::create_directory("update.lock");
    EXPECT_FALSE(m_update.Lock());
    EXPECT_EQ(LogLines(), Lines{"打开升级锁文件" + m_update.Folder() + "update.lock失败！错误码：21"});
}

// The setup cannot start, and meanwhile something took the executable's name:
// the client is left under its backup name and says so.
TEST_F(SelfUpdateTest, AnExecutableThatCannotGetItsNameBackIsLogged) {
    m_process.startError = ENOEXEC;
    m_process.whileStarting = [&] { WriteFileBytes(m_process.executable, "another"); };
    EXPECT_FALSE(m_update.Install());
    EXPECT_EQ(LogLines(), (Lines{"启动新进程失败[Error Code = 8]！" + m_process.executable,
                                 "重命名和启动新进程遭遇Exception[Error Code = 17]！"}));
    EXPECT_EQ(ReadFileBytes(Backup()), "the client");
    EXPECT_EQ(ReadFileBytes("update.backup"), "client1.0.0.6\n");
    EXPECT_TRUE(m_process.exitCodes.empty());
}

TEST_F(SelfUpdateTest, ASetupThatCannotStartLeavesNoBackupRecord) {
    m_process.startError = ENOEXEC;
    EXPECT_FALSE(m_update.Install());
    EXPECT_EQ(ReadFileBytes(m_process.executable), "the client");
    EXPECT_FALSE(fs::exists("update.backup"));
}

// The install starts only the setup the operator signed, read through the
// folder it holds: bytes changed since the download, or a link in the
// setup's place, are refused with nothing moved or started.
TEST_F(SelfUpdateTest, TheInstallStartsOnlyTheSignedSetup) {
    const OperatorKeys keys;
    keys.WriteTo(fs::current_path() / "keys");
    const std::string signedSetup = "#!/bin/true\n# release 1.0.0.7\n";
    LoopbackServer server;
    PublishRelease(server, "1.0.0.7", signedSetup, "keys");
    const ScopedEnv host("VEXLIN_RESOURCE_HOST", server.Url("").c_str());
    const std::string setup = m_update.Folder() + SelfUpdate::kSetupFileName;
    const struct {
        const char* name;
        std::function<void()> place;
        const char* refusal;  // null: started
    } cases[] = {
        {"other bytes", [&] { WriteFileBytes(setup, "#!/bin/true\n# theirs\n"); }, "SHA-256不符"},
        {"a link to the signed bytes",
         [&] {
             WriteFileBytes("elsewhere", signedSetup);
             fs::create_symlink(fs::current_path() / "elsewhere", setup);
         },
         "无法读取，错误码：40"},
        {"the signed bytes", [&] { WriteFileBytes(setup, signedSetup); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelfUpdate checked(keys.RootsPem());
        ASSERT_TRUE(checked.Lock());
        ASSERT_TRUE(checked.Prepare("1.0.0.7"));
        fs::remove(setup);
        c.place();
        EXPECT_EQ(checked.Install(), c.refusal == nullptr);
        const std::string line = "文件" + setup + "校验失败：" + (c.refusal ? c.refusal : "");
        EXPECT_EQ(Has(LogLines(), line), c.refusal != nullptr);
        EXPECT_EQ(m_process.started.empty(), c.refusal != nullptr);
        EXPECT_EQ(fs::exists(m_process.executable), c.refusal != nullptr);
    }
    EXPECT_EQ(ReadFileBytes(Backup()), "the client");
}

// The player's copy, in a folder of their own inside one of theirs, with the
// lock taken; then someone swaps the client's folder for one with a setup and
// a client of their own, and the install comes. The client runs as the player in a
// child process; the swap is made by `swapper`, after `opening` (a command
// the player runs) if any. What the install did, and whether either setup
// ran.
class SwapTest : public LoggingTest {
protected:
    struct Outcome {
        bool locked = false;
        bool installed = false;
        bool started = false;
        bool swapped = false;
        bool setupRan = false;
        bool plantedRan = false;
    };

    void SetUp() override {
        LoggingTest::SetUp();
        if (!CanActAsSpareUsers()) GTEST_SKIP() << "acting as two users takes root";
        const fs::path base = fs::current_path();
        chmod(base.c_str(), 0755);
        GiveTo("Vexlin.log", kPlayer, 0600);
        fs::create_directories(m_games / "client");
        fs::create_directory(base / "marks");
        chmod((base / "marks").c_str(), 0777);
        WriteFileBytes(m_games / "client/client", "the client");
        WriteFileBytes(m_games / "client/KobSetup.exe", "#!/bin/sh\ntouch " + Mark("setup") + "\n");
        for (const char* file : {"client/client", "client/KobSetup.exe"}) {
            GiveTo(m_games / file, kPlayer, 0600);
        }
        GiveTo(m_games / "client", kPlayer, 0700);
        GiveTo(m_games, kPlayer, 0755);
    }

    std::string Mark(const std::string& name) const {
        return (fs::current_path() / "marks" / name).string();
    }

    Outcome Run(uid_t swapper, const std::string& opening = {}) {
        int toChild[2];
        int toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0) return {};
        const pid_t child = fork();
        if (child == 0) PlayTheClient(toChild[0], toParent[1]);
        char locked = 0;
        Outcome outcome;
        outcome.locked = read(toParent[0], &locked, 1) == 1 && locked == 1;
        if (!opening.empty()) RunAs(kPlayer, opening);
        // Another user's folder lets the player write in it, as the install
        // needs; the player's own is as private as the one it replaces.
        const std::string mode = swapper == kPlayer ? "0700" : "0777";
        const std::string games = m_games.string();
        outcome.swapped = RunAs(swapper, "cd " + games + " && mv client old && mkdir -m " + mode +
                                         " client && "
                                         "printf \"#!/bin/sh\\ntouch " + Mark("planted") +
                                         "\\n\" >client/KobSetup.exe && chmod 755 client/KobSetup.exe && "
                                         "echo theirs >client/client");
        EXPECT_EQ(write(toChild[1], "s", 1), 1);
        int status = 0;
        waitpid(child, &status, 0);
        const int result = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        outcome.installed = (result & 1) != 0;
        outcome.started = (result & 2) != 0;
        outcome.setupRan = outcome.started && WaitForFile(Mark("setup"));
        outcome.plantedRan = fs::exists(Mark("planted"));
        for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
        return outcome;
    }

    // In the child: the client as the player, with a build's key; the
    // install waits for the swap. Tells the outcome by its exit code.
    [[noreturn]] void PlayTheClient(int fromParent, int toParent) {
        const gid_t group = kPlayer;
        if (setgroups(0, nullptr) != 0 || setresgid(group, group, group) != 0 ||
            setresuid(kPlayer, kPlayer, kPlayer) != 0) {
            _exit(100);
        }
        RecordingProcess process;
        process.executable = (m_games / "client/client").string();
        SelfUpdate update("the operator's key");
        const char locked = update.Lock() ? 1 : 0;
        char swapped = 0;
        if (write(toParent, &locked, 1) != 1 || read(fromParent, &swapped, 1) != 1) _exit(101);
        const bool installed = locked == 1 && update.Install();
        _exit((installed ? 1 : 0) | (process.started.empty() ? 0 : 2));
    }

    const fs::path m_games = fs::current_path() / "games";
};

// Nobody else may write the way to the client's folder: the other user's
// swap fails, and the player's own setup runs.
TEST_F(SwapTest, AnotherUserCannotSwapAFolderOnAWayTheyCannotWrite) {
    const Outcome outcome = Run(kOtherUser);
    EXPECT_TRUE(outcome.locked);
    EXPECT_FALSE(outcome.swapped);
    EXPECT_TRUE(outcome.installed);
    EXPECT_TRUE(outcome.setupRan);
    EXPECT_FALSE(outcome.plantedRan);
}

// The player lets others write the parent after the lock was taken, and the
// other user swaps the client's folder: the install refuses, naming the
// parent, and neither setup runs.
TEST_F(SwapTest, AFolderSwappedByAnotherUserIsRefusedBeforeTheStart) {
    const Outcome outcome = Run(kOtherUser, "chmod 0777 " + m_games.string());
    EXPECT_TRUE(outcome.locked);
    EXPECT_TRUE(outcome.swapped);
    EXPECT_FALSE(outcome.installed);
    EXPECT_FALSE(outcome.started);
    EXPECT_FALSE(outcome.plantedRan);
    EXPECT_TRUE(Has(LogLines(), "客户端目录链不安全，拒绝安装：" + m_games.string() +
                                    "（可被其他用户写入）"));
    EXPECT_EQ(ReadFileBytes(m_games / "old/client"), "the client");
}

// The player's own hand swaps it: the way passes, but the folder is not the
// one the lock was taken in.
TEST_F(SwapTest, AFolderSwappedSinceTheLockIsRefused) {
    const Outcome outcome = Run(kPlayer);
    EXPECT_TRUE(outcome.locked);
    EXPECT_TRUE(outcome.swapped);
    EXPECT_FALSE(outcome.installed);
    EXPECT_FALSE(outcome.started);
    EXPECT_FALSE(outcome.plantedRan);
    EXPECT_TRUE(Has(LogLines(), "客户端目录链不安全，拒绝安装：" + (m_games / "client/").string() +
                                    "（已不是加锁时的目录）"));
}

}  // namespace
