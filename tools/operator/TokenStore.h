#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_set>

// The one-time tokens for the client's automatic login after an update,
// one in each name the operator gives a download of the setup.
class TokenStore {
public:
    // Every token is this many hex digits, with no '-' or '.': the client
    // reads it back out of "KobSetup-<token>.exe" between those.
    static constexpr std::size_t kLength = 32;

    std::string Issue();
    // True for a token Issue gave and not yet spent; spends it.
    bool Spend(const std::string& token);

private:
    std::mutex m_lock;
    std::unordered_set<std::string> m_unspent;
};
