#pragma once

#include <httplib.h>

#include "OperatorState.h"

// The operator's pages by the client part that asks for them.

// /VexlinUpdate.php and under /tavro/: the update check, the setup program
// (KobSetup.exe), its signed manifest (KobSetup.manifest and .manifest.sig)
// and the setup's name for a download (KobSetup.name).
void AddUpdateRoutes(httplib::Server& server, OperatorState& state);

// /LoginGetAuthStr.php and /mini/qv/login.php: the token exchange and the login page.
void AddLoginRoutes(httplib::Server& server, OperatorState& state);

// /game/GameLogin.php, /client.html and /chat: the game, its entry API and the chat page.
void AddGameRoutes(httplib::Server& server);

// /, /forum-1050-1051-1.html and /order.html: the quick links' pages.
void AddPortalRoutes(httplib::Server& server);
