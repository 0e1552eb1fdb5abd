#include "RandomKey.h"

#include <random>

std::string RandomKey(std::size_t bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // The device, not a seeded engine: each key comes from the system's source.
    std::random_device device;
    std::string key;
    key.reserve(bytes * 2);
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned value = device() & 0xffu;
        key += kDigits[value >> 4];
        key += kDigits[value & 0xfu];
    }
    return key;
}
