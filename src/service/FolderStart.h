#pragma once

#include <string>

#include "service/FolderChain.h"

// How the package's launcher runs a program of the player's folder: through
// the package's own client, which judges the way to the folder as the update
// does and then runs the very file that way led to, so that no one else can
// put a program of theirs in its place meanwhile.

// For the player, why no game starts when the way failed: the folder at
// fault, why, and the command that mends it where one does; where nothing
// stands in the way but what is not a folder (a file, a link), what to do.
std::string UnsafeWayMessage(const FolderChain& chain);

// Runs `name`, a plain file of `folder` (absolute), in place of this process
// with `arguments` (its argv, the name it goes by first, null-terminated) and
// this process's environment, once the way to `folder` has passed its check
// for this process's user (CheckFolderChain). The file is opened through the
// folder held, without following a link, and executed from that descriptor.
// Returns only when it could not: the way's check, whose folder is not held
// when it failed; when it passed, errno says why the file did not start.
FolderChain StartInFolder(const std::string& folder, const std::string& name,
                          char* const* arguments);
