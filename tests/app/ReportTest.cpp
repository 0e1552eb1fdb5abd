#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "support/LoggingTest.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "util/crash/CrashHandler.h"
#include "util/crash/ReportFolder.h"
#include "util/Log.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

struct ProbeEnd {
    int status = 0;
    std::string output;
};

// What a test does to a running probe once it said "ready": `probe` is its
// process, `output` what it said so far.
using WhenReady = std::function<void(pid_t probe, const std::string& output)>;

// Runs the report probe (see ReportProbe.cpp; `program`, a copy of it) as
// `mode` says, its report folder under `stateHome`, its wall clock at
// `clock` (seconds since 1970) unless that is empty; `whenReady`, if any,
// once it says it is ready.
ProbeEnd RunProbe(const char* mode, const fs::path& stateHome, const WhenReady& whenReady = {},
                  const char* program = REPORT_PROBE, const std::string& clock = {}) {
    const std::string state = "XDG_STATE_HOME=" + stateHome.string();
    const std::string clockVariable = "REPORT_PROBE_CLOCK=" + clock;
    char* const arguments[] = {const_cast<char*>(program), const_cast<char*>(mode), nullptr};
    char* const environment[] = {const_cast<char*>(state.c_str()),
                                 clock.empty() ? nullptr : const_cast<char*>(clockVariable.c_str()),
                                 nullptr};
    int output[2];
    if (pipe(output) != 0) return {};
    const pid_t probe = fork();
    if (probe == 0) {
        // A group of its own, which this process keeps from being orphaned:
        // the system hangs up a stopped process of an orphaned group when a
        // member ends, as the tests' group is once what started them has gone.
        setpgid(0, 0);
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        execve(program, arguments, environment);
        _exit(127);
    }
    close(output[1]);
    ProbeEnd end;
    bool ready = false;
    char buffer[256];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;) {
        end.output.append(buffer, static_cast<std::size_t>(got));
        if (whenReady && !ready && end.output.find("ready\n") != std::string::npos) {
            ready = true;
            whenReady(probe, end.output);
        }
    }
    close(output[0]);
    waitpid(probe, &end.status, 0);
    return end;
}

// The exit watcher's process id, as the probe said it.
pid_t SaidWatcher(const std::string& output) {
    const std::size_t at = output.find("watcher ");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(output.substr(at + 8)));
}

// Whether process `pid` has ended: gone, or a zombie no one reaps.
bool Ended(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat)) return true;
    return stat.substr(stat.rfind(')') + 2, 1) == "Z";
}

void AwaitEnd(pid_t pid) {
    for (int waited = 0; waited < 30000 && !Ended(pid); waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
    const char* address;   // of the fault, when it is known beforehand
    const char* thread;    // the name the thread's line ends with
    bool walkCut;  // the unwinder faults on the stack: the copy walking it ends
    const char* said;
};

// The probe's UI thread, by its name.
constexpr char kUi[] = "report-probe（界面线程）";

class CrashReportTest : public LoggingTest, public ::testing::WithParamInterface<Crash> {};

// The probe ends by the signal as the system ends it; its report names the
// signal, its address, the registers and, in the stack, the probe's own
// function, however broken the stack; the next start names the report in
// the log, with the stack's C++ names as source shows them.
TEST_P(CrashReportTest, ReportsTheSignalAndTheStackThenEndsByIt) {
    const Crash& crash = GetParam();
    TempDir state;
    const ProbeEnd end = RunProbe(crash.mode, state.path());
    ASSERT_TRUE(WIFSIGNALED(end.status)) << "status " << end.status;
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
    EXPECT_EQ(end.output, crash.said);

    const Names reports = Files(state.path(), "crash-", ".txt");
    ASSERT_EQ(reports.size(), 1u);
    const fs::path report = ReportFolder(state.path()) / reports[0];
    const std::string text = ReadFileBytes(report);
    EXPECT_TRUE(text.starts_with("潮汐 1.0.0.6 崩溃报告\n时间：")) << text;
    EXPECT_NE(text.find("\n日志：" + fs::current_path().string() +
                        "/Vexlin.log（下次启动后为 Vexlin.log.1）\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n信号：11 SIGSEGV，地址 0x" + std::string(crash.address)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n寄存器：RIP 0x"), std::string::npos) << text;
    EXPECT_NE(text.find(" " + std::string(crash.thread) + "\n信号："), std::string::npos) << text;
    EXPECT_NE(text.find(crash.function), std::string::npos) << text;
    EXPECT_EQ(text.find("（读栈的副本被信号 11 结束：栈到此为止）") != std::string::npos,
              crash.walkCut)
        << text;
    EXPECT_EQ(Mode(ReportFolder(state.path())), fs::perms(0700));
    EXPECT_EQ(Mode(report), fs::perms(0600));

    const ScopedEnv stateHome("XDG_STATE_HOME", state.path().c_str());
    InitLog();
    AnnounceCrashReports();
    AnnounceCrashReports();
    EXPECT_EQ(LogLines(), Names{"客户端上次异常结束，崩溃报告：" + report.string()});
    const std::string named = ReadFileBytes(report);
    EXPECT_NE(named.find(" (anonymous namespace)::" + std::string(crash.function) + "("),
              std::string::npos)
        << named;
    EXPECT_EQ(Mode(report), fs::perms(0600));
    EXPECT_EQ(Files(state.path(), "", ".new"), Names{});
}

// A null pointer; the stack run over on the UI thread and on a worker
// thread; a frame pointer and a stack pointer that lead nowhere, on which
// the unwinder itself faults; and a handler installed over the crash
// handler that mends its own fault and leaves the next to it.
INSTANTIATE_TEST_SUITE_P(
    Probe, CrashReportTest,
    ::testing::Values(
        Crash{"null", "ReadThroughNullPointer", "0000000000000000", kUi, false, ""},
        Crash{"overflow", "RecurseWithoutEnd", "", kUi, false, ""},
        Crash{"thread", "RecurseWithoutEnd", "", "probe-worker", false, ""},
        Crash{"frame", "ReadWithABrokenFramePointer", "0000000000001234", kUi, true, ""},
        Crash{"stack", "PushWithAWildStackPointer", "00000000000ffff8", kUi, true, ""},
        Crash{"mended", "ReadThroughNullPointer", "0000000000000000", kUi, false, "mended\n"}),
    [](const auto& info) { return std::string(info.param.mode); });

// The folder keeps the newest ten reports, the new one among them.
// The names are read when the stack is written, from the running file even
// where its name leads to another (an update replaced it).
TEST(CrashReports, TheFunctionsOfAReplacedProgramAreNamed) {
    TempDir state;
    const fs::path copy = state.path() / "report-probe";
    fs::copy_file(REPORT_PROBE, copy);
    const ProbeEnd end = RunProbe("replaced", state.path(), {}, copy.c_str());
    ASSERT_TRUE(WIFSIGNALED(end.status)) << "status " << end.status;
    EXPECT_EQ(ReadFileBytes(copy), "not the probe\n");
    const Names reports = Files(state.path(), "crash-", ".txt");
    ASSERT_EQ(reports.size(), 1u);
    const std::string text = ReadFileBytes(ReportFolder(state.path()) / reports[0]);
    EXPECT_NE(text.find("ReadThroughNullPointerEv+0x"), std::string::npos) << text;
    EXPECT_NE(text.find(" (report-probe)\n"), std::string::npos) << text;
}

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

// Ten reports of an earlier version, named by the time alone, stamped in the
// future (a clock set back since), and an older one not yet announced: a
// crash's new report stays, and so does the unannounced one; the two oldest
// of the future ones go.
TEST(CrashReports, TheNewAndTheUnannouncedStay) {
    TempDir state;
    const fs::path folder = ReportFolder(state.path());
    fs::create_directories(folder);
    Names future;
    for (int i = 10; i < 20; ++i) {
        future.push_back("crash-20991231-2359" + std::to_string(i) + "-1.txt");
        WriteFileBytes(folder / future.back(), "a report from the future\n");
    }
    const std::string unannounced = "hang-20200101-000000-2.txt";
    WriteFileBytes(folder / unannounced, "an old report\n");
    WriteFileBytes(folder / "hang-20200101-000000-2.new", "");
    const ProbeEnd end = RunProbe("null", state.path());
    ASSERT_TRUE(WIFSIGNALED(end.status));

    Names kept = Files(state.path(), "", ".txt");
    const auto fresh = std::ranges::find_if(kept, [&](const std::string& name) {
        return std::ranges::find(future, name) == future.end() && name != unannounced;
    });
    ASSERT_NE(fresh, kept.end());
    kept.erase(fresh);
    Names expected(future.begin() + 2, future.end());
    expected.push_back(unannounced);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
}

class ReportOrderTest : public LoggingTest {};

// Crash reports written while the clock ran right, ahead (2099) and behind
// (1999), by turns, each named by the next start: the folder keeps the ten
// written last, whatever the times in their names say. The last two, not
// named before, are named in the order they were written.
TEST_F(ReportOrderTest, TheReportsWrittenLastStay) {
    TempDir state;
    const ScopedEnv stateHome("XDG_STATE_HOME", state.path().c_str());
    const std::string clocks[] = {"", "4102444799", "915148800"};
    Names written;
    for (int run = 0; run < 12; ++run) {
        const Names before = Files(state.path(), "crash-", ".txt");
        const ProbeEnd end = RunProbe("null", state.path(), {}, REPORT_PROBE, clocks[run % 3]);
        ASSERT_TRUE(WIFSIGNALED(end.status)) << "status " << end.status;
        for (const std::string& name : Files(state.path(), "crash-", ".txt")) {
            if (std::ranges::find(before, name) == before.end()) written.push_back(name);
        }
        ASSERT_EQ(written.size(), static_cast<std::size_t>(run + 1));
        if (run < 10) AnnounceCrashReports();
    }
    EXPECT_TRUE(written[1].starts_with("crash-000002-20991231-235959-")) << written[1];
    EXPECT_TRUE(written[2].starts_with("crash-000003-19990101-000000-")) << written[2];

    Names kept(written.begin() + 2, written.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Files(state.path(), "crash-", ".txt"), kept);
    AnnounceCrashReports();
    const Names lines = LogLines();
    ASSERT_EQ(lines.size(), 12u);
    const std::string folder = ReportFolder(state.path()).string() + "/";
    EXPECT_EQ(Names(lines.end() - 2, lines.end()),
              (Names{"客户端上次异常结束，崩溃报告：" + folder + written[10],
                     "客户端上次异常结束，崩溃报告：" + folder + written[11]}));
}

// A fault that a handler installed over the crash handler mends comes back
// at the same instruction well after (a page its owner protects again): the
// handler mends it again, and the probe goes on without a report.
TEST(CrashReports, AFaultMendedAgainLaterIsNoCrash) {
    TempDir state;
    const ProbeEnd end = RunProbe("mended-later", state.path());
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << "status " << end.status;
    EXPECT_EQ(end.output, "mended\nmended\n");
    EXPECT_EQ(Files(state.path(), "crash-", ""), Names{});
}

#endif

// Several writers at once, as a crash, the hang watchdog and another copy's
// exit watcher may be (threads here; the lock holds processes back alike):
// each report gets a number of its own, none skipped.
TEST(CrashReports, WritersAtOnceNumberTheirReportsInTurn) {
    TempDir state;
    const fs::path folderPath = ReportFolder(state.path());
    fs::create_directories(folderPath);
    const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    constexpr int kWriters = 8;
    constexpr int kEach = 25;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        writers.emplace_back([folder, writer] {
            for (int report = 0; report < kEach; ++report) {
                char buffer[64];
                SignalSafeText name(buffer);
                const std::string rest =
                    "20200101-000000-" + std::to_string(writer * 100 + report) + ".txt";
                const int fd = CreateNextReport(folder, "hang", rest, name);
                if (fd >= 0) close(fd);
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    close(folder);
    std::vector<int> numbers;
    for (const std::string& name : Files(state.path(), "hang-", ".txt")) {
        numbers.push_back(std::stoi(name.substr(5, 6)));
    }
    std::sort(numbers.begin(), numbers.end());
    std::vector<int> expected(kWriters * kEach);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(numbers, expected);
}

// Sends the probe `signal` once its watcher, a process of its own name
// holding nothing but its pipe and /dev/null, runs; reaped once the watcher
// is done, so that the watcher can read how the probe ended.
WhenReady EndWhenReady(int signal) {
    return [signal](pid_t probe, const std::string& said) {
        const pid_t watcher = SaidWatcher(said);
        const std::string process = "/proc/" + std::to_string(watcher);
        // Named once it has closed what it does not keep.
        for (int waited = 0; waited < 10000; waited += 10) {
            if (ReadFileBytes(process + "/comm") == "vexlin-watcher\n") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(ReadFileBytes(process + "/comm"), "vexlin-watcher\n");
        Names descriptors;
        for (const auto& entry : fs::directory_iterator(process + "/fd")) {
            const std::string target = fs::read_symlink(entry.path()).string();
            descriptors.push_back(target.starts_with("pipe:") ? "pipe" : target);
        }
        std::sort(descriptors.begin(), descriptors.end());
        EXPECT_EQ(descriptors, (Names{"/dev/null", "/dev/null", "/dev/null", "pipe"}));
        kill(probe, signal);
        AwaitEnd(watcher);
    };
}

// Killed, the probe leaves no report of its own: its exit watcher writes
// one that says how it ended, and the next start names it. A probe that
// ends on purpose, or that is asked to (SIGTERM), leaves none.
TEST(ExitWatcher, ReportsAnEndWithoutAWordAndOnlyThat) {
    TempDir killedState;
    TempDir askedState;
    TempDir cleanState;
    const ProbeEnd killed = RunProbe("watched", killedState.path(), EndWhenReady(SIGKILL));
    ASSERT_TRUE(WIFSIGNALED(killed.status));
    EXPECT_EQ(WTERMSIG(killed.status), SIGKILL);
    const Names reports = Files(killedState.path(), "crash-", ".txt");
    ASSERT_EQ(reports.size(), 1u);
    const fs::path report = ReportFolder(killedState.path()) / reports[0];
    const std::string text = ReadFileBytes(report);
    EXPECT_TRUE(text.starts_with("潮汐 1.0.0.6 崩溃报告\n时间：")) << text;
    EXPECT_NE(text.find("\n客户端结束时没有留下一句话：被信号 9 SIGKILL 结束。\n"),
              std::string::npos)
        << text;

    const ProbeEnd asked = RunProbe("watched", askedState.path(), EndWhenReady(SIGTERM));
    ASSERT_TRUE(WIFSIGNALED(asked.status));
    EXPECT_EQ(WTERMSIG(asked.status), SIGTERM);
    EXPECT_EQ(Files(askedState.path(), "", ""), Names{});

    const ProbeEnd clean = RunProbe("clean", cleanState.path());
    EXPECT_TRUE(WIFEXITED(clean.status) && WEXITSTATUS(clean.status) == 0) << clean.status;
    ASSERT_NE(SaidWatcher(clean.output), 0);
    AwaitEnd(SaidWatcher(clean.output));
    EXPECT_EQ(Files(cleanState.path(), "", ""), Names{});

    const ScopedEnv stateHome("XDG_STATE_HOME", killedState.path().c_str());
    const TempDir folder;
    const ScopedCurrentDir cwd(folder.path());
    InitLog();
    AnnounceCrashReports();
    EXPECT_EQ(ReadLogLines(folder.path() / "Vexlin.log"),
              Names{"客户端上次异常结束，崩溃报告：" + report.string()});
}

// A pipe named like an unannounced report is no report: the start goes on
// without waiting on it.
TEST(CrashReports, APipeNamedLikeAReportDoesNotHoldTheStart) {
    TempDir state;
    const fs::path folder = ReportFolder(state.path());
    fs::create_directories(folder);
    ASSERT_EQ(mkfifo((folder / "crash-20200101-000000-1.txt").c_str(), 0600), 0);
    WriteFileBytes(folder / "crash-20200101-000000-1.new", "");
    const ScopedEnv stateHome("XDG_STATE_HOME", state.path().c_str());
    const TempDir cwdFolder;
    const ScopedCurrentDir cwd(cwdFolder.path());
    InitLog();
    AnnounceCrashReports();
    EXPECT_EQ(ReadLogLines(cwdFolder.path() / "Vexlin.log"), Names{});
}

// The probe's loop blocks for 12 s: one hang report, whose stack has the
// blocking function, and the loop answers again. Within an expected wait
// (a request with its time-outs) the same block is no hang, nor is a probe
// stopped for 15 s (SIGSTOP, as a debugger or a frozen session stops it).
TEST(HangReports, OneReportPerHangAndTheLoopGoesOn) {
    TempDir hangState;
    TempDir waitState;
    TempDir stoppedState;
    ProbeEnd hang;
    ProbeEnd wait;
    ProbeEnd stopped;
    std::thread waiting([&] { wait = RunProbe("wait", waitState.path()); });
    std::thread stopping([&] {
        stopped = RunProbe("idle", stoppedState.path(), [](pid_t probe, const std::string&) {
            kill(probe, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::seconds(15));
            kill(probe, SIGCONT);
        });
    });
    hang = RunProbe("hang", hangState.path());
    waiting.join();
    stopping.join();

    EXPECT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 0) << stopped.status;
    EXPECT_EQ(stopped.output, "ready\n");
    EXPECT_EQ(Files(stoppedState.path(), "", ""), Names{});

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
