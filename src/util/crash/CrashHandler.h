#pragma once

// A report of this process's own end by a fatal signal (SIGSEGV, SIGABRT,
// SIGBUS, SIGILL, SIGFPE), written to the report folder (ReportFolder.h)
// before the process ends: the version, the time, the signal and its
// address or sender, the stack of the thread it struck, with names. The
// signal then goes on to the handler this one replaced, and at last to the
// system, so that a core dump or the desktop's crash reporter still gets it
// and the exit status shows it.
//
// Install it once the libraries that set handlers of their own (the web
// engine) have done so. The calling thread gets a stack of its own for
// signals, so that its stack running over is reported too.
//
// False when there is no report folder, and in a sanitizer build, whose
// runtime reports these ends itself.
bool InstallCrashHandler();

// Names in the log each crash report of an earlier run not named yet, with
// its C++ names written as source shows them. Call once the log is open.
void AnnounceCrashReports();
