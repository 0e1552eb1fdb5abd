/*
 * Stores a notification's name and its three values; the name is moved in, not copied.
 */
#include "notify/Notification.h"

#include <utility>

Notification::Notification(std::string name, std::intptr_t param1, std::intptr_t param2,
                           std::intptr_t param3)
    : m_strName(std::move(name)), m_nParam1(param1), m_nParam2(param2), m_nParam3(param3) {}
