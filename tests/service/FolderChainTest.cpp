#include "service/FolderChain.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "SpareUsers.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Each case builds the way to a client folder in a fresh folder (root's, as
// the test runs) and judges it for the player: the first folder that fails,
// relative to the fresh one ("" when all pass), and why.
TEST(FolderChain, EveryFolderOnTheWayIsThePlayersOrRootsAndWritableByNoOneElse) {
    if (!CanActAsSpareUsers()) GTEST_SKIP() << "giving folders to other users takes root";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> build;  // makes base/a/client
        const char* unsafe;
        const char* reason;
    } cases[] = {
        {"the player's folders", [](const fs::path&) {}, "", ""},
        {"another user's folder on the way",
         [](const fs::path& base) { GiveTo(base / "a", kOtherUser, 0755); }, "a",
         "属于其他用户（uid 61001）"},
        {"a folder on the way others may write",
         [](const fs::path& base) { GiveTo(base / "a", kPlayer, 0757); }, "a", "可被其他用户写入"},
        {"a folder on the way its group may write",
         [](const fs::path& base) { GiveTo(base / "a", kPlayer, 0775); }, "a", "可被其他用户写入"},
        {"a sticky folder on the way that all may write, as /tmp",
         [](const fs::path& base) { GiveTo(base / "a", 0, 01777); }, "", ""},
        {"the client folder itself sticky and writable by all",
         [](const fs::path& base) { GiveTo(base / "a/client", kPlayer, 01777); }, "a/client",
         "可被其他用户写入"},
        {"the client folder another user's",
         [](const fs::path& base) { GiveTo(base / "a/client", kOtherUser, 0700); }, "a/client",
         "属于其他用户（uid 61001）"},
        {"a link on the way",
         [](const fs::path& base) {
             fs::rename(base / "a", base / "real");
             fs::create_directory_symlink(base / "real", base / "a");
         },
         "a", "不是目录或是符号链接"},
        {"a missing folder", [](const fs::path& base) { fs::remove_all(base / "a"); }, "a",
         "无法打开，错误码：2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path base = dir.path();
        fs::create_directories(base / "a/client");
        GiveTo(base / "a", kPlayer, 0755);
        GiveTo(base / "a/client", kPlayer, 0700);
        c.build(base);
        const FolderChain chain = CheckFolderChain((base / "a/client/").string(), kPlayer);
        if (std::string(c.unsafe).empty()) {
            ASSERT_TRUE(chain.folder) << chain.unsafeFolder << ": " << chain.reason;
            const HeldFolder client(open((base / "a/client").c_str(), O_PATH | O_CLOEXEC));
            EXPECT_TRUE(chain.folder.IsSame(client));
        } else {
            EXPECT_FALSE(chain.folder);
            EXPECT_EQ(chain.unsafeFolder, (base / c.unsafe).string());
        }
        EXPECT_EQ(chain.reason, c.reason);
    }
}

// "/" alone is a way of one folder, root's.
TEST(FolderChain, TheWayStartsAtTheRoot) {
    const FolderChain root = CheckFolderChain("/", kPlayer);
    ASSERT_TRUE(root.folder);
    const HeldFolder slash(open("/", O_PATH | O_CLOEXEC));
    EXPECT_TRUE(root.folder.IsSame(slash));
}

}  // namespace
