#include "util/crash/HangWatchdog.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <thread>

#include "util/Log.h"
#include "util/crash/ReportFolder.h"
#include "util/crash/ReportText.h"
#include "util/crash/SignalStack.h"
#include "util/crash/SymbolNames.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMostFrames = 64;
// How long the watchdog waits for the stack once it asked for it.
constexpr std::chrono::seconds kStackWait{2};
// A wake this late after the one before means the watchdog did not run.
constexpr std::chrono::seconds kOversleep{3};

int g_folder = -1;
int g_stackSignal = 0;
pid_t g_watchedThread = 0;
pthread_t g_watchedHandle;
std::atomic<Clock::rep> g_lastBeat{0};
// The end of an expected wait, or 0 when there is none.
std::atomic<Clock::rep> g_waitEnd{0};

// The stack the watched thread's handler copies for request number
// g_stackRequest, once g_stackAnswer says so.
void* g_frames[kMostFrames];
std::atomic<int> g_frameCount{0};
// Where the thread was when the signal came.
std::atomic<std::uintptr_t> g_interruptedPc{0};
std::atomic<unsigned> g_stackRequest{0};
std::atomic<unsigned> g_stackAnswer{0};

Clock::rep Now() { return Clock::now().time_since_epoch().count(); }

// On the watched thread: copies the return addresses into the buffer made
// beforehand, nothing else (the unwinder is loaded already).
void OnStackRequest(int, siginfo_t*, void* context) {
    const int saved = errno;
    const unsigned request = g_stackRequest.load();
    g_interruptedPc = InterruptedPc(context);
    g_frameCount = backtrace(g_frames, kMostFrames);
    g_stackAnswer = request;
    errno = saved;
}

// A real-time signal no one has a handler for: not the toolkit, not the web
// engine, not the C library's own (below SIGRTMIN).
int FreeRealTimeSignal() {
    for (int signal = SIGRTMAX; signal >= SIGRTMIN; --signal) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            (current.sa_flags & SA_SIGINFO) == 0) {
            return signal;
        }
    }
    return 0;
}

// The watched thread's stack, or an empty one when it does not answer.
std::span<void* const> WatchedStack() {
    const unsigned request = g_stackRequest.load() + 1;
    g_stackRequest = request;
    if (pthread_kill(g_watchedHandle, g_stackSignal) != 0) return {};
    const auto deadline = Clock::now() + kStackWait;
    while (g_stackAnswer.load() != request) {
        if (Clock::now() > deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {g_frames, static_cast<std::size_t>(g_frameCount.load())};
}

void WriteHangReport(std::chrono::seconds away, Clock::rep beat) {
    const std::span<void* const> frames = WatchedStack();
    // Back in its loop while the stack was taken: no hang after all.
    if (g_lastBeat.load() != beat) return;
    char nameBuffer[64];
    SignalSafeText name(nameBuffer);
    const int fd = CreateReportWithHead(g_folder, "hang", "无响应报告", name, getpid());
    if (fd < 0) return;
    char buffer[256];
    SignalSafeText head(buffer);
    head.Add("界面线程 ").AddDecimal(static_cast<std::uint64_t>(g_watchedThread));
    head.Add(" 已有 ").AddDecimal(static_cast<std::uint64_t>(away.count()));
    WriteAll(fd, head.Add(" 秒没有回到消息循环，客户端继续运行。\n").View());
    if (frames.empty()) {
        WriteAll(fd, "调用栈：界面线程没有应答。\n");
    } else {
        WriteStack(fd, frames, g_interruptedPc);
    }
    close(fd);
    // Named on this thread, which may take its time.
    DemangleReport(g_folder, name.CString());
    PruneReports(g_folder);
    WriteLog("界面线程 %d 秒没有响应，报告：%s/%s", away.count(), ReportFolderPath(),
             std::string(name.View()));
}

void Watch() {
    const ThreadSignalStack signalStack;
    Clock::rep reported = -1;
    Clock::rep woke = Now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        RefreshReportTimeZone();
        const Clock::rep now = Now();
        // Overslept: the whole process was stopped (SIGSTOP, a debugger, a
        // frozen session), this thread with the watched one; that time is
        // no hang.
        if (Clock::duration(now - woke) > kOversleep) HangWatchdogBeat();
        woke = now;
        const Clock::rep beat = g_lastBeat;
        const Clock::rep waitEnd = g_waitEnd;
        const auto away = std::chrono::duration_cast<std::chrono::seconds>(Clock::duration(now - beat));
        // One report per hang: the next needs a beat in between.
        if (away < kHangTime || beat == reported || (waitEnd != 0 && now < waitEnd)) continue;
        reported = beat;
        WriteHangReport(away, beat);
    }
}

}  // namespace

bool StartHangWatchdog() {
    if (g_watchedThread != 0) return true;
    g_folder = OpenReportFolder();
    g_stackSignal = FreeRealTimeSignal();
    if (g_folder < 0 || g_stackSignal == 0) return false;
    struct sigaction action {};
    action.sa_sigaction = OnStackRequest;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(g_stackSignal, &action, nullptr) != 0) return false;
    RefreshReportTimeZone();
    // The unwinder is loaded on the first call: now, not in the handler.
    void* warm[1];
    backtrace(warm, 1);
    g_watchedThread = gettid();
    g_watchedHandle = pthread_self();
    HangWatchdogBeat();
    std::thread(Watch).detach();
    return true;
}

void HangWatchdogBeat() { g_lastBeat = Now(); }

ExpectedWait::ExpectedWait(std::chrono::seconds limit)
    : m_active(g_watchedThread != 0 && gettid() == g_watchedThread) {
    if (m_active) g_waitEnd = Now() + std::chrono::duration_cast<Clock::duration>(limit).count();
}

// The time away counts from the wait's end.
ExpectedWait::~ExpectedWait() {
    if (!m_active) return;
    g_waitEnd = 0;
    HangWatchdogBeat();
}
