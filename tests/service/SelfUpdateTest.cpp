#include "service/SelfUpdate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/LoggingTest.h"
#include "support/RecordingProcess.h"
#include "util/FileLock.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class SelfUpdateTest : public LoggingTest {
protected:
    void SetUp() override {
        LoggingTest::SetUp();
        m_process.executable = (fs::current_path() / "client").string();
        WriteFileBytes(m_process.executable, "the client");
        WriteFileBytes(m_update.Folder() + SelfUpdate::kSetupFileName, "#!/bin/sh\n");
    }

    std::string Backup() const { return m_process.executable + "1.0.0.6"; }
    static bool Has(const Lines& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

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
// change between the check and the start.
TEST_F(SelfUpdateTest, AFolderOthersCanWriteIsNoPlaceToUpdate) {
    SelfUpdate checked("the operator's key");
    fs::permissions(fs::current_path(), fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(checked.Lock());
    EXPECT_EQ(LogLines(), Lines{"程序目录" + m_update.Folder() + "可被其他用户写入，不在此升级。"});
    fs::permissions(fs::current_path(), fs::perms::others_write, fs::perm_options::remove);
    EXPECT_TRUE(checked.Lock());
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

}  // namespace
