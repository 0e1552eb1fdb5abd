#pragma once

#include <string>

// The player's keys from the game page address and the signed request to the
// game entry API that they allow. The game window holds one.
class GameEntry {
public:
    GameEntry();

    // Operations

    // Takes "gkey" and "skey" from the query of `loginString`: what stands
    // after its first "?" (all of it when there is none) and before any "#".
    // False only for a null string.
    bool ParseLoginString(const char* loginString);

    // The customer-service chat page address for the stored keys, or empty.
    std::string QueryChatURL() const;

    // Read by the game window for its payment link. A key that does not fit
    // is left empty rather than cut, since a cut key would be a wrong key.
    char m_szGKey[64];
    char m_szSKey[64];
};
