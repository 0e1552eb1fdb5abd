/*
 * Tests BufferedFile, which gathers written bytes in memory and puts them on disk on Close or on
 * destruction. It checks block order across many buffer fills, emptying of an existing file,
 * writing out in the destructor, and the errno left by a failed write or a failed Create.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "download/BufferedFile.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace {

TEST(BufferedFile, StoresSmallBlocksInOrderAcrossManyBufferFills) {
    TempDir dir;
    // 3 MiB plus 100 bytes written 512 at a time, so the buffer fills and empties many times and
    // the last block is short.
    const std::string bytes = LoopbackServer::PatternBytes(3 * 1024 * 1024 + 100);
    BufferedFile file;
    ASSERT_TRUE(file.Create(dir.File("out")));
    for (std::size_t offset = 0; offset < bytes.size(); offset += 512) {
        ASSERT_TRUE(
            file.Write(bytes.data() + offset, std::min<std::size_t>(512, bytes.size() - offset)));
    }
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFileBytes(dir.File("out")), bytes);
}

TEST(BufferedFile, EmptiesAnExistingFile) {
    TempDir dir;
    WriteFileBytes(dir.File("out"), "old content");
    BufferedFile file;
    ASSERT_TRUE(file.Create(dir.File("out")));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFileBytes(dir.File("out")), "");
}

TEST(BufferedFile, WritesOutWhatIsBufferedWhenItGoes) {
    TempDir dir;
    {
        BufferedFile file;
        ASSERT_TRUE(file.Create(dir.File("out")));
        ASSERT_TRUE(file.Write("abc", 3));
    }
    EXPECT_EQ(ReadFileBytes(dir.File("out")), "abc");
}

TEST(BufferedFile, ReportsAFailedWriteWithItsError) {
    BufferedFile file;
    // /dev/full opens but fails every write with ENOSPC. The three bytes only go out on Close, so
    // Close is the call that fails.
    ASSERT_TRUE(file.Create("/dev/full"));
    ASSERT_TRUE(file.Write("abc", 3));  // still in the buffer
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(errno, ENOSPC);
}

TEST(BufferedFile, ReportsAFolderThatCannotHoldTheFile) {
    TempDir dir;
    BufferedFile file;
    EXPECT_FALSE(file.Create(dir.File("missing/out")));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
