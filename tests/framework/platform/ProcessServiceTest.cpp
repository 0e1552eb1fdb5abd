#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/platform/Platform.h"
#include "support/RecordingServices.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The real service, as the client runs; and the recording double, installed
// while it lives, which starts programs for real all the same.
struct RealProcess {};
using Processes = ::testing::Types<RealProcess, RecordingProcess>;

// What every implementation of the process service does.
template <class Process>
class ProcessService : public ::testing::Test {
protected:
    Process process;
};
TYPED_TEST_SUITE(ProcessService, Processes);

TYPED_TEST(ProcessService, TheModuleFileNameIsTheRunningExecutable) {
    const std::string running = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(GetModuleFileName(), running);
    EXPECT_EQ(GetStartModuleFileName(), running);
}

// The started program writes down its session, folder, environment and
// arguments, then the name of the file says it is done. It gets the
// environment it is given, not the one of this process.
TYPED_TEST(ProcessService, AProgramStartsInASessionOfItsOwnWithTheGivenEnvironmentAndOurFolder) {
    TempDir dir;
    const std::string program = dir.File("KobSetup.exe");
    WriteFileBytes(program,
                   "#!/bin/sh\n"
                   "read -r pid comm state ppid pgrp session rest < /proc/$$/stat\n"
                   "{ echo \"$((session == $$))\"; pwd; echo \"$VEXLIN_PROCESS_TEST\";"
                   " echo \"${VEXLIN_NOT_GIVEN-unset}\"; echo $#; } > report.tmp\n"
                   "/bin/mv report.tmp report\n");
    chmod(program.c_str(), 0755);
    setenv("VEXLIN_NOT_GIVEN", "this process's own", 1);
    {
        ScopedCurrentDir inside(dir.path());
        ASSERT_TRUE(CreateProcess(program, DETACHED_PROCESS, {"VEXLIN_PROCESS_TEST=given"}));
    }
    unsetenv("VEXLIN_NOT_GIVEN");
    const std::string expected = "1\n" + fs::canonical(dir.path()).string() + "\ngiven\nunset\n0\n";
    ASSERT_TRUE(WaitForFile(dir.path() / "report"));
    EXPECT_EQ(ReadFileBytes(dir.path() / "report"), expected);
}

TYPED_TEST(ProcessService, WhatCannotBeStartedFailsWithItsReason) {
    TempDir dir;
    const struct {
        const char* name;
        const char* content;  // null: no file
        mode_t mode;
        int error;
    } cases[] = {
        {"a missing file", nullptr, 0, ENOENT},
        {"a file without execute bits", "#!/bin/sh\n", 0644, EACCES},
        {"a file that is no program", "\x7f" "ELF garbage", 0755, ENOEXEC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(c.name);
        if (c.content != nullptr) {
            WriteFileBytes(file, c.content);
            chmod(file.c_str(), c.mode);
        }
        EXPECT_FALSE(CreateProcess(file, DETACHED_PROCESS, {}));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
}

}  // namespace
