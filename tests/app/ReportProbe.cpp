// A small program with the client's crash handler and hang watchdog, for
// their tests: it ends, or its event loop stops, as told.
//
//   report-probe null       dereferences a null pointer
//   report-probe overflow   recurses until its stack runs over
//   report-probe hang       blocks its event loop for 12 s, then says
//                           "answered" from the loop and ends
//   report-probe wait       the same inside an expected wait of 30 s

#include <sys/resource.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "framework/windows/WinApp.h"
#include "util/crash/CrashHandler.h"
#include "util/crash/HangWatchdog.h"

namespace {

volatile int* g_nowhere = nullptr;
// Never set: the recursion has no end, as far as the compiler can tell too.
volatile bool g_deepEnough = false;

[[gnu::noinline]] int ReadThroughNullPointer() { return *g_nowhere; }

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

int Crash(const char* how) {
    if (!InstallCrashHandler()) return 2;
    if (std::strcmp(how, "null") == 0) return ReadThroughNullPointer();
    if (std::strcmp(how, "overflow") == 0) return RecurseWithoutEnd(0);
    return 2;
}

int Hang(int argc, char** argv, void (*block)()) {
    QCoreApplication application(argc, argv);
    if (!StartHangWatchdog()) return 2;
    SetMessageLoopBeat(HangWatchdogBeat);
    QTimer::singleShot(500, block);
    // Runs once the loop is back.
    QTimer::singleShot(1000, [] {
        std::puts("answered");
        std::fflush(stdout);
        QTimer::singleShot(2000, QCoreApplication::quit);
    });
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    // The test reads the report, not a core dump.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (argc != 2) return 2;
    if (std::strcmp(argv[1], "hang") == 0) return Hang(argc, argv, BlockTheEventLoop);
    if (std::strcmp(argv[1], "wait") == 0) return Hang(argc, argv, BlockWithinAnExpectedWait);
    return Crash(argv[1]);
}
