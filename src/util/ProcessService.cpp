#include "util/ProcessService.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "util/Paths.h"
#include "util/ProcessStart.h"
#include "util/crash/ExitWatcher.h"

namespace {

// What the started program begins with: a session of its own, so that it
// outlives this process and its terminal, and the signal handling a fresh
// program expects.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&m_attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        posix_spawnattr_setsigdefault(&m_attributes, &all);
        posix_spawnattr_setflags(&m_attributes,
                                 POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

// What the started program inherits: the standard streams, and `passed` as
// its descriptor 3 when there is one. Descriptors the toolkit or the web
// engine opened without close-on-exec stay here.
class SpawnFileActions {
public:
    explicit SpawnFileActions(int passed) {
        posix_spawn_file_actions_init(&m_actions);
        int first = STDERR_FILENO + 1;
        if (passed >= 0) {
            // dup2 gives the copy no close-on-exec; a copy onto itself would keep it.
            m_copy = fcntl(passed, F_DUPFD_CLOEXEC, kPassedDescriptor + 1);
            posix_spawn_file_actions_adddup2(&m_actions, m_copy, kPassedDescriptor);
            first = kPassedDescriptor + 1;
        }
        posix_spawn_file_actions_addclosefrom_np(&m_actions, first);
    }
    ~SpawnFileActions() {
        posix_spawn_file_actions_destroy(&m_actions);
        if (m_copy >= 0) close(m_copy);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    const posix_spawn_file_actions_t* get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
    int m_copy = -1;
};

IProcessService* g_installed = nullptr;

}  // namespace

std::string PosixProcess::ExecutablePath() { return GetModulePath(); }

std::string PosixProcess::StartExecutablePath() { return StartModulePath(); }

// posix_spawn reports a failed exec (missing, not executable, not a program)
// to the caller, which a fork and exec of our own could not without a pipe.
bool PosixProcess::StartProgram(const std::string& program,
                                const std::vector<std::string>& environment, int passed) {
    const SpawnAttributes attributes;
    const SpawnFileActions actions(passed);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv, envp.data());
    if (error != 0) errno = error;
    return error == 0;
}

void PosixProcess::EndProcess(unsigned exitCode) {
    SayEndIsClean();
    _exit(static_cast<int>(exitCode));
}

IProcessService& ProcessService() {
    if (g_installed != nullptr) return *g_installed;
    static PosixProcess real;
    return real;
}

void SetProcessService(IProcessService* service) { g_installed = service; }
