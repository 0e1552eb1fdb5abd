#pragma once

// The browser host's insides, for its tests: the one door to what the rest of
// the client cannot include (the check of the layers keeps it so).

#include "browser/detail/BrowserPage.h"
#include "browser/detail/ClientProfile.h"
#include "browser/detail/EngineSandbox.h"
#include "browser/detail/ExternalRequest.h"
#include "browser/detail/PageFailurePanel.h"
#include "browser/detail/PageRecovery.h"
#include "browser/detail/WebBrowserControl.h"
