#include "util/Log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class LogTest : public ::testing::Test {
protected:
    std::string LogBytes() const { return ReadFileBytes(m_dir.path() / "Vexlin.log"); }

    TempDir m_dir;
    ScopedCurrentDir m_cwd{m_dir.path()};
};

// Each start's log is its own, the run before it kept aside for a report
// that names that run; older runs go.
TEST_F(LogTest, EachStartEmptiesTheFileAndKeepsTheLastRunAside) {
    InitLog();
    WriteLog("first run");
    InitLog();
    WriteLog("second run %d", 2);
    EXPECT_EQ(LogBytes(), "second run 2\r\n");
    EXPECT_EQ(ReadFileBytes(m_dir.path() / "Vexlin.log.1"), "first run\r\n");
    InitLog();
    EXPECT_EQ(LogBytes(), "");
    EXPECT_EQ(ReadFileBytes(m_dir.path() / "Vexlin.log.1"), "second run 2\r\n");
}

// The log may hold signed addresses: only the player reads it, also one an
// earlier version left readable by others.
TEST_F(LogTest, TheFileIsThePlayersAlone) {
    const fs::path log = m_dir.path() / "Vexlin.log";
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "left 0644 by an earlier version" : "new");
        fs::remove(log);
        if (existing) {
            WriteFileBytes(log, "old");
            fs::permissions(log, fs::perms(0644));
        }
        InitLog();
        WriteLog("line");
        EXPECT_EQ(fs::status(log).permissions(), fs::perms(0600));
    }
}

TEST_F(LogTest, StoresChineseAsCodePage936WithCrLf) {
    InitLog();
    WriteLog("读取网址失败！%s", "http://h/a");
    // 读 取 网 址 失 败 ！ in GBK
    EXPECT_EQ(LogBytes(),
              "\xB6\xC1\xC8\xA1\xCD\xF8\xD6\xB7\xCA\xA7\xB0\xDC\xA3\xA1http://h/a\r\n");
}

TEST_F(LogTest, CharactersWithoutAGbkFormBecomeQuestionMarks) {
    InitLog();
    WriteLog("a\xF0\x9F\x8C\x8A" "b\xFF" "c");  // an emoji and a malformed byte
    EXPECT_EQ(LogBytes(), "a?b?c\r\n");
}

TEST_F(LogTest, EachByteOfAnOverlongFormBecomesAQuestionMark) {
    InitLog();
    WriteLog("a\xF0\x87\x8D\xA9" "b");  // U+7369 in four bytes instead of three
    EXPECT_EQ(LogBytes(), "a????b\r\n");
}

TEST_F(LogTest, LineFeedsInsideAMessageBecomeCrLf) {
    InitLog();
    WriteLog("one\ntwo");
    EXPECT_EQ(LogBytes(), "one\r\ntwo\r\n");
}

TEST_F(LogTest, LongMessagesAreCutAt511UnitsOnACharacterBoundary) {
    InitLog();
    // 510 ASCII units, then a character outside the basic plane (two units) that no longer fits
    WriteLog("%s\xF0\x9F\x8C\x8A" "tail", std::string(510, 'x'));
    EXPECT_EQ(LogBytes(), std::string(510, 'x') + "\r\n");
}

TEST_F(LogTest, FormatsKeepThePrintfConvention) {
    InitLog();
    WriteLog("QueryInfoStatusCode状态非HTTP_STATUS_OK, dwRet == %d, 错误码：%d", 404, 0);
    const std::string bytes = LogBytes();
    EXPECT_NE(bytes.find("dwRet == 404, "), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "0\r\n");
}

TEST(AppendLine, RefusesAnEmptyPathOrAFileThatCannotBeOpened) {
    EXPECT_FALSE(AppendLine("", "%s", "x"));
    TempDir dir;
    EXPECT_FALSE(AppendLine(dir.File("missing-folder/file.log"), "%s", "x"));
}

TEST(AppendLine, AppendsToAnyFile) {
    TempDir dir;
    EXPECT_TRUE(AppendLine(dir.File("a.log"), "%d-%s", 7, "x"));
    EXPECT_TRUE(AppendLine(dir.File("a.log"), "again"));
    EXPECT_EQ(ReadFileBytes(dir.path() / "a.log"), "7-x\r\nagain\r\n");
}

TEST_F(LogTest, LinesFromTwoThreadsNeverMix) {
    InitLog();
    const std::string lineA(300, 'a');
    const std::string lineB(300, 'b');
    auto writer = [](const std::string& line) {
        for (int i = 0; i < 200; ++i) WriteLog("%s", line);
    };
    std::thread first(writer, lineA);
    std::thread second(writer, lineB);
    first.join();
    second.join();
    const std::string bytes = LogBytes();
    int countA = 0;
    int countB = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = bytes.substr(pos, end - pos);
        ASSERT_TRUE(line == lineA || line == lineB) << "mixed line at byte " << pos;
        (line == lineA ? countA : countB)++;
        pos = end + 2;
    }
    EXPECT_EQ(countA, 200);
    EXPECT_EQ(countB, 200);
}

// A run that logs without end (a loop gone wrong) stops at the limit, with
// one closing line last, also when two threads reach it together; the next
// start has the whole limit again.
TEST_F(LogTest, StopsAtTheLimitWithOneClosingLine) {
    InitLog();
    const std::string line(500, 'x');
    const auto writer = [&] {
        for (std::uint64_t i = 0; i < kLogLimitBytes / line.size(); ++i) WriteLog("%s", line);
    };
    std::thread first(writer);
    std::thread second(writer);
    first.join();
    second.join();
    const std::string bytes = LogBytes();
    EXPECT_LE(bytes.size(), kLogLimitBytes);
    EXPECT_GT(bytes.size(), kLogLimitBytes - line.size() - 2 - sizeof(kLogFullLine));
    // 日志已达上限 in GBK, as the line starts
    const std::string closing = "\xC8\xD5\xD6\xBE\xD2\xD1\xB4\xEF\xC9\xCF\xCF\xDE";
    EXPECT_EQ(bytes.find(closing), bytes.rfind("\r\n", bytes.size() - 3) + 2);
    EXPECT_EQ(bytes.rfind(closing), bytes.find(closing));
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

    WriteLog("short");
    EXPECT_EQ(LogBytes(), bytes);
    InitLog();
    WriteLog("%s", line);
    EXPECT_EQ(LogBytes(), line + "\r\n");
}

// A line logged by an exit handler, which runs once the exiting thread's own
// objects are gone (the toolkit exits so when its display is lost), is
// written whole.
TEST_F(LogTest, AnExitHandlerLogsToo) {
    InitLog();
    WriteLog("running");
    const pid_t child = fork();
    if (child == 0) {
        std::atexit([] { WriteLog("at exit"); });
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(LogBytes(), "running\r\nat exit\r\n");
}

TEST(WriteLogBeforeInit, IsDroppedSilently) {
    // LogPath is empty only until the first InitLog of the process; this test
    // cannot know whether another ran first, so it checks only that no throw happens.
    EXPECT_NO_THROW(WriteLog("before init"));
}

}  // namespace
