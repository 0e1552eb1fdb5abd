#include "service/SelfUpdate.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/LoggingTest.h"
#include "util/FileLock.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The process as the update sees it: a client executable in the test's
// folder; starting a program and ending the process are written down, and a
// start can be made to fail.
class FakeProcess : public IUpdateProcess {
public:
    std::string ExecutablePath() override { return executable; }
    std::string StartExecutablePath() override { return executable; }
    bool StartProgram(const std::string& program, const std::vector<std::string>&) override {
        started.push_back(program);
        if (whileStarting) whileStarting();
        errno = startError;
        return startError == 0;
    }
    void EndProcess(unsigned exitCode) override { exitCodes.push_back(exitCode); }

    std::string executable = (fs::current_path() / "client").string();
    int startError = 0;
    // What happens in the folder while the setup starts.
    std::function<void()> whileStarting;
    Lines started;
    std::vector<unsigned> exitCodes;
};

class SelfUpdateTest : public LoggingTest {
protected:
    void SetUp() override {
        LoggingTest::SetUp();
        WriteFileBytes(m_process.executable, "the client");
        WriteFileBytes(m_update.Folder() + SelfUpdate::kSetupFileName, "#!/bin/sh\n");
    }

    std::string Backup() const { return m_process.executable + "1.0.0.6"; }

    FakeProcess m_process;
    SelfUpdate m_update{m_process};
};

TEST_F(SelfUpdateTest, WorksInTheExecutablesFolder) {
    EXPECT_EQ(m_update.Folder(), (fs::current_path() / "").string());
    ASSERT_TRUE(m_update.Lock());
    FileLock otherCopy;
    EXPECT_FALSE(otherCopy.TryLock(m_update.Folder() + "update.lock"));
    ASSERT_TRUE(m_update.Install());
    EXPECT_EQ(m_process.started, Lines{m_update.Folder() + "KobSetup.exe"});
    EXPECT_EQ(m_process.exitCodes, std::vector<unsigned>{0});
    EXPECT_EQ(ReadFileBytes(Backup()), "the client");
    EXPECT_EQ(LogLines(), Lines{});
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
    EXPECT_TRUE(m_process.exitCodes.empty());
}

}  // namespace
