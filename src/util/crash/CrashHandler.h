#pragma once

#include <chrono>

// A report of this process's own end by a fatal signal (SIGSEGV, SIGABRT,
// SIGBUS, SIGILL, SIGFPE), written to the report folder (ReportFolder.h)
// before the process ends. First the facts, which need nothing but the
// signal's own context: the version, the time, the thread, the signal and
// its address or sender, the registers, and the mark that has the next
// start name the report. Then the stack, walked in a copy of the process
// (StackWalk.h), so that a stack the unwinder cannot walk costs the stack
// alone. The signal then goes on to the system, so that a core dump or the
// desktop's crash reporter still gets it and the exit status shows it.
//
// A handler this one replaced comes first for a fault: if it returns, the
// faulting instruction runs again. A handler that mended the fault (made the
// page it touched readable, say) so lets the process go on, with no report;
// one that did not gets the same fault at the same place at once (within
// kUnmendedWithin of its return), and that second fault is reported and ends
// the process (this handler is put back after the other returns, should it
// have put the system's back). The same fault at the same place later on is
// one of its own, for the other handler to mend again. A signal sent to the
// process (abort, kill) is reported first and then handed to it.
//
// Install it before the toolkit and the web engine start; it starts no
// thread. The calling thread gets a stack of its own for signals
// (SignalStack.h).
//
// False when there is no report folder, and in a sanitizer build, whose
// runtime reports these ends itself.
bool InstallCrashHandler();

// An instruction that faults again at once after a handler returned comes
// back within microseconds; the margin is for a thread preempted meanwhile.
inline constexpr std::chrono::milliseconds kUnmendedWithin{100};

// While the message loop runs (call it now and then, it costs a system call
// a signal): puts the handler back where a library replaced it, keeping the
// replacing handler as the one it comes after, and says so in the log.
void KeepCrashHandler();

// Names in the log each crash report of an earlier run not named yet, with
// its C++ names written as source shows them. Call once the log is open.
void AnnounceCrashReports();
