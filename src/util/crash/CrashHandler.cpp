#include "util/crash/CrashHandler.h"

#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "util/Log.h"
#include "util/crash/ExitWatcher.h"
#include "util/crash/ReportFolder.h"
#include "util/crash/ReportText.h"
#include "util/crash/SignalStack.h"
#include "util/crash/StackWalk.h"
#include "util/crash/SymbolNames.h"

#ifndef VEXLIN_SANITIZED

namespace {

int g_folder = -1;
struct sigaction g_replaced[NSIG];
// The thread writing a report, 0 while none is.
std::atomic<pid_t> g_reporter{0};

// A fault by where it struck.
struct Fault {
    int signal;
    std::uintptr_t pc;
    void* address;
    bool operator==(const Fault&) const = default;
};

// The last fault of this thread a replaced handler returned from, and when
// (monotonic nanoseconds).
struct ReturnedFault {
    Fault fault;
    std::int64_t when;
};
thread_local ReturnedFault t_returned{};

std::int64_t MonotonicNow() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
    }
    return "?";
}

// A fault of the process's own code, as the kernel reports it; a signal
// sent by kill, tgkill or abort has a code of 0 or below.
bool IsFault(const siginfo_t& info) { return info.si_code > 0; }

// Who sent the signal, or where the fault was.
void AddCause(SignalSafeText& text, const siginfo_t& info) {
    if (!IsFault(info)) {
        text.Add("，由进程 ").AddDecimal(static_cast<std::uint64_t>(info.si_pid)).Add(" 发出");
    } else {
        text.Add("，地址 ").AddHex(reinterpret_cast<std::uintptr_t>(info.si_addr), 16);
        text.Add("（代码 ").AddDecimal(static_cast<std::uint64_t>(info.si_code)).Add("）");
    }
}

// Why the stack below may be cut short.
void WriteWalkEnd(int fd, int end) {
    char buffer[128];
    SignalSafeText line(buffer);
    if (end == kWalkNotStarted) {
        line.Add("（没能复制进程来读栈：下面只有出事的地方）\n");
    } else if (end == kWalkTimedOut) {
        line.Add("（读栈的副本没有按时结束：栈到此为止）\n");
    } else if (end != 0) {
        line.Add("（读栈的副本被信号 ").AddDecimal(static_cast<std::uint64_t>(end));
        line.Add(" 结束：栈到此为止）\n");
    }
    WriteAll(fd, line.View());
}

void WriteReport(int signal, const siginfo_t& info, void* context) {
    char nameBuffer[64];
    SignalSafeText name(nameBuffer);
    const int fd = CreateReportWithHead(g_folder, "crash", "崩溃报告", name, getpid());
    if (fd < 0) return;
    // Named by the next start, whatever becomes of the rest.
    MarkUnannounced(g_folder, name.CString());
    SayEndIsReported();
    char buffer[512];
    SignalSafeText facts(buffer);
    // The thread by its name too: the web engine's are named for their task.
    char threadName[16] = {};
    prctl(PR_GET_NAME, threadName);
    facts.Add("线程：").AddDecimal(static_cast<std::uint64_t>(gettid())).Add(" ").Add(threadName);
    facts.Add(gettid() == getpid() ? "（界面线程）\n" : "\n");
    facts.Add("信号：").AddDecimal(static_cast<std::uint64_t>(signal));
    facts.Add(" ").Add(SignalName(signal));
    AddCause(facts, info);
    facts.Add("\n");
    AddRegisters(facts, context);
    WriteAll(fd, facts.View());
    const WalkedStack stack = WalkStackInCopy();
    WriteStack(fd, stack.frames, InterruptedPc(context));
    WriteWalkEnd(fd, stack.end);
    close(fd);
    PruneReports(g_folder);
}

bool IsRealHandler(const struct sigaction& action) {
    if ((action.sa_flags & SA_SIGINFO) != 0) return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void CallReplaced(int signal, siginfo_t* info, void* context) {
    const struct sigaction& replaced = g_replaced[signal];
    if ((replaced.sa_flags & SA_SIGINFO) != 0) {
        replaced.sa_sigaction(signal, info, context);
    } else {
        replaced.sa_handler(signal);
    }
}

// Whether a fault goes to the handler this one replaced first: not when it
// is the one that handler last returned from, back at once, so not mended.
bool HandOverFault(const Fault& fault, const siginfo_t& info) {
    if (!IsFault(info) || !IsRealHandler(g_replaced[fault.signal])) return false;
    const bool unmended =
        t_returned.fault == fault &&
        MonotonicNow() - t_returned.when <
            std::chrono::duration_cast<std::chrono::nanoseconds>(kUnmendedWithin).count();
    t_returned = {};
    return !unmended;
}

// Hands a sent signal to the handler this one replaced (a fault has been
// there), then ends the process by it as the system would.
void PassOn(int signal, siginfo_t* info, void* context) {
    if (!IsFault(*info) && IsRealHandler(g_replaced[signal])) {
        sigaction(signal, &g_replaced[signal], nullptr);
        CallReplaced(signal, info, context);
    }
    struct sigaction system {};
    system.sa_handler = SIG_DFL;
    sigemptyset(&system.sa_mask);
    sigaction(signal, &system, nullptr);
    // Blocked until this handler returns; a fault would strike again anyway.
    raise(signal);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context);

struct sigaction OurAction() {
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    return action;
}

// Only system calls and the report's own code, which writes into buffers
// made beforehand: no allocation, nothing of stdio, no lock but the report
// folder's numbering, waited for a second at most.
void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    const Fault fault{signal, InterruptedPc(context), info->si_addr};
    if (HandOverFault(fault, *info)) {
        CallReplaced(signal, info, context);
        t_returned = {fault, MonotonicNow()};
        // A handler that puts the system's back and returns, for the fault
        // to end the process, leaves the report to this one.
        const struct sigaction action = OurAction();
        sigaction(signal, &action, nullptr);
        return;
    }
    pid_t reporter = 0;
    if (!g_reporter.compare_exchange_strong(reporter, gettid())) {
        // The report itself failed: end without it. Another thread's: it
        // ends the process once written.
        if (reporter == gettid()) {
            PassOn(signal, info, context);
            return;
        }
        for (;;) pause();
    }
    WriteReport(signal, *info, context);
    PassOn(signal, info, context);
}

}  // namespace

bool InstallCrashHandler() {
    if (g_folder >= 0) return true;
    g_folder = OpenReportFolder();
    if (g_folder < 0) return false;
    PruneReports(g_folder);
    RefreshReportTimeZone();
    NoteReportLogPath();
    PrepareStackWalk();
    // The installing thread's, for the life of the process.
    static const ThreadSignalStack* const signalStack = new ThreadSignalStack();
    (void)signalStack;
    const struct sigaction action = OurAction();
    for (const int signal : kFatalSignals) sigaction(signal, &action, &g_replaced[signal]);
    return true;
}

void KeepCrashHandler() {
    if (g_folder < 0) return;
    const struct sigaction action = OurAction();
    for (const int signal : kFatalSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 ||
            ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == OnFatalSignal)) {
            continue;
        }
        g_replaced[signal] = current;
        sigaction(signal, &action, nullptr);
        // Once: a library that puts its own back each time is not logged a
        // line a second.
        static bool logged[NSIG];
        if (!std::exchange(logged[signal], true)) {
            WriteLog("信号 %d 的处理被替换过，崩溃报告重新接管，替换它的处理在前", signal);
        }
    }
}

#else

bool InstallCrashHandler() { return false; }

void KeepCrashHandler() {}

#endif

void AnnounceCrashReports() {
    const int folder = OpenReportFolder();
    if (folder < 0) return;
    for (const std::string& name : TakeUnannouncedReports(folder)) {
        DemangleReport(folder, name.c_str());
        WriteLog("客户端上次异常结束，崩溃报告：%s/%s", ReportFolderPath(), name);
    }
    close(folder);
}
