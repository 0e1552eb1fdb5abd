/*
 * Keeps a table of hosted control class ids mapped to factories, plus one process-wide
 * control-container manager. HostControl looks up the factory, gets a site from the manager,
 * stores the site on the host handle, which owns it, and lets the factory fill the host.
 */
#include "framework/windows/Occ.h"

#include <map>

#include "framework/windows/detail/WindowHandle.h"
#include "framework/windows/host/ControlHost.h"

namespace {

COccManager* g_occManager = nullptr;

std::map<std::string, ControlFactory>& ControlClasses() {
    static std::map<std::string, ControlFactory> classes;
    return classes;
}

}  // namespace

COleControlSite* COccManager::CreateSite(COleControlContainer*) { return new COleControlSite(); }

void AfxEnableControlContainer(COccManager* manager) {
    // With no manager given, a default COccManager is created and kept.
    g_occManager = manager != nullptr ? manager : new COccManager();
}

COccManager* AfxGetOccManager() { return g_occManager; }

void RegisterControlClass(const std::string& clsid, ControlFactory factory) {
    // Registering a class id again replaces its factory.
    ControlClasses()[clsid] = std::move(factory);
}

COleControlSite* GetControlSite(HWND hWnd) {
    return framework::IsLiveWindow(hWnd) ? hWnd->site.get() : nullptr;
}

namespace framework {

QWidget* ControlWidget(HWND control) { return IsLiveWindow(control) ? control->widget : nullptr; }

bool HostControl(HWND host, const std::string& clsid) {
    const auto found = ControlClasses().find(clsid);
    // This fails when the class is unknown or no manager has been installed with
    // AfxEnableControlContainer.
    if (found == ControlClasses().end() || g_occManager == nullptr) return false;
    // The site is stored on the host before the factory runs, so the factory and GetControlSite
    // both see it.
    host->site.reset(g_occManager->CreateSite(nullptr));
    return found->second(host, host->site.get());
}

}  // namespace framework
