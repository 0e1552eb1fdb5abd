#pragma once

#include <cstddef>

// Writes the MD5 digest of `len` bytes at `in` to `out` as 32 lowercase hex
// digits and a terminator; `out` must hold 33 bytes. Returns `out`, or null
// with `out` untouched when a pointer is null or `len` is 0.
char* MD5Hex(char* out, const void* in, std::size_t len);
