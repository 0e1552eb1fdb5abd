#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// The login page's sessions: which account a session cookie stands for.
class SessionStore {
public:
    using Clock = std::chrono::system_clock;

    // A new session of `account`; one with a lifetime ends after it, one
    // without lasts as long as the browser keeps its cookie. Returns its id.
    std::string Open(const std::string& account, std::optional<Clock::duration> lifetime);
    // The account of a live session, or nothing for an unknown or ended one.
    std::optional<std::string> AccountOf(const std::string& id) const;

private:
    struct Session {
        std::string account;
        std::optional<Clock::time_point> end;
    };

    mutable std::mutex m_lock;
    std::map<std::string, Session> m_sessions;
};
