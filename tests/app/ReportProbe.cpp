// A small program with the client's crash handler, hang watchdog and exit
// watcher, for their tests: it ends, or its event loop stops, as told.
//
//   report-probe null       dereferences a null pointer
//   report-probe replaced   puts another file in its own file's place, then
//                           the same
//   report-probe overflow   recurses until its stack runs over
//   report-probe thread     the same on a worker thread
//   report-probe frame      reads 0x1234 with its frame pointer at 0x10
//   report-probe stack      pushes with its stack pointer at 0x100000
//   report-probe mended     a handler installed over the crash handler mends
//                           a fault (says "mended"), then a null pointer,
//                           which it leaves to the system
//   report-probe mended-later  the same fault at the same instruction twice,
//                           a while apart, mended each time (says "mended"
//                           each time), then ends on purpose
//   report-probe hang       blocks its event loop for 12 s, then says
//                           "answered" from the loop and ends
//   report-probe wait       the same inside an expected wait of 30 s
//   report-probe idle       says "ready" from its event loop and ends after 20 s
//   report-probe watched    starts the exit watcher, says "ready", and waits
//                           to be killed
//   report-probe clean      starts the exit watcher and ends on purpose
//
// With REPORT_PROBE_CLOCK set (seconds since 1970), the wall clock stands at
// that time, as a clock set wrong would have it.

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "framework/windows/WinApp.h"
#include "util/crash/CrashHandler.h"
#include "util/crash/ExitWatcher.h"
#include "util/crash/HangWatchdog.h"
#include "util/crash/SignalStack.h"

namespace {

volatile int* g_nowhere = nullptr;
// Never set: the recursion has no end, as far as the compiler can tell too.
volatile bool g_deepEnough = false;
// The page the mending handler makes writable.
char* volatile g_readOnly = nullptr;

void Say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

[[gnu::noinline]] int ReadThroughNullPointer() { return *g_nowhere; }

// As an update replaces the running client: the file's name leads to
// another file.
int ReplaceOwnFileThenCrash() {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path other = self.string() + ".other";
    std::ofstream(other) << "not the probe\n";
    std::error_code error;
    std::filesystem::rename(other, self, error);
    return error ? 2 : ReadThroughNullPointer();
}

#if defined(__x86_64__)
// Not a leaf, so built with a frame pointer (see CMakeLists.txt): the
// unwinder finds the caller through it.
[[gnu::noinline]] int ReadWithABrokenFramePointer() {
    asm volatile("mov $0x10, %%rbp\n\tmovl 0x1234, %%eax" ::: "eax", "memory");
    return ReadThroughNullPointer();
}

// A leaf, without a frame pointer: the unwinder finds the caller through
// the stack pointer.
[[gnu::noinline]] int PushWithAWildStackPointer() {
    asm volatile("mov $0x100000, %%rsp\n\tpush %%rax" ::: "memory");
    return 0;
}
#endif

[[gnu::noinline]] int RecurseWithoutEnd(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (g_deepEnough) return depth;
    return RecurseWithoutEnd(depth + 1) + frame[0];
}

[[gnu::noinline]] void BlockTheEventLoop() { std::this_thread::sleep_for(std::chrono::seconds(12)); }

[[gnu::noinline]] void BlockWithinAnExpectedWait() {
    const ExpectedWait wait(std::chrono::seconds(30));
    BlockTheEventLoop();
}

int OverflowAWorkerThread() {
    std::thread worker([] {
        pthread_setname_np(pthread_self(), "probe-worker");
        const ThreadSignalStack signalStack;
        RecurseWithoutEnd(0);
    });
    worker.join();
    return 0;
}

// A library's handler that mends the faults on its own page and leaves any
// other to the system: it puts the system's handling back and returns, for
// the fault to strike again.
void MendOwnPage(int signal, siginfo_t* info, void*) {
    if (info->si_addr == g_readOnly) {
        mprotect(g_readOnly, 4096, PROT_READ | PROT_WRITE);
    } else {
        ::signal(signal, SIG_DFL);
    }
}

// Installs MendOwnPage over the crash handler, which takes it as the handler
// it comes after, and makes its page; false when it cannot.
bool InstallMending() {
    struct sigaction mending {};
    mending.sa_sigaction = MendOwnPage;
    mending.sa_flags = SA_SIGINFO;
    sigemptyset(&mending.sa_mask);
    sigaction(SIGSEGV, &mending, nullptr);
    KeepCrashHandler();
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return false;
    g_readOnly = static_cast<char*>(page);
    return true;
}

// One instruction, wherever it is called from.
[[gnu::noinline]] void WriteToPage(char* page) { *static_cast<volatile char*>(page) = 1; }

int MendThenCrash() {
    if (!InstallMending()) return 2;
    WriteToPage(g_readOnly);
    Say("mended");
    return ReadThroughNullPointer();
}

// The page read-only again, and written to again by the same instruction
// well after the first fault was mended.
int MendTwice() {
    if (!InstallMending()) return 2;
    WriteToPage(g_readOnly);
    Say("mended");
    mprotect(g_readOnly, 4096, PROT_READ);
    std::this_thread::sleep_for(kUnmendedWithin * 10);
    WriteToPage(g_readOnly);
    Say("mended");
    return 0;
}

int Crash(const char* how) {
    if (!InstallCrashHandler()) return 2;
    if (std::strcmp(how, "null") == 0) return ReadThroughNullPointer();
    if (std::strcmp(how, "replaced") == 0) return ReplaceOwnFileThenCrash();
    if (std::strcmp(how, "overflow") == 0) return RecurseWithoutEnd(0);
    if (std::strcmp(how, "thread") == 0) return OverflowAWorkerThread();
    if (std::strcmp(how, "mended") == 0) return MendThenCrash();
    if (std::strcmp(how, "mended-later") == 0) return MendTwice();
#if defined(__x86_64__)
    if (std::strcmp(how, "frame") == 0) return ReadWithABrokenFramePointer();
    if (std::strcmp(how, "stack") == 0) return PushWithAWildStackPointer();
#endif
    return 2;
}

// The watcher: this process's one child.
long WatcherPid() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(file, stat) || stat.rfind(')') == std::string::npos) continue;
        std::istringstream fields(stat.substr(stat.rfind(')') + 1));
        std::string state;
        long parent = 0;
        fields >> state >> parent;
        if (parent == getpid()) return std::stol(entry.path().filename().string());
    }
    return 0;
}

int Watched(const char* how) {
    StartExitWatcher();
    std::printf("watcher %ld\n", WatcherPid());
    if (std::strcmp(how, "clean") == 0) {
        SayEndIsClean();
        return 0;
    }
    Say("ready");
    for (;;) pause();
}

int Hang(int argc, char** argv, void (*block)()) {
    QCoreApplication application(argc, argv);
    if (!StartHangWatchdog()) return 2;
    SetMessageLoopBeat(HangWatchdogBeat);
    QTimer::singleShot(500, block);
    // Runs once the loop is back.
    QTimer::singleShot(1000, [] {
        Say("answered");
        QTimer::singleShot(2000, QCoreApplication::quit);
    });
    return QCoreApplication::exec();
}

int Idle(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (!StartHangWatchdog()) return 2;
    SetMessageLoopBeat(HangWatchdogBeat);
    QTimer::singleShot(0, [] { Say("ready"); });
    QTimer::singleShot(20000, QCoreApplication::quit);
    return QCoreApplication::exec();
}

// The wall clock as REPORT_PROBE_CLOCK sets it, else as the system has it.
std::time_t g_clock = 0;

}  // namespace

// In place of the C library's: the reports take their names' time from it.
std::time_t time(std::time_t* stored) noexcept {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::time_t answer = g_clock != 0 ? g_clock : now.tv_sec;
    if (stored != nullptr) *stored = answer;
    return answer;
}

int main(int argc, char** argv) {
    // The test reads the report, not a core dump.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (const char* clock = std::getenv("REPORT_PROBE_CLOCK")) g_clock = std::atoll(clock);
    if (argc != 2) return 2;
    if (std::strcmp(argv[1], "hang") == 0) return Hang(argc, argv, BlockTheEventLoop);
    if (std::strcmp(argv[1], "wait") == 0) return Hang(argc, argv, BlockWithinAnExpectedWait);
    if (std::strcmp(argv[1], "idle") == 0) return Idle(argc, argv);
    if (std::strcmp(argv[1], "watched") == 0 || std::strcmp(argv[1], "clean") == 0) {
        return Watched(argv[1]);
    }
    return Crash(argv[1]);
}
