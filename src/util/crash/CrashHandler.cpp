#include "util/crash/CrashHandler.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "util/Log.h"
#include "util/crash/ReportFolder.h"
#include "util/crash/ReportText.h"
#include "util/crash/SymbolIndex.h"

#ifndef VEXLIN_SANITIZED

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE};
constexpr int kMostFrames = 64;
constexpr std::size_t kSignalStackSize = 256 * 1024;
// How long a crash right at the start waits for the names, in milliseconds.
constexpr int kIndexWait = 2000;

int g_folder = -1;
struct sigaction g_replaced[NSIG];
// The thread writing a report, 0 while none is.
std::atomic<pid_t> g_reporter{0};
void* g_frames[kMostFrames];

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

// Who sent the signal, or where the fault was.
void AddCause(SignalSafeText& text, const siginfo_t& info) {
    if (info.si_code == SI_USER || info.si_code == SI_TKILL || info.si_code == SI_QUEUE) {
        text.Add("，由进程 ").AddDecimal(static_cast<std::uint64_t>(info.si_pid)).Add(" 发出");
    } else {
        text.Add("，地址 ").AddHex(reinterpret_cast<std::uintptr_t>(info.si_addr), 16);
        text.Add("（代码 ").AddDecimal(static_cast<std::uint64_t>(info.si_code)).Add("）");
    }
}

void WriteReport(int signal, const siginfo_t& info, void* context) {
    char nameBuffer[64];
    SignalSafeText name(nameBuffer);
    const int fd = CreateReportWithHead(g_folder, "crash", "崩溃报告", name);
    if (fd < 0) return;
    char buffer[512];
    SignalSafeText head(buffer);
    head.Add("线程：").AddDecimal(static_cast<std::uint64_t>(gettid()));
    head.Add(gettid() == getpid() ? "（界面线程）\n" : "\n");
    head.Add("信号：").AddDecimal(static_cast<std::uint64_t>(signal)).Add(" ").Add(SignalName(signal));
    AddCause(head, info);
    WriteAll(fd, head.Add("\n").View());
    const int frames = backtrace(g_frames, kMostFrames);
    // The names are read on another thread as the client starts.
    AwaitSymbolIndex(kIndexWait);
    WriteStack(fd, std::span<void* const>(g_frames, static_cast<std::size_t>(frames)),
               InterruptedPc(context));
    close(fd);
    MarkUnannounced(g_folder, name.CString());
    PruneReports(g_folder);
}

// Hands the signal to the handler this one replaced, then ends the process
// by it as the system would.
void PassOn(int signal, siginfo_t* info, void* context) {
    const struct sigaction& replaced = g_replaced[signal];
    sigaction(signal, &replaced, nullptr);
    if ((replaced.sa_flags & SA_SIGINFO) != 0) {
        if (replaced.sa_sigaction != nullptr) replaced.sa_sigaction(signal, info, context);
    } else if (replaced.sa_handler != SIG_DFL && replaced.sa_handler != SIG_IGN) {
        replaced.sa_handler(signal);
    }
    struct sigaction system {};
    system.sa_handler = SIG_DFL;
    sigemptyset(&system.sa_mask);
    sigaction(signal, &system, nullptr);
    // Blocked until this handler returns; a fault would strike again anyway.
    raise(signal);
}

// Only system calls and the report's own code, which writes into buffers
// made beforehand: no allocation, no lock, nothing of stdio.
void OnFatalSignal(int signal, siginfo_t* info, void* context) {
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

// A stack for signals, unless the thread has one: a handler on a stack that
// ran over could not run. Below it a page no one may touch.
void GiveThreadASignalStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
        current.ss_size >= kSignalStackSize) {
        return;
    }
    const long page = sysconf(_SC_PAGESIZE);
    void* memory = mmap(nullptr, kSignalStackSize + static_cast<std::size_t>(page),
                        PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    mprotect(memory, static_cast<std::size_t>(page), PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + page;
    stack.ss_size = kSignalStackSize;
    sigaltstack(&stack, nullptr);
}

}  // namespace

bool InstallCrashHandler() {
    if (g_folder >= 0) return true;
    g_folder = OpenReportFolder();
    if (g_folder < 0) return false;
    PruneReports(g_folder);
    BuildSymbolIndexSoon();
    RefreshReportTimeZone();
    // The unwinder is loaded on the first call: now, not in a handler.
    void* warm[1];
    backtrace(warm, 1);
    GiveThreadASignalStack();
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFatalSignals) sigaction(signal, &action, &g_replaced[signal]);
    return true;
}

#else

bool InstallCrashHandler() { return false; }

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
