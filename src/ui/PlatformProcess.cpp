/*
 * Serves the self-update's process needs from the platform layer: the running and starting
 * executable paths, a detached program start, and ending the process.
 */
#include "ui/PlatformProcess.h"

#include "framework/platform/Platform.h"

std::string PlatformProcess::ExecutablePath() { return GetModuleFileName(); }

std::string PlatformProcess::StartExecutablePath() { return GetStartModuleFileName(); }

bool PlatformProcess::StartProgram(const std::string& program,
                                   const std::vector<std::string>& environment, int passed) {
    return CreateProcess(program, DETACHED_PROCESS, environment, passed) != FALSE;
}

void PlatformProcess::EndProcess(unsigned exitCode) { ExitProcess(exitCode); }
