/*
 * Tests the path helpers inside a temporary folder, so nothing outside it is touched. The helpers
 * covered take file names from addresses or paths, find the executable's folder, create nested
 * folders, check whether entries exist, move files without overwriting, and add execute bits. The
 * EnsureDirectory tests share one fixture, whose Path joins a relative name to that folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/TempDir.h"
#include "util/Paths.h"

namespace {

namespace fs = std::filesystem;

// One address or path and the file name expected from it; an empty expected name means the helper
// finds none.
struct NameCase {
    const char* path;
    const char* expected;
};

class FileNameFromPathTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameFromPathTest, TakesTheTextAfterTheLastSeparator) {
    EXPECT_EQ(FileNameFromPath(GetParam().path), GetParam().expected);
}

// For "a/b\\c" the last '/' is at index 1 and the last '\\' at index 3, so the later one wins and
// the name is "c". "/file" has only a leading separator and gives "", as "file" with no separator
// does.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileNameFromPathTest,
    ::testing::Values(
        // a query stays part of the name
        NameCase{"http://h/tavro/KobSetup.exe?version=1.0.0.7", "KobSetup.exe?version=1.0.0.7"},
        // either separator, whichever stands later
        NameCase{"C:\\Games\\client.exe", "client.exe"}, NameCase{"a/b\\c", "c"},
        NameCase{"a\\b/c", "c"},
        // no name: nothing after the separator, no separator, or only a leading one
        NameCase{"http://h/dir/", ""}, NameCase{"file", ""}, NameCase{"/file", ""},
        NameCase{"", ""}));

// The test binary must be named util_tests and sit in the returned folder. The trailing '/' lets a
// caller append a file name directly.
TEST(GetModuleDir, IsTheFolderOfTheRunningExecutableWithItsSeparator) {
    const std::string dir = GetModuleDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(fs::exists(dir + "util_tests"));
}

class EnsureDirectoryTest : public ::testing::Test {
protected:
    std::string Path(const std::string& relative) const { return m_dir.File(relative); }

    TempDir m_dir;
};

TEST_F(EnsureDirectoryTest, CreatesEveryMissingLevel) {
    // "trailing/sep/" checks that a final separator neither fails nor adds an empty level.
    const char* const cases[] = {"a/b/c", "trailing/sep/"};
    for (const char* relative : cases) {
        EXPECT_TRUE(EnsureDirectory(Path(relative))) << relative;
        EXPECT_TRUE(fs::is_directory(Path(relative))) << relative;
    }
}

TEST_F(EnsureDirectoryTest, AcceptsAnExistingFolderAndAPathWithoutSeparator) {
    EXPECT_TRUE(EnsureDirectory(m_dir.path().string()));
    // With the current folder inside the temporary folder, "plain" is accepted without any folder
    // being created.
    ScopedCurrentDir cwd(m_dir.path());
    EXPECT_TRUE(EnsureDirectory("plain"));
    EXPECT_FALSE(fs::exists(Path("plain")));
}

TEST_F(EnsureDirectoryTest, FailsBelowARegularFile) {
    WriteFileBytes(Path("file"), "x");
    // Both a path below a regular file and the file's own path fail, because a regular file cannot
    // serve as a folder level.
    EXPECT_FALSE(EnsureDirectory(Path("file/sub/")));
    EXPECT_FALSE(EnsureDirectory(Path("file")));
}

TEST(PathExists, SeesEveryKindOfEntry) {
    TempDir dir;
    WriteFileBytes(dir.File("file"), "x");
    // The dangling link must count as existing, so the check looks at the entry itself rather than
    // following the link.
    fs::create_symlink(dir.File("missing"), dir.File("dangling"));
    EXPECT_TRUE(PathExists(dir.File("file")));
    EXPECT_TRUE(PathExists(dir.path().string()));
    EXPECT_TRUE(PathExists(dir.File("dangling")));
    EXPECT_FALSE(PathExists(dir.File("missing")));
}

TEST(MoveFileNoReplace, MovesToAFreeName) {
    TempDir dir;
    WriteFileBytes(dir.File("from"), "content");
    EXPECT_TRUE(MoveFileNoReplace(dir.File("from"), dir.File("to")));
    EXPECT_FALSE(fs::exists(dir.File("from")));
    EXPECT_EQ(ReadFileBytes(dir.File("to")), "content");
}

TEST(MoveFileNoReplace, RefusesToReplaceAnExistingFile) {
    TempDir dir;
    WriteFileBytes(dir.File("from"), "new");
    WriteFileBytes(dir.File("to"), "old");
    EXPECT_FALSE(MoveFileNoReplace(dir.File("from"), dir.File("to")));
    // On refusal errno is EEXIST and both files keep their bytes, so a caller can tell a taken
    // name apart from other failures.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFileBytes(dir.File("from")), "new");
    EXPECT_EQ(ReadFileBytes(dir.File("to")), "old");
}

TEST(MakeExecutable, AddsExecuteWhereverReadIs) {
    TempDir dir;
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = {{0644, 0755}, {0600, 0700}, {0640, 0750}, {0755, 0755}};
    // Each read bit gains its execute bit: 0644 becomes 0755 and 0640 becomes 0750, and 0755 stays
    // as it is. The file is recreated every round, so each starting mode applies to a fresh file.
    for (const auto& c : cases) {
        const std::string file = dir.File("setup");
        WriteFileBytes(file, "#!/bin/sh\n");
        // chmod sets the starting mode exactly, regardless of the umask in force when the file was
        // created.
        chmod(file.c_str(), c.before);
        EXPECT_TRUE(MakeExecutable(file));
        EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(c.after))
            << std::oct << c.before;
        fs::remove(file);
    }
    EXPECT_FALSE(MakeExecutable(dir.File("none")));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
