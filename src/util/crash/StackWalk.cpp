#include "util/crash/StackWalk.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>

namespace {

constexpr int kMostFrames = 64;
// How long the process waits for the copy, in milliseconds.
constexpr int kWalkWait = 3000;

struct SharedFrames {
    std::atomic<int> count;
    void* frames[kMostFrames];
};

SharedFrames* g_shared = nullptr;

_Unwind_Reason_Code AddFrame(_Unwind_Context* context, void*) {
    const int count = g_shared->count.load(std::memory_order_relaxed);
    if (count == kMostFrames) return _URC_END_OF_STACK;
    g_shared->frames[count] = reinterpret_cast<void*>(_Unwind_GetIP(context));
    g_shared->count.store(count + 1, std::memory_order_release);
    return _URC_NO_REASON;
}

// In the copy: a fault of the walk ends it as the system ends a process,
// not in the crash handler.
[[noreturn]] void WalkAndEnd() {
    struct sigaction system {};
    system.sa_handler = SIG_DFL;
    sigemptyset(&system.sa_mask);
    for (const int signal : kFatalSignals) sigaction(signal, &system, nullptr);
    _Unwind_Backtrace(AddFrame, nullptr);
    syscall(SYS_exit_group, 0);
    __builtin_unreachable();
}

// The copy's end as WalkedStack names it, waiting kWalkWait at most.
int AwaitCopy(pid_t copy) {
    const struct timespec step { 0, 10'000'000 };
    for (int waited = 0; waited < kWalkWait; waited += 10) {
        int status = 0;
        const pid_t ended = waitpid(copy, &status, WNOHANG);
        // Reaped by someone else: what it shared stands.
        if (ended < 0) return 0;
        if (ended == copy) return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        nanosleep(&step, nullptr);
    }
    kill(copy, SIGKILL);
    waitpid(copy, nullptr, 0);
    return kWalkTimedOut;
}

}  // namespace

bool PrepareStackWalk() {
    if (g_shared != nullptr) return true;
    void* memory = mmap(nullptr, sizeof(SharedFrames), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    g_shared = static_cast<SharedFrames*>(memory);
    // The unwinder finds its tables now, not first in a copy.
    _Unwind_Backtrace([](_Unwind_Context*, void*) { return _URC_END_OF_STACK; }, nullptr);
    return true;
}

WalkedStack WalkStackInCopy() {
    if (g_shared == nullptr) return {{}, kWalkNotStarted};
    g_shared->count.store(0);
    // Like fork, without the C library's handlers: the copy has this thread
    // alone, on its copy of this stack.
    const long copy = syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (copy == 0) WalkAndEnd();
    if (copy < 0) return {{}, kWalkNotStarted};
    const int end = AwaitCopy(static_cast<pid_t>(copy));
    const int count = g_shared->count.load(std::memory_order_acquire);
    return {{g_shared->frames, static_cast<std::size_t>(count)}, end};
}
