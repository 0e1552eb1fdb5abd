#pragma once

#include <cstddef>
#include <string>

// `bytes` unpredictable bytes as 2 * `bytes` lower-case hex digits: tokens,
// session keys and cookie values, none of which may be guessed.
std::string RandomKey(std::size_t bytes);
