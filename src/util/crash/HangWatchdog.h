#pragma once

#include <chrono>

// Watches the thread that starts it (the UI thread): when it has not come
// back to its event loop for kHangTime, a watchdog thread writes a hang
// report with that thread's stack to the report folder (ReportFolder.h) and
// a line naming it to the log, once per hang; the thread goes on. Its loop
// says that it came back with HangWatchdogBeat. A process that was stopped
// (SIGSTOP, a debugger) did not hang: the watchdog, stopped with it, wakes
// late and does not count that time; a beat while the stack is being taken
// cancels the report.

inline constexpr std::chrono::seconds kHangTime{10};

// Starts the watchdog, once, for the calling thread. False when there is no
// report folder or no free real-time signal to take the thread's stack with.
bool StartHangWatchdog();

// The watched thread is back in its event loop. Safe from any thread.
void HangWatchdogBeat();

// While it lives, the watched thread waits for something that has a time
// limit of its own, such as a request with its time-outs: no hang unless
// the wait outlasts `limit`. Made on any other thread, it does nothing.
class ExpectedWait {
public:
    explicit ExpectedWait(std::chrono::seconds limit);
    ~ExpectedWait();
    ExpectedWait(const ExpectedWait&) = delete;
    ExpectedWait& operator=(const ExpectedWait&) = delete;

private:
    bool m_active;
};
