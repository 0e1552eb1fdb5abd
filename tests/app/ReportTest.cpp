#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/LoggingTest.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "util/crash/CrashHandler.h"
#include "util/Log.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

struct ProbeEnd {
    int status = 0;
    std::string output;
};

// Runs the report probe (see ReportProbe.cpp) as `mode` says, its report
// folder under `stateHome`.
ProbeEnd RunProbe(const char* mode, const fs::path& stateHome) {
    const std::string state = "XDG_STATE_HOME=" + stateHome.string();
    char* const arguments[] = {const_cast<char*>(REPORT_PROBE), const_cast<char*>(mode), nullptr};
    char* const environment[] = {const_cast<char*>(state.c_str()), nullptr};
    int output[2];
    if (pipe(output) != 0) return {};
    const pid_t probe = fork();
    if (probe == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        execve(REPORT_PROBE, arguments, environment);
        _exit(127);
    }
    close(output[1]);
    ProbeEnd end;
    char buffer[256];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;) {
        end.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(output[0]);
    waitpid(probe, &end.status, 0);
    return end;
}

fs::path ReportFolder(const fs::path& stateHome) { return stateHome / "vexlin" / "crash"; }

// The names in the report folder that start with `prefix` and end with
// `suffix`, sorted.
Names Files(const fs::path& stateHome, const std::string& prefix, const std::string& suffix) {
    Names names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(ReportFolder(stateHome), error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

#ifndef VEXLIN_SANITIZED

fs::perms Mode(const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; }

struct Crash {
    const char* mode;
    const char* function;  // the probe's own, where the fault is
};

class CrashReportTest : public LoggingTest, public ::testing::WithParamInterface<Crash> {};

// The probe ends by the signal as the system ends it; its report names the
// signal and, in the stack, the probe's own function; the next start names
// the report in the log, with the stack's C++ names as source shows them.
TEST_P(CrashReportTest, ReportsTheSignalAndTheStackThenEndsByIt) {
    TempDir state;
    const ProbeEnd end = RunProbe(GetParam().mode, state.path());
    ASSERT_TRUE(WIFSIGNALED(end.status)) << "status " << end.status;
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);

    const Names reports = Files(state.path(), "crash-", ".txt");
    ASSERT_EQ(reports.size(), 1u);
    const fs::path report = ReportFolder(state.path()) / reports[0];
    const std::string text = ReadFileBytes(report);
    EXPECT_TRUE(text.starts_with("潮汐 1.0.0.6 崩溃报告\n时间：")) << text;
    EXPECT_NE(text.find("\n信号：11 SIGSEGV，地址 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("（界面线程）"), std::string::npos) << text;
    EXPECT_NE(text.find(GetParam().function), std::string::npos) << text;
    EXPECT_EQ(Mode(ReportFolder(state.path())), fs::perms(0700));
    EXPECT_EQ(Mode(report), fs::perms(0600));

    const ScopedEnv stateHome("XDG_STATE_HOME", state.path().c_str());
    InitLog();
    AnnounceCrashReports();
    AnnounceCrashReports();
    EXPECT_EQ(LogLines(), Names{"客户端上次异常结束，崩溃报告：" + report.string()});
    const std::string named = ReadFileBytes(report);
    EXPECT_NE(named.find(" (anonymous namespace)::" + std::string(GetParam().function) + "("),
              std::string::npos)
        << named;
    EXPECT_EQ(Mode(report), fs::perms(0600));
    EXPECT_EQ(Files(state.path(), "", ".new"), Names{});
}

INSTANTIATE_TEST_SUITE_P(Probe, CrashReportTest,
                         ::testing::Values(Crash{"null", "ReadThroughNullPointer"},
                                           Crash{"overflow", "RecurseWithoutEnd"}),
                         [](const auto& info) { return std::string(info.param.mode); });

// The folder keeps the newest ten reports, the new one among them.
TEST(CrashReports, PastTenTheOldestGo) {
    TempDir state;
    fs::create_directories(ReportFolder(state.path()));
    Names old;
    for (int i = 10; i < 22; ++i) {
        const std::string name = (i % 2 != 0 ? "hang-20200101-0000" : "crash-20200101-0000") +
                                 std::to_string(i) + "-1.txt";
        const fs::path path = ReportFolder(state.path()) / name;
        WriteFileBytes(path, "an old report\n");
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
        old.push_back(name);
    }
    const ProbeEnd end = RunProbe("null", state.path());
    ASSERT_TRUE(WIFSIGNALED(end.status));
    Names kept = Files(state.path(), "", ".txt");
    const auto fresh = std::find_if(kept.begin(), kept.end(), [&](const std::string& name) {
        return std::find(old.begin(), old.end(), name) == old.end();
    });
    ASSERT_NE(fresh, kept.end());
    kept.erase(fresh);
    std::sort(old.begin(), old.end(), [](const std::string& a, const std::string& b) {
        return a.substr(a.find("-0000")) < b.substr(b.find("-0000"));
    });
    Names newest(old.end() - 9, old.end());
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(kept, newest);
}

#endif

// The probe's loop blocks for 12 s: one hang report, whose stack has the
// blocking function, and the loop answers again. Within an expected wait
// (a request with its time-outs) the same block is no hang.
TEST(HangReports, OneReportPerHangAndTheLoopGoesOn) {
    TempDir hangState;
    TempDir waitState;
    ProbeEnd hang;
    ProbeEnd wait;
    std::thread waiting([&] { wait = RunProbe("wait", waitState.path()); });
    hang = RunProbe("hang", hangState.path());
    waiting.join();

    for (const ProbeEnd* end : {&hang, &wait}) {
        EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->status;
        EXPECT_EQ(end->output, "answered\n");
    }
    const Names reports = Files(hangState.path(), "hang-", ".txt");
    ASSERT_EQ(reports.size(), 1u);
    const std::string text = ReadFileBytes(ReportFolder(hangState.path()) / reports[0]);
    EXPECT_TRUE(text.starts_with("潮汐 1.0.0.6 无响应报告\n时间：")) << text;
    EXPECT_NE(text.find(" 秒没有回到消息循环，客户端继续运行。\n调用栈：\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" (anonymous namespace)::BlockTheEventLoop()+0x"), std::string::npos) << text;
    EXPECT_EQ(Files(waitState.path(), "", ""), Names{});
}

}  // namespace
