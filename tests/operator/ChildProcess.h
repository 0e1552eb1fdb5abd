#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// A program run as a child process, its standard output and error on pipes.
class ChildProcess {
public:
    // A descriptor of this process the child gets as `number` (not the same).
    struct Passed {
        int descriptor;
        int number;
    };

    // Starts argv[0] (a path) with `argv`, in `workDir` when one is given,
    // with the descriptors `passed`. Throws std::runtime_error when it cannot
    // be started.
    explicit ChildProcess(const std::vector<std::string>& argv,
                          const std::filesystem::path& workDir = {},
                          const std::vector<Passed>& passed = {});
    // A child still running is killed.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its standard output, without the line end; what is
    // left when the output ends first.
    std::string ReadLine();
    void Signal(int signal);
    // Waits for it to end, reading what is left of its output: its exit code,
    // or 128 + the signal that ended it.
    int Wait();

    // All of its standard output and error, once it has ended.
    const std::string& Out() const { return m_out; }
    const std::string& Err() const { return m_err; }

private:
    pid_t m_pid = -1;
    int m_outPipe = -1;
    int m_errPipe = -1;
    std::string m_out;
    std::string m_err;
    std::size_t m_lineStart = 0;
};

// Runs a program to its end: ChildProcess and Wait in one.
struct ChildResult {
    int exitCode;
    std::string out;
    std::string err;
};
ChildResult RunToEnd(const std::vector<std::string>& argv,
                     const std::filesystem::path& workDir = {},
                     const std::vector<ChildProcess::Passed>& passed = {});

