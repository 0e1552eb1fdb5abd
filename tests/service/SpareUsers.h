#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

// Two users of the machine that own nothing, for what depends on who owns a
// folder: the player, and another user beside them. Taking their parts
// needs root, as CI runs.
inline constexpr uid_t kPlayer = 61000;
inline constexpr uid_t kOtherUser = 61001;

// Whether this process may act as the spare users.
bool CanActAsSpareUsers();

// Gives `path` (not following a link) to `uid` and its group of the same
// number, with `mode`.
void GiveTo(const std::filesystem::path& path, uid_t uid, mode_t mode);

// Runs the shell command `command` as `uid` (setpriv) and answers whether it
// succeeded.
bool RunAs(uid_t uid, const std::string& command);

// Runs `look` in a child process that finds `accounts` and `groups` (lines in
// the form of /etc/passwd and /etc/group) added to the machine's own in
// /etc/passwd and /etc/group, and answers what it answered. The files are
// mounted over the machine's in a mount namespace of the child's own: no
// other process sees them, whatever else runs, and nothing is left behind.
// Takes root; answers "child failed: ..." when the child could not look.
std::string WithAccounts(const std::string& accounts, const std::string& groups,
                         const std::function<std::string()>& look);
