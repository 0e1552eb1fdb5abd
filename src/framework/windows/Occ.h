#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/base/WinDef.h"

class CWnd;
class COleControlContainer;

// The host side of one embedded control: what the control asks its container
// for. A control-container manager may hand out its own kind of site.
class COleControlSite {
public:
    virtual ~COleControlSite() = default;
};

// Creates the site of every control the program hosts, in dialogs and in
// windows alike.
class COccManager {
public:
    virtual ~COccManager() = default;
    virtual COleControlSite* CreateSite(COleControlContainer* container);
};

// Installs the control-container manager every hosted control gets its site
// from (a default one when none is given). The manager lives until the
// process ends.
void AfxEnableControlContainer(COccManager* manager = nullptr);
COccManager* AfxGetOccManager();

// Fills a freshly created host window with the control of one class id; false
// when the control cannot be made. The site belongs to the host window.
using ControlFactory = std::function<bool(HWND host, COleControlSite* site)>;

// Makes controls of `clsid` available to dialog templates and CWnd::CreateControl.
void RegisterControlClass(const std::string& clsid, ControlFactory factory);

// The site of a hosted control's window, or null for a plain window.
COleControlSite* GetControlSite(HWND hWnd);
