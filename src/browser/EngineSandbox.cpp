/*
 * Checks, before the web engine starts, whether this process can take the sandbox steps the engine
 * takes, by forking a child that tries them in order and reports the first that fails through a
 * pipe. SandboxFault answers an empty string when the environment switches the engine's sandbox
 * off, when the pipe cannot be made, when the user namespace itself cannot be made, or when every
 * step succeeds. Otherwise it answers the step's text with its errno.
 */
#include "browser/detail/EngineSandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// The steps after the user namespace, in the order the engine takes them.
enum Step : int { kMapIds, kNewNamespaces, kChroot };

// Indexed by Step, so the texts must stay in the enum's order.
constexpr std::array<const char*, 3> kStepTexts{
    "不能把身份映射进用户命名空间", "不能新建进程与网络命名空间", "不能用 chroot 封闭文件系统"};

bool EngineRunsSandboxed() {
    const char* disabled = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // A non-empty disable variable, or --no-sandbox anywhere in the engine's flags, counts as
    // running without the sandbox.
    return (disabled == nullptr || *disabled == '\0') &&
           (flags == nullptr || std::strstr(flags, "--no-sandbox") == nullptr);
}

bool WriteWhole(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

[[noreturn]] void Refused(int report, Step step) {
    const std::array<int, 2> words{step, errno};
    [[maybe_unused]] const ssize_t sent = write(report, words.data(), sizeof words);
    _exit(1);
}

// The child's part, with only calls a child of a process with threads may
// make: the texts are made before the fork.
[[noreturn]] void TrySandbox(int report, const std::string& uidMap, const std::string& gidMap) {
    // A failing first unshare exits without a report, so the parent reads nothing and answers no
    // fault.
    if (unshare(CLONE_NEWUSER) != 0) _exit(0);
    // An unprivileged process must deny setgroups before the kernel lets it write gid_map.
    if (!WriteWhole("/proc/self/setgroups", "deny") || !WriteWhole("/proc/self/uid_map", uidMap) ||
        !WriteWhole("/proc/self/gid_map", gidMap)) {
        Refused(report, kMapIds);
    }
    if (unshare(CLONE_NEWPID | CLONE_NEWNET) != 0) Refused(report, kNewNamespaces);
    if (chroot("/") != 0) Refused(report, kChroot);
    _exit(0);
}

}  // namespace

std::string SandboxFault() {
    if (!EngineRunsSandboxed()) return {};
    const std::string uidMap = fmt::format("{0} {0} 1\n", getuid());
    const std::string gidMap = fmt::format("{0} {0} 1\n", getgid());
    std::array<int, 2> pipe{};
    if (pipe2(pipe.data(), O_CLOEXEC) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipe[0]);
        TrySandbox(pipe[1], uidMap, gidMap);
    }
    close(pipe[1]);
    std::array<int, 2> words{};
    // A full two-int report arrives only through Refused; a plain exit closes the pipe, so read
    // returns 0 and nothing counts as refused.
    const bool refused = child > 0 && read(pipe[0], words.data(), sizeof words) == sizeof words;
    close(pipe[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    if (!refused || words[0] < 0 || words[0] >= static_cast<int>(kStepTexts.size())) return {};
    return fmt::format("{}，错误码 {}", kStepTexts[words[0]], words[1]);
}
