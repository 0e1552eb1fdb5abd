#pragma once

#include <cstddef>

// The body bytes replies streamed from a content provider put on the wire,
// for the request log. httplib writes a reply and then logs it on the one
// thread that serves the connection, so the count is kept per thread.

// Adds `count` bytes written for the reply under way on this thread.
void CountStreamedBytes(std::size_t count);

// What the replies on this thread streamed since the last call; the count
// starts afresh.
std::size_t TakeStreamedBytes();
