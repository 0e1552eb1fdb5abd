#pragma once

#include <cstdint>
#include <string>

// The six notification names.
inline constexpr const char* NT_CHECK_UPDATE = "NT_CHECK_UPDATE";
inline constexpr const char* NT_START_UP = "NT_START_UP";
inline constexpr const char* NT_ENTER_GAME = "NT_ENTER_GAME";
inline constexpr const char* NT_AUTO_ENTER_GAME = "NT_AUTO_ENTER_GAME";
inline constexpr const char* NT_GET_GSNAME = "NT_GET_GSNAME";
inline constexpr const char* NT_GET_NEWMSG = "NT_GET_NEWMSG";

class INotification {
public:
    virtual std::string GetName() const = 0;
    virtual std::intptr_t GetParam1() const = 0;
    virtual std::intptr_t GetParam2() const = 0;
    virtual std::intptr_t GetParam3() const = 0;
    virtual ~INotification() = default;
    // Destroys a notification that was allocated on the heap.
    virtual void Release() = 0;
};

// A named event with three data values. For NT_ENTER_GAME, NT_AUTO_ENTER_GAME
// and NT_GET_GSNAME the first value is the address of a NUL-terminated string
// owned by the poster and valid only while the post runs.
class Notification : public INotification {
public:
    Notification(std::string name, std::intptr_t param1, std::intptr_t param2,
                 std::intptr_t param3);

    std::string GetName() const override { return m_strName; }
    std::intptr_t GetParam1() const override { return m_nParam1; }
    std::intptr_t GetParam2() const override { return m_nParam2; }
    std::intptr_t GetParam3() const override { return m_nParam3; }
    void Release() override { delete this; }

private:
    std::string m_strName;
    std::intptr_t m_nParam1;
    std::intptr_t m_nParam2;
    std::intptr_t m_nParam3;
};
