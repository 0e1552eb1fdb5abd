/*
 * Issues random tokens into a mutex-guarded set, and Spend erases one, so each token is accepted
 * once.
 */
#include "TokenStore.h"

#include "RandomKey.h"

std::string TokenStore::Issue() {
    std::string token = RandomKey(kLength / 2);
    std::lock_guard hold(m_lock);
    m_unspent.insert(token);
    return token;
}

bool TokenStore::Spend(const std::string& token) {
    std::lock_guard hold(m_lock);
    // erase returns 1 only when the token was there. A second Spend of the same token, or an
    // unknown one, finds nothing and returns false.
    return m_unspent.erase(token) == 1;
}
