/*
 * Keeps a per-thread byte count that CountStreamedBytes adds to and TakeStreamedBytes reads and
 * resets in one step.
 */
#include "StreamedBytes.h"

#include <utility>

namespace {

thread_local std::size_t t_streamed = 0;

}  // namespace

void CountStreamedBytes(std::size_t count) { t_streamed += count; }

std::size_t TakeStreamedBytes() { return std::exchange(t_streamed, 0); }
