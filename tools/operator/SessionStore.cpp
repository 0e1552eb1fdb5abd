/*
 * Maps random session ids to accounts with optional end times under one mutex. Open adds a session
 * and AccountOf looks one up, treating an ended session as unknown without removing it from the
 * map.
 */
#include "SessionStore.h"

#include "RandomKey.h"

std::string SessionStore::Open(const std::string& account,
                               std::optional<Clock::duration> lifetime) {
    // The id is made before the lock is taken. operator[] below replaces any session already held
    // under the same id.
    std::string id = RandomKey(16);
    Session session{account, std::nullopt};
    if (lifetime) session.end = Clock::now() + *lifetime;
    std::lock_guard hold(m_lock);
    m_sessions[id] = std::move(session);
    return id;
}

std::optional<std::string> SessionStore::AccountOf(const std::string& id) const {
    std::lock_guard hold(m_lock);
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end()) return std::nullopt;
    // The end is exclusive: at the very instant of `end` the session already counts as ended.
    if (found->second.end && Clock::now() >= *found->second.end) return std::nullopt;
    return found->second.account;
}
