#pragma once

#include <sys/types.h>

#include <filesystem>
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
