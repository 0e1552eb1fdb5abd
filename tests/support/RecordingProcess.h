#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "util/ProcessService.h"

// The real program and files, but for what cannot happen in a test: the
// running executable is whatever `executable` names (a copy in a temporary
// folder stands in for the client), and ending the process is written down
// instead. Programs it is asked to start really start, unless a start is
// made to fail, and are written down. Installed while it lives.
class RecordingProcess : public PosixProcess {
public:
    RecordingProcess() { SetProcessService(this); }
    ~RecordingProcess() override { SetProcessService(nullptr); }
    RecordingProcess(const RecordingProcess&) = delete;
    RecordingProcess& operator=(const RecordingProcess&) = delete;

    // Empty: the test program itself.
    std::string executable;
    // The executable's name when the process started; empty: `executable`.
    std::string startExecutable;
    // Not 0: every start fails with this reason, nothing started.
    int startError = 0;
    // What happens while a program starts, before it does.
    std::function<void()> whileStarting;

    std::vector<std::string> started;
    // The environment and the passed descriptor of the last start.
    std::vector<std::string> environment;
    int passed = -1;
    std::vector<unsigned> exitCodes;

    std::string ExecutablePath() override;
    std::string StartExecutablePath() override;
    bool StartProgram(const std::string& program, const std::vector<std::string>& variables,
                      int descriptor) override;
    void EndProcess(unsigned exitCode) override { exitCodes.push_back(exitCode); }
};
