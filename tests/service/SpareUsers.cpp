/*
 * Root-only test helpers for acting as the spare users: RunAs passes a command to setpriv through
 * std::system, GiveTo hands a file over, and WithAccounts forks a child that bind-mounts extended
 * copies of /etc/passwd and /etc/group inside a mount namespace of its own, runs the caller's
 * function there and returns its text through a pipe.
 */
#include "SpareUsers.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/TempDir.h"

bool CanActAsSpareUsers() { return geteuid() == 0; }

void GiveTo(const std::filesystem::path& path, uid_t uid, mode_t mode) {
    // The group gets the uid's own number, cast to gid_t.
    lchown(path.c_str(), uid, static_cast<gid_t>(uid));
    chmod(path.c_str(), mode);
}

bool RunAs(uid_t uid, const std::string& command) {
    const std::string id = std::to_string(uid);
    const std::string line = "setpriv --reuid=" + id + " --regid=" + id +
                             " --clear-groups sh -c '" + command + "' 2>/dev/null";
    // True only when the shell exits with status 0; the command is wrapped in single quotes and
    // its stderr is dropped.
    return std::system(line.c_str()) == 0;
}

namespace {

// In the child: /etc/`name` shows the machine's file with `lines` after it.
bool MountWith(const TempDir& dir, const std::string& name, const std::string& lines) {
    const std::string target = "/etc/" + name;
    const std::string file = dir.File(name);
    WriteFileBytes(file, ReadFileBytes(target) + lines);
    chmod(file.c_str(), 0644);
    return mount(file.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace

std::string WithAccounts(const std::string& accounts, const std::string& groups,
                         const std::function<std::string()>& look) {
    TempDir dir;
    int answer[2];
    if (pipe(answer) != 0) return "child failed: no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        std::string said = "child failed: no mount namespace of its own";
        if (unshare(CLONE_NEWNS) == 0 &&
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
            said = MountWith(dir, "passwd", accounts) && MountWith(dir, "group", groups)
                       ? look()
                       : "child failed: cannot mount the account files";
        }
        const bool told =
            write(answer[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        _exit(told ? 0 : 1);
    }
    // Closing this write end lets the read loop end once the child exits.
    close(answer[1]);
    std::string said;
    char block[4096];
    for (ssize_t got; (got = read(answer[0], block, sizeof block)) > 0;) said.append(block, got);
    close(answer[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "child failed: " + said;
}
