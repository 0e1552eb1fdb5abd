/*
 * PosixProcess overrides that report the executable paths a test chose. They record each start's
 * program, environment and descriptor, then either start it for real or fail with startError.
 */
#include "support/RecordingProcess.h"

std::string RecordingProcess::ExecutablePath() {
    return executable.empty() ? PosixProcess::ExecutablePath() : executable;
}

std::string RecordingProcess::StartExecutablePath() {
    if (!startExecutable.empty()) return startExecutable;
    return executable.empty() ? PosixProcess::StartExecutablePath() : executable;
}

bool RecordingProcess::StartProgram(const std::string& program,
                                    const std::vector<std::string>& variables, int descriptor) {
    started.push_back(program);
    environment = variables;
    passed = descriptor;
    if (whileStarting) whileStarting();
    // When startError is non-zero nothing starts, and errno carries that reason to the caller.
    if (startError == 0) return PosixProcess::StartProgram(program, variables, descriptor);
    errno = startError;
    return false;
}
