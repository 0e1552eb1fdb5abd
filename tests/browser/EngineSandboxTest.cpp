#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "support/BrowserInternals.h"

namespace {

// What the system refuses the engine's sandbox, as a kernel setting or a
// security module refuses it: a system call (none: -1), only with one of
// `flags` in its first argument when there are any.
struct Refusal {
    const char* name;
    long call;
    unsigned long flags;
    const char* engineSandbox;  // QTWEBENGINE_DISABLE_SANDBOX
    const char* fault;
};

void Refuse(long call, unsigned long flags) {
    const sock_filter returnError = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM);
    const sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    std::array<sock_filter, 6> filter{{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, static_cast<__u32>(flags), 0, 1),
        returnError,
        allow,
    }};
    if (flags == 0) filter[2] = returnError;
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        _exit(2);
    }
}

// SandboxFault's answer in a child process that the system refuses so.
std::string FaultUnder(const Refusal& refusal) {
    std::array<int, 2> pipe{};
    if (pipe2(pipe.data(), O_CLOEXEC) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipe[0]);
        if (refusal.call >= 0) Refuse(refusal.call, refusal.flags);
        if (refusal.engineSandbox != nullptr) {
            setenv("QTWEBENGINE_DISABLE_SANDBOX", refusal.engineSandbox, 1);
        } else {
            unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        }
        const std::string fault = SandboxFault();
        const bool sent = write(pipe[1], fault.data(), fault.size()) == std::ssize(fault);
        _exit(sent ? 0 : 1);
    }
    close(pipe[1]);
    std::string fault;
    std::array<char, 256> buffer{};
    for (ssize_t got; (got = read(pipe[0], buffer.data(), buffer.size())) > 0;) {
        fault.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close(pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? fault : "the child failed";
}

class EngineSandboxTest : public ::testing::TestWithParam<Refusal> {};

// Only what stops the sandbox, with the engine running it, is a fault: a
// refused user namespace leaves the engine without that layer, and its
// renderers start.
TEST_P(EngineSandboxTest, NamesTheStepTheSystemRefuses) {
    EXPECT_EQ(FaultUnder(GetParam()), GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(
    SandboxFault, EngineSandboxTest,
    ::testing::Values(Refusal{"NothingRefused", -1, 0, nullptr, ""},
                      Refusal{"TheUserNamespace", __NR_unshare, CLONE_NEWUSER, nullptr, ""},
                      Refusal{"TheProcessNamespace", __NR_unshare, CLONE_NEWPID, nullptr,
                              "不能新建进程与网络命名空间，错误码 1"},
                      Refusal{"Chroot", __NR_chroot, 0, nullptr,
                              "不能用 chroot 封闭文件系统，错误码 1"},
                      Refusal{"ChrootWithTheSandboxOff", __NR_chroot, 0, "1", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
