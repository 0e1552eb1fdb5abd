#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Paths take either separator, "/" or "\"; the one that stands later counts.

// The path of the running executable; empty when it cannot be read.
std::string GetModulePath();

// The directory of the running executable with its trailing separator; empty
// when its path has no separator past the first character.
std::string GetModuleDir();

// The text after the last separator; empty when there is none or it is the
// first character.
std::string FileNameFromPath(std::string_view path);

// Makes sure the directory `path` exists, creating missing levels with
// `mode` (less the umask). A path without a separator is taken as present.
bool EnsureDirectory(const std::string& path, mode_t mode = 0777);

// True when `path` names an entry of any kind.
bool PathExists(const std::string& path);

// Renames `from` to `to`, refusing to replace an existing `to`. False with
// errno set on failure.
bool MoveFileNoReplace(const std::string& from, const std::string& to);
// The same, with relative paths taken from the folder the descriptor
// `folder` holds (AT_FDCWD: the current one).
bool MoveFileNoReplaceIn(int folder, const std::string& from, const std::string& to);

// Makes `bytes` the whole of the file `path`, which never shows half of
// them: they are written beside it and renamed over it. False with errno set
// on failure, the old file as it was.
bool ReplaceFileWhole(const std::string& path, std::string_view bytes);

// Gives the file its execute bits wherever it has read bits, so that it can
// be started as a program. False with errno set on failure.
bool MakeExecutable(const std::string& path);
// The same for the file the descriptor `fd` holds.
bool MakeExecutable(int fd);
