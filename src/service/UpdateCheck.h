#pragma once

#include <functional>

#include "service/UrlFetch.h"

// The update check of this start. It is sent on a thread of its own as soon
// as the client starts, so that the operator's answer travels while the
// toolkit, the web engine and the windows start; the update picture takes it
// once it is on the screen.

// Sends the check to the operator's update script, once per process.
void StartUpdateCheck();

// Calls `answered` once the check has its answer (at once if it has it
// already; from the check's thread else), starting the check if it was not.
// The call is quick and made under the check's lock. An empty function, or
// the next call, takes back the one before.
void WhenUpdateCheckAnswered(std::function<void()> answered);

// The check's answer into `reply`, as GetURLRet gives it: the one sent at the
// start, waited for if it has not come yet, or else one fetched now. A started
// check is taken once.
bool TakeUpdateCheck(ReplyBuffer& reply);
