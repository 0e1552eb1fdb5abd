#pragma once

#include <signal.h>

#include <span>

// The stack of a thread a fatal signal struck, walked where a fault cannot
// cost the report: a copy of the process, made with the clone system call
// alone (the C library's fork runs its handlers and takes the allocator's
// locks, which a corrupt heap may hold), walks its copy of the stack with
// the compiler's unwinder and puts each return address into memory shared
// with the process as it finds it. A broken frame pointer or a wild stack
// pointer ends the copy, not the process; the process waits for it a
// bounded time and keeps the frames found so far.

// The signals that end the process by a fault of its own.
inline constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE};

// How a walk ended: walked to its end, or ended by a signal (its number),
// or one of these.
inline constexpr int kWalkTimedOut = -1;
inline constexpr int kWalkNotStarted = -2;

struct WalkedStack {
    std::span<void* const> frames;  // return addresses, innermost first
    int end;
};

// Makes the memory shared with the copy; not in a signal handler. False
// when it cannot.
bool PrepareStackWalk();

// The calling thread's stack, from the copy. Safe in a signal handler.
WalkedStack WalkStackInCopy();
