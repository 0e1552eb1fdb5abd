#pragma once

#include "framework/windows/Occ.h"

// Installed at start-up with AfxEnableControlContainer, so that every browser
// the client hosts, in dialogs and in windows alike, gets the client's site.
class CCustomOccManager : public COccManager {
public:
    COleControlSite* CreateSite(COleControlContainer* container) override;
};
