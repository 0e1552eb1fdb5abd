/*
 * Gives the Windows-style process calls a POSIX body through a fresh ProcessService each time;
 * only CreateProcess reports failure, keeping errno for GetLastError.
 */
#include <unistd.h>

#include <cerrno>

#include "framework/platform/Platform.h"
#include "util/ProcessService.h"

namespace {

// Per thread, as the Windows last error is; a success never clears it, so it holds the errno of
// this thread's latest failure.
thread_local DWORD t_lastError = 0;

// Answers `result`, keeping errno as the reason of a failure.
BOOL Outcome(bool result) {
    if (!result) t_lastError = static_cast<DWORD>(errno);
    return result ? TRUE : FALSE;
}

}  // namespace

std::string GetModuleFileName() { return ProcessService().ExecutablePath(); }

std::string GetStartModuleFileName() { return ProcessService().StartExecutablePath(); }

BOOL CreateProcess(const std::string& application, DWORD,
                   const std::vector<std::string>& environment, int passed) {
    return Outcome(ProcessService().StartProgram(application, environment, passed));
}

void ExitProcess(UINT exitCode) { ProcessService().EndProcess(exitCode); }

DWORD GetLastError() { return t_lastError; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
