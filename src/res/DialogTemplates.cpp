#include "framework/base/WinConst.h"
#include "framework/windows/Controls.h"
#include "framework/windows/DialogTemplate.h"

// The client's dialog templates. Sizes are in dialog units; every dialog
// resizes itself to its picture when it opens.
namespace {

constexpr const char* kWebBrowser = "{8856F961-340A-11D0-A96B-00C04FD705A2}";
constexpr DWORD kFont = DS_SETFONT | DS_FIXEDSYS;
constexpr DWORD kHostedControl = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

const DialogTemplate kTemplates[] = {
    // The login layer: a browser over the start-up picture.
    {103, WS_POPUP | WS_VISIBLE | kFont, 0, 320, 200, "",
     {{1000, kWebBrowser, "", kHostedControl, 0, 0, 320, 200}}},
    // The customer-service chat window.
    {134, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | kFont, 0, 290, 258, "聊天窗口",
     {{1003, kWebBrowser, "", kHostedControl, 1, 14, 288, 243}}},
    // The update picture.
    {136, WS_POPUP | WS_VISIBLE | WS_SYSMENU | kFont, 0, 316, 183, "", {}},
    // The start-up picture.
    {165, WS_POPUP | WS_SYSMENU | kFont, 0, 316, 183, "", {}},
    // The boss-key settings, with the edit that shows the combination.
    {176, WS_POPUP | WS_SYSMENU | kFont, 0, 316, 183, "",
     {{1004, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 79, 33, 72, 15}}},
};

const bool kRegistered = [] {
    for (const DialogTemplate& dialog : kTemplates) RegisterDialogTemplate(dialog);
    return true;
}();

}  // namespace
