#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "util/crash/SignalSafeText.h"

// The parts every crash and hang report shares, written safely in a signal
// handler: its name, its head and a stack.

// Creates a report of `kind` ("crash", "hang") of process `process` in the
// report folder `folder`, named by its number, the local time and the
// process id into `name` ("crash-000042-20261213-221100-4711.txt"; see
// CreateNextReport), and writes its head: `title`
// ("潮汐 1.0.0.6 崩溃报告"), the time, the process and the file that holds
// its run's log. Answers its descriptor, or -1 when it cannot be made.
int CreateReportWithHead(int folder, std::string_view kind, std::string_view title,
                         SignalSafeText& name, pid_t process);

// Writes "调用栈：" and a line per frame of `frames` (return addresses, as
// backtrace gives them) to `fd`. With `pc` among them, the frames before it
// (the handler's own) are left out and it is looked up as it is, not as a
// return address.
void WriteStack(int fd, std::span<void* const> frames, std::uintptr_t pc = 0);

// Where the thread a signal handler runs on was when the signal came, from
// the handler's context; 0 where that is not known.
std::uintptr_t InterruptedPc(void* context);

// The registers that say where the thread was when the signal came, from
// the handler's context, as one line: "寄存器：RIP 0x... RSP 0x... RBP 0x...".
void AddRegisters(SignalSafeText& text, void* context);

// The local time's offset from UTC kept for the reports' times, read again.
void RefreshReportTimeZone();

// The path of the run's log kept for the reports' heads, read from the
// current folder (not in a signal handler).
void NoteReportLogPath();
