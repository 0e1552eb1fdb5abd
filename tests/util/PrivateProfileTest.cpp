#include "util/PrivateProfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

#include "support/TempDir.h"

namespace {

// Makes a folder one that nobody, root included, can add a file to or rename
// a file in, by its immutable flag, for the life of the object.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const std::filesystem::path& path)
        : m_fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        m_set = ioctl(m_fd, FS_IOC_GETFLAGS, &m_flags) == 0 && SetFlags(m_flags | FS_IMMUTABLE_FL);
    }
    ~ImmutableFolder() {
        if (m_set) SetFlags(m_flags);
        close(m_fd);
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

    // False where the file system or the process's rights refuse the flag.
    explicit operator bool() const { return m_set; }

private:
    bool SetFlags(int flags) const { return ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0; }

    int m_fd;
    int m_flags = 0;
    bool m_set = false;
};

class PrivateProfileTest : public ::testing::Test {
protected:
    void Write(const std::string& bytes) { WriteFileBytes(m_path, bytes); }
    std::string Read() const { return ReadFileBytes(m_path); }
    std::string Get(std::string_view section, std::string_view key, std::size_t units = 128) {
        return GetPrivateProfileString(section, key, "dflt", units, m_path);
    }

    TempDir m_dir;
    std::string m_path = m_dir.File("QZConfig.ini");
};

// Reading: names match without regard to case; the value is trimmed and unquoted.
TEST_F(PrivateProfileTest, ReadsValuesTheWayThePlatformDoes) {
    Write(
        "; comment\r\n"
        "[Other]\r\nHotKey=1\r\n"
        "[ Config ]\r\n  hotkey =  196698  \r\nQuoted=\"a b \"\r\nEmpty=\r\n"
        "[Setup]\r\nAuth_CreateBy=tok\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Config", "HotKey", "196698"}, {"CONFIG", "HOTKEY", "196698"},
        {"Other", "HotKey", "1"},       {"Config", "Quoted", "a b "},
        {"Config", "Empty", ""},        {"Setup", "Auth_CreateBy", "tok"},
        // missing section or key: the default
        {"Config", "Missing", "dflt"},  {"Nowhere", "HotKey", "dflt"},
        {"Setup", "HotKey", "dflt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
}

TEST_F(PrivateProfileTest, MissingFileGivesTheDefault) {
    EXPECT_EQ(Get("Config", "HotKey"), "dflt");
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(PrivateProfileTest, ReadsIntoABoundedBuffer) {
    Write("[Setup]\nAuth_CreateBy=" + std::string(300, 'x') + "\n");
    EXPECT_EQ(Get("Setup", "Auth_CreateBy", 256), std::string(255, 'x'));
    Write("[S]\nk=潮汐涨落\n");
    EXPECT_EQ(Get("S", "k", 3), "潮汐");
}

TEST_F(PrivateProfileTest, ReadsLfOnlyFilesAndAByteOrderMark) {
    Write("\xEF\xBB\xBF[Config]\nHotKey=5\n");
    EXPECT_EQ(Get("Config", "HotKey"), "5");
}

// Writing: create what is missing, keep every other line as it was.
TEST_F(PrivateProfileTest, WritingCreatesTheFileAndSection) {
    ASSERT_TRUE(WritePrivateProfileString("Config", "HotKey", "131184", m_path));
    EXPECT_EQ(Read(), "[Config]\r\nHotKey=131184\r\n");
    EXPECT_EQ(Get("Config", "HotKey"), "131184");
}

TEST_F(PrivateProfileTest, WritingReplacesTheKeyAndKeepsOtherLines) {
    Write("; keep me\r\n[config]\r\nHOTKEY=1\r\nOther = x \r\n\r\n[Next]\r\nHotKey=2\r\n");
    ASSERT_TRUE(WritePrivateProfileString("Config", "HotKey", "196698", m_path));
    EXPECT_EQ(Read(),
              "; keep me\r\n[config]\r\nHotKey=196698\r\nOther = x \r\n\r\n[Next]\r\nHotKey=2\r\n");
}

TEST_F(PrivateProfileTest, NewKeyGoesAtTheEndOfItsSection) {
    Write("[A]\nx=1\n\n[B]\ny=2\n");
    ASSERT_TRUE(WritePrivateProfileString("a", "z", "3", m_path));
    EXPECT_EQ(Read(), "[A]\nx=1\nz=3\n\n[B]\ny=2\n");
}

// A carriage return that ends the file begins a line end, even in a file
// whose lines end in line feeds alone: the write completes it, and the bytes
// before it stay as they were.
TEST_F(PrivateProfileTest, ACarriageReturnAtTheEndOfTheFileBeginsALineEnd) {
    Write("[A]\nx=1\n; note\r\r");
    ASSERT_TRUE(WritePrivateProfileString("B", "y", "2", m_path));
    EXPECT_EQ(Read(), "[A]\r\nx=1\r\n; note\r\r\n[B]\r\ny=2\r\n");
}

TEST_F(PrivateProfileTest, WritingNoValueDeletesTheKey) {
    Write("[Setup]\r\nAuth_CreateBy=tok\r\nOther=1\r\n");
    ASSERT_TRUE(WritePrivateProfileString("setup", "auth_createby", nullptr, m_path));
    EXPECT_EQ(Read(), "[Setup]\r\nOther=1\r\n");
    EXPECT_EQ(Get("Setup", "Auth_CreateBy"), "dflt");
}

TEST_F(PrivateProfileTest, DeletingFromAMissingFileCreatesNothing) {
    EXPECT_TRUE(WritePrivateProfileString("Setup", "Auth_CreateBy", nullptr, m_path));
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(PrivateProfileTest, WritingEmptyTextKeepsTheKeyWithAnEmptyValue) {
    ASSERT_TRUE(WritePrivateProfileString("Config", "HotKey", "", m_path));
    EXPECT_EQ(Read(), "[Config]\r\nHotKey=\r\n");
}

TEST_F(PrivateProfileTest, AFailedWriteLosesNothing) {
    const std::string inFolder = m_dir.File("missing/QZConfig.ini");
    EXPECT_FALSE(WritePrivateProfileString("Config", "HotKey", "1", inFolder));
    // the path is a folder: it cannot be read as a file, and stays as it was
    std::filesystem::create_directory(m_path);
    EXPECT_FALSE(WritePrivateProfileString("Config", "HotKey", "1", m_path));
    EXPECT_TRUE(std::filesystem::is_directory(m_path));
}

TEST_F(PrivateProfileTest, AWriteUnderAPlainFileFails) {
    const std::string plainFile = m_dir.File("plain-file");
    WriteFileBytes(plainFile, "x");
    EXPECT_FALSE(WritePrivateProfileString("Config", "HotKey", "1", plainFile + "/QZConfig.ini"));
    EXPECT_EQ(ReadFileBytes(plainFile), "x");
}

TEST_F(PrivateProfileTest, AWriteInAFolderThatCannotBeWrittenKeepsTheOldFile) {
    Write("[Config]\r\nHotKey=1\r\n");
    const ImmutableFolder readOnly(m_dir.path());
    if (!readOnly) GTEST_SKIP() << "the temporary folder's file system refuses the immutable flag";
    EXPECT_FALSE(WritePrivateProfileString("Config", "HotKey", "2", m_path));
    EXPECT_EQ(Read(), "[Config]\r\nHotKey=1\r\n");
    EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));
}

}  // namespace
