#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/crash/SignalSafeText.h"

// The names of this process's code, for stacks: the modules loaded when it
// is built and the functions their files name (the executable's own symbol
// table, a library's dynamic one when it has no other), read once and kept.
// Lookups only read what the build left, so a signal handler may make them.

// Builds the index, once; later calls keep the first, waiting for it.
void BuildSymbolIndex();
// Builds it on a thread of its own, not to keep the caller.
void BuildSymbolIndexSoon();
// Waits up to `milliseconds` for the index being built, not at all when no
// build has begun; whether it is there. Safe in a signal handler.
bool AwaitSymbolIndex(int milliseconds);

// Writes where `address` lies to `out`: "function+0x1c (module)", or
// "module+0x1c0" where no function is known, "?" outside every module. A
// return address (`returnAddress`) is looked up one byte back, in the call.
void DescribeAddress(std::uintptr_t address, bool returnAddress, SignalSafeText& out);

// `text` with each mangled C++ name in it written as source shows it.
std::string DemangleNames(std::string_view text);
