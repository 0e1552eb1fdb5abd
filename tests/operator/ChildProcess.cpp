/*
 * Runs a program for a test and collects what it prints: the constructor spawns it with stdout and
 * stderr sent into pipes, stdin read from /dev/null, chosen descriptors passed on and an optional
 * working directory. ReadLine takes stdout a line at a time while the child runs; Wait drains both
 * pipes, reaps the child and turns its status into an exit code; the destructor kills and reaps a
 * child not yet waited for. RunToEnd does all of this for a child run to completion.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace {

// Reads a pipe to its end into `into`, then closes it.
void Drain(int& fd, std::string& into) {
    // A drained pipe is held as -1 and skipped; reading stops at end of file or on an error.
    if (fd < 0) return;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, got);
    close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::filesystem::path& workDir,
                           const std::vector<Passed>& passed) {
    int out[2];
    int err[2];
    // Close-on-exec keeps these pipe ends out of the child; only the dup2 copies onto stdout and
    // stderr stay open there.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // A copy made by dup2 is open across exec, whatever the original's flag.
    for (const Passed& given : passed) {
        posix_spawn_file_actions_adddup2(&actions, given.descriptor, given.number);
    }
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] must be the program's path.
    const int failed = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends so that reads see end of file once the child exits.
    close(out[1]);
    close(err[1]);
    m_outPipe = out[0];
    m_errPipe = err[0];
    if (failed != 0) {
        Drain(m_outPipe, m_out);
        Drain(m_errPipe, m_err);
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

ChildProcess::~ChildProcess() {
    // Wait sets m_pid to -1, so a child already waited for is not killed again.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        Wait();
    }
}

std::string ChildProcess::ReadLine() {
    std::size_t end = std::string::npos;
    // m_lineStart marks how much of m_out earlier lines used; with m_out holding ab, newline, cd
    // and the pipe at its end, calls return ab, then cd, then empty strings.
    while ((end = m_out.find('\n', m_lineStart)) == std::string::npos && m_outPipe >= 0) {
        char buffer[256];
        const ssize_t got = read(m_outPipe, buffer, sizeof buffer);
        if (got <= 0) break;
        m_out.append(buffer, got);
    }
    const std::size_t stop = end == std::string::npos ? m_out.size() : end;
    std::string line = m_out.substr(m_lineStart, stop - m_lineStart);
    m_lineStart = end == std::string::npos ? stop : end + 1;
    return line;
}

void ChildProcess::Signal(int signal) { kill(m_pid, signal); }

int ChildProcess::Wait() {
    Drain(m_outPipe, m_out);
    Drain(m_errPipe, m_err);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    // A child ended by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

ChildResult RunToEnd(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                     const std::vector<ChildProcess::Passed>& passed) {
    ChildProcess child(argv, workDir, passed);
    const int exitCode = child.Wait();
    return {exitCode, child.Out(), child.Err()};
}

