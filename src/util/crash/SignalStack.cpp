/*
 * Gives the constructing thread an alternate signal stack of 256 KiB, taken from an anonymous
 * mapping, unless the thread already has an enabled one at least that big. The destructor removes
 * the stack only if this object made it.
 */
#include "util/crash/SignalStack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace {

constexpr std::size_t kSignalStackSize = 256 * 1024;

std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

// Below the stack a page no one may touch.
ThreadSignalStack::ThreadSignalStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
        current.ss_size >= kSignalStackSize) {
        return;
    }
    void* memory = mmap(nullptr, kSignalStackSize + PageSize(), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    // The lowest page becomes inaccessible, so a handler that runs off the end of the stack faults
    // instead of writing into neighboring memory.
    mprotect(memory, PageSize(), PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + PageSize();
    stack.ss_size = kSignalStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kSignalStackSize + PageSize());
        return;
    }
    m_memory = memory;
}

ThreadSignalStack::~ThreadSignalStack() {
    if (m_memory == nullptr) return;
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    // The stack is disabled before unmapping, so the thread never keeps a signal stack that points
    // at freed memory.
    sigaltstack(&none, nullptr);
    munmap(m_memory, kSignalStackSize + PageSize());
}
