#pragma once

// A stack of its own for the signals of the thread that makes it, while it
// lives: a thread whose stack ran over can still run the crash handler
// (CrashHandler.h). Every thread the client starts makes one first thing;
// a thread that has a stack for signals already keeps it. The threads the
// web engine and libcurl start cannot have one without replacing
// pthread_create: their stack running over ends the process without a
// report of its own, which the exit watcher (ExitWatcher.h) makes up for.
class ThreadSignalStack {
public:
    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    // The mapping, its guard page first; null when the thread had a stack.
    void* m_memory = nullptr;
};
