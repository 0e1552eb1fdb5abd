#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"

// vexlin-sign run as a child process, and what the tests look at after it.

using Args = std::vector<std::string>;

inline const std::string kSignProgram = VEXLIN_SIGN_PROGRAM;

// vexlin-sign with `args`, run to its end.
ChildResult RunSign(Args args);

// RunSign with the stand-in that stops it at one of its steps preloaded, told
// where and how by `stop` ("STOP_AT=3", "STOP_HOW=kill"...; none: it does
// not stop).
ChildResult RunSignStopped(Args args, const Args& stop);

// Whether `text` is one line, ending in a line feed.
bool IsOneLine(const std::string& text);

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::filesystem::path& dir);

// The permission bits of a file; 0 when it is not there.
mode_t ModeOf(const std::filesystem::path& path);
