#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/crash/SignalSafeText.h"

// The names of this process's code, for stacks, looked up when a stack is
// written: the module from the process's map, the function from its file's
// symbol table (its dynamic one when it has no other). Nothing is kept in
// between, and a lookup only reads files through buffers on its stack, so a
// signal handler may make one on any heap, at any time of the run.

// Writes where `address` lies to `out`: "function+0x1c (module)", or
// "module+0x1c0" where no function is known, "?" outside every module. A
// return address (`returnAddress`) is looked up one byte back, in the call.
void DescribeAddress(std::uintptr_t address, bool returnAddress, SignalSafeText& out);

// `text` with each mangled C++ name in it written as source shows it.
std::string DemangleNames(std::string_view text);
