#pragma once

#include "browser/CustomControlSite.h"
#include "browser/CustomOccManager.h"

// Hosts every browser the test creates as the client does: the client's
// control-container manager and script object, for the rest of the process.
inline void EnableBrowserHosting() {
    static CCustomOccManager manager;
    static CImpIDispatch dispatch;
    AfxEnableControlContainer(&manager);
    SetExternalDispatch(&dispatch);
}
