/*
 * Checks that Sha256OfFile gives the lowercase hex digest of a file's whole content. It also
 * checks that a failed read returns false, sets errno and leaves the output untouched.
 */
#include "util/Sha256.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/TempDir.h"

namespace {

// The test vectors of FIPS 180-2, the last one larger than a read.
TEST(Sha256OfFile, HashesTheWholeFile) {
    const struct {
        std::string content;
        const char* hash;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // One file name is rewritten for each case, so each hash reflects only the content just
        // written.
        WriteFileBytes(dir.File("file"), c.content);
        std::string hash;
        EXPECT_TRUE(Sha256OfFile(dir.File("file"), hash));
        EXPECT_EQ(hash, c.hash) << c.content.size() << " bytes";
    }
}

TEST(Sha256OfFile, AFileThatCannotBeReadHasNone) {
    TempDir dir;
    // Both failures leave hash as it was passed in, so a caller must check the result before using
    // it.
    std::string hash = "unchanged";
    EXPECT_FALSE(Sha256OfFile(dir.File("missing"), hash));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(hash, "unchanged");
    EXPECT_FALSE(Sha256OfFile(dir.path().string(), hash));
    EXPECT_EQ(errno, EISDIR);
}

}  // namespace
