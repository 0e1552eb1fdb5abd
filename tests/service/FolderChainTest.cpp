#include "service/FolderChain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
        const char* mend;  // "chmod ... FOLDER" less the folder
    } cases[] = {
        {"the player's folders", [](const fs::path&) {}, "", "", ""},
        {"another user's folder on the way",
         [](const fs::path& base) { GiveTo(base / "a", kOtherUser, 0755); }, "a",
         "属于其他用户（uid 61001）", ""},
        {"a folder on the way others may write",
         [](const fs::path& base) { GiveTo(base / "a", kPlayer, 0757); }, "a", "可被其他用户写入",
         "chmod o-w"},
        {"a folder on the way its group may write, the player having no account",
         [](const fs::path& base) { GiveTo(base / "a", kPlayer, 0775); }, "a", "可被其他用户写入",
         "chmod g-w"},
        {"a folder on the way its group and others may write",
         [](const fs::path& base) { GiveTo(base / "a", kPlayer, 0777); }, "a", "可被其他用户写入",
         "chmod go-w"},
        {"a sticky folder on the way that all may write, as /tmp",
         [](const fs::path& base) { GiveTo(base / "a", 0, 01777); }, "", "", ""},
        {"the client folder itself sticky and writable by all",
         [](const fs::path& base) { GiveTo(base / "a/client", kPlayer, 01777); }, "a/client",
         "可被其他用户写入", "chmod go-w"},
        {"the client folder another user's",
         [](const fs::path& base) { GiveTo(base / "a/client", kOtherUser, 0700); }, "a/client",
         "属于其他用户（uid 61001）", ""},
        {"a link on the way",
         [](const fs::path& base) {
             fs::rename(base / "a", base / "real");
             fs::create_directory_symlink(base / "real", base / "a");
         },
         "a", "不是目录或是符号链接", ""},
        {"a missing folder", [](const fs::path& base) { fs::remove_all(base / "a"); }, "a",
         "无法打开，错误码：2", ""},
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
        const std::string reason = c.reason;
        EXPECT_EQ(chain.othersCanChange,
                  reason.starts_with("属于其他用户") || reason == "可被其他用户写入");
        const std::string mend =
            std::string(c.mend).empty() ? "" : c.mend + (" " + chain.unsafeFolder);
        EXPECT_EQ(MendCommand(chain), mend);
    }
}

// What a group the player's folders are given (0775, as a umask of 002 makes
// them) is: the player's private group passes, each way out of its shape
// fails. The player and the other user have accounts and groups in the
// machine's files as each case gives them, seen by the check alone.
TEST(FolderChain, AFolderItsGroupMayWritePassesWhenTheGroupIsThePlayersOwn) {
    if (!CanActAsSpareUsers()) GTEST_SKIP() << "giving folders and accounts to others takes root";
    const std::string player = "vexplayer:x:61000:61000::/nonexistent:/usr/sbin/nologin\n";
    const std::string other = "vexother:x:61001:61001::/nonexistent:/usr/sbin/nologin\n";
    const std::string playersGroup = "vexplayer:x:61000:\n";
    const std::string othersGroup = "vexother:x:61001:\n";
    const struct {
        const char* name;
        std::string accounts;
        std::string groups;
        gid_t group;         // the folders' group
        const char* unsafe;  // "" when the way passes
    } cases[] = {
        // the shape of a user private group: passes
        {"the player's own group", player + other, playersGroup + othersGroup, kPlayer, ""},
        {"the player's group listing the player", player, "vexplayer:x:61000:vexplayer\n", kPlayer,
         ""},
        // out of the shape: fails at the first folder its group may write
        {"another member", player + other, "vexplayer:x:61000:vexplayer,vexother\n" + othersGroup,
         kPlayer, "a"},
        {"another name", player, "players:x:61000:\n", kPlayer, "a"},
        {"another id", "vexplayer:x:61000:61002::/nonexistent:/usr/sbin/nologin\n",
         "vexplayer:x:61002:\n", 61002, "a"},
        {"a second account's primary group",
         player + "vexother:x:61001:61000::/nonexistent:/usr/sbin/nologin\n", playersGroup, kPlayer,
         "a"},
        {"another user's private group", player + other, playersGroup + othersGroup, kOtherUser,
         "a"},
        {"the player without an account", other, playersGroup + othersGroup, kPlayer, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path base = dir.path();
        fs::create_directories(base / "a/client");
        for (const char* folder : {"a", "a/client"}) {
            ASSERT_EQ(lchown((base / folder).c_str(), kPlayer, c.group), 0);
        }
        chmod((base / "a").c_str(), 0775);
        chmod((base / "a/client").c_str(), 0770);
        const std::string found = WithAccounts(c.accounts, c.groups, [&] {
            const FolderChain chain = CheckFolderChain((base / "a/client").string(), kPlayer);
            return chain.folder ? std::string("passed") : chain.unsafeFolder + ": " + chain.reason;
        });
        const std::string unsafe = c.unsafe;
        EXPECT_EQ(found,
                  unsafe.empty() ? "passed" : (base / unsafe).string() + ": 可被其他用户写入");
    }
}

// The command in the player's own terms: the folder from "~" when it is in
// the home, quoted where the shell would take it apart.
TEST(FolderChain, TheMendIsACommandThePlayerCanType) {
    const struct {
        mode_t writers;
        const char* folder;
        const char* home;
        const char* command;
    } cases[] = {
        {S_IWGRP, "/home/ada/.local", "", "chmod g-w /home/ada/.local"},
        {S_IWOTH, "/home/ada/.local", "/home/ada", "chmod o-w ~/.local"},
        {S_IWGRP | S_IWOTH, "/home/ada", "/home/ada/", "chmod go-w ~"},
        {S_IWGRP, "/home/adam/games", "/home/ada", "chmod g-w /home/adam/games"},
        {S_IWGRP, "/home/ada/my games", "/home/ada", "chmod g-w ~/'my games'"},
        {S_IWGRP, "/srv/ada's games", "/home/ada", "chmod g-w '/srv/ada'\\''s games'"},
        {S_IWGRP, "/srv/游戏", "relative", "chmod g-w '/srv/游戏'"},
        {S_IWGRP, "/srv/games", "/", "chmod g-w /srv/games"},
        {0, "/srv/games", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        FolderChain chain;
        chain.unsafeFolder = c.folder;
        chain.othersWrite = c.writers;
        EXPECT_EQ(MendCommand(chain, c.home), c.command);
    }
}

// A folder still to be made: the way passes as far as it stands, the last
// folder that stands being one on the way (a folder made in a sticky folder
// is its maker's alone); a folder that stands is judged as the way's end.
TEST(FolderChain, TheWayToAFolderStillToBeMadeEndsWhereItStands) {
    if (!CanActAsSpareUsers()) GTEST_SKIP() << "giving folders to other users takes root";
    TempDir dir;
    const fs::path base = dir.path();
    fs::create_directories(base / "a/shared");
    fs::create_directories(base / "open");
    GiveTo(base / "a", kPlayer, 0755);
    GiveTo(base / "a/shared", 0, 01777);
    GiveTo(base / "open", kPlayer, 0757);
    const struct {
        const char* path;
        bool mayBeMissing;
        const char* held;    // the folder held when the way passes
        const char* unsafe;  // else the first that fails
        const char* reason;
    } cases[] = {
        {"a/shared/vexlin/client", true, "a/shared", "", ""},
        {"a/shared/vexlin/client", false, "", "a/shared/vexlin", "无法打开，错误码：2"},
        {"a/shared", true, "", "a/shared", "可被其他用户写入"},
        {"open/vexlin/client", true, "", "open", "可被其他用户写入"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.mayBeMissing ? ", may be missing" : ""));
        const FolderChain chain =
            CheckFolderChain((base / c.path).string(), kPlayer, c.mayBeMissing);
        if (std::string(c.held).empty()) {
            EXPECT_FALSE(chain.folder);
            EXPECT_EQ(chain.unsafeFolder, (base / c.unsafe).string());
        } else {
            ASSERT_TRUE(chain.folder) << chain.unsafeFolder << ": " << chain.reason;
            const HeldFolder held(open((base / c.held).c_str(), O_PATH | O_CLOEXEC));
            EXPECT_TRUE(chain.folder.IsSame(held));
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
