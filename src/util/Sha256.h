#pragma once

#include <string>

// The SHA-256 of the whole file at `path` as 64 lowercase hex digits, read in
// pieces however large the file is. False, with errno set, when it cannot be
// read.
bool Sha256OfFile(const std::string& path, std::string& hex);

// The same of what the descriptor `fd`, open for reading, reads from where it
// stands to its end.
bool Sha256OfDescriptor(int fd, std::string& hex);
