#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "framework/platform/Platform.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(ProcessFiles, TheModuleFileNameIsTheRunningExecutable) {
    EXPECT_EQ(GetModuleFileName(), fs::read_symlink("/proc/self/exe").string());
}

TEST(ProcessFiles, ExistsDeleteAndMoveOnRealFiles) {
    TempDir dir;
    const std::string a = dir.File("a");
    const std::string b = dir.File("b");
    WriteFileBytes(a, "client");
    WriteFileBytes(b, "backup");
    EXPECT_TRUE(FileExists(a));
    EXPECT_TRUE(FileExists(dir.path().string()));
    EXPECT_FALSE(FileExists(dir.File("none")));

    EXPECT_FALSE(MoveFile(a, b));  // never replaces
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EEXIST));
    EXPECT_EQ(ReadFileBytes(a), "client");
    EXPECT_EQ(ReadFileBytes(b), "backup");

    EXPECT_TRUE(DeleteFile(b));
    EXPECT_FALSE(FileExists(b));
    EXPECT_FALSE(DeleteFile(b));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));

    EXPECT_TRUE(MoveFile(a, b));
    EXPECT_EQ(ReadFileBytes(b), "client");
    EXPECT_FALSE(FileExists(a));
}

TEST(ProcessFiles, MakeExecutableAddsExecuteWhereverReadIs) {
    TempDir dir;
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = {{0644, 0755}, {0600, 0700}, {0640, 0750}, {0755, 0755}};
    for (const auto& c : cases) {
        const std::string file = dir.File("setup");
        WriteFileBytes(file, "#!/bin/sh\n");
        chmod(file.c_str(), c.before);
        EXPECT_TRUE(MakeExecutable(file));
        EXPECT_EQ(ModeOf(file), c.after) << std::oct << c.before;
        fs::remove(file);
    }
    EXPECT_FALSE(MakeExecutable(dir.File("none")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
}

// The started program writes down its session, folder, environment and
// arguments, then the name of the file says it is done. It gets the
// environment it is given, not the one of this process.
TEST(ProcessStart, AProgramStartsInASessionOfItsOwnWithTheGivenEnvironmentAndOurFolder) {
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

TEST(ProcessStart, WhatCannotBeStartedFailsWithItsReason) {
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
