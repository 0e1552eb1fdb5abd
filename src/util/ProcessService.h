#pragma once

#include <string>
#include <vector>

// The running program's own process: where its executable is, starting
// another program, and ending. The real service is POSIX; a test installs a
// double in its place for what cannot happen in a test.

// The descriptor a started program gets the passed one as.
inline constexpr int kPassedDescriptor = 3;

class IProcessService {
public:
    virtual ~IProcessService() = default;
    // The running executable's path now; empty when it cannot be read.
    virtual std::string ExecutablePath() = 0;
    // Its path when the process started: the two differ once it was moved.
    virtual std::string StartExecutablePath() = 0;
    // Starts `program` without arguments, detached in a session of its own,
    // with `environment` ("NAME=value" each), this process's current
    // directory, no descriptor open but 0, 1 and 2, and `passed` as its
    // descriptor kPassedDescriptor when it is not -1; does not wait for it.
    // False, with errno set, when it cannot be started: missing, not
    // executable or not a program.
    virtual bool StartProgram(const std::string& program,
                              const std::vector<std::string>& environment, int passed) = 0;
    // Ends the process at once with `exitCode`: nothing else runs.
    virtual void EndProcess(unsigned exitCode) = 0;
};

// The real running program, for doubles that change only part of it.
class PosixProcess : public IProcessService {
public:
    std::string ExecutablePath() override;
    std::string StartExecutablePath() override;
    bool StartProgram(const std::string& program, const std::vector<std::string>& environment,
                      int passed) override;
    void EndProcess(unsigned exitCode) override;
};

// The service in use: the installed one, else the real one.
IProcessService& ProcessService();

// Puts `service` in place of the real one, or the real one back for null.
// Set once at start-up, before anything calls the service; the caller keeps
// `service` alive while it is installed.
void SetProcessService(IProcessService* service);
