/*
 * Forwards each CWebBrowser2 call to the BrowserPage behind its window, looking the page up anew
 * each time. Without a window or page, a call does nothing; muting is the exception, since it
 * reaches every page.
 */
#include "browser/WebBrowser2.h"

#include "browser/detail/BrowserPage.h"
#include "browser/detail/WebBrowserControl.h"

namespace {

// Registered as the program loads: dialog templates create browsers before
// any member binds them.
const bool kControlRegistered = [] {
    RegisterControlClass(kWebBrowserClsid, CreateWebBrowserControl);
    return true;
}();

}  // namespace

BOOL CWebBrowser2::Create(const std::string&, const std::string& windowName, DWORD style,
                          const CRect& rect, CWnd* parent, UINT id, void*) {
    if (!CreateControl(kWebBrowserClsid, windowName, style, rect, parent, id)) return FALSE;
    // A name set before the control existed is handed to the page once it does.
    if (BrowserPage* page = BrowserPageOf(m_hWnd)) page->SetName(m_pageName);
    return TRUE;
}

void CWebBrowser2::SetPageName(const std::string& name) {
    m_pageName = name;
    // The name is stored as well, so a later Create passes it on.
    if (BrowserPage* page = BrowserPageOf(m_hWnd)) page->SetName(name);
}

void CWebBrowser2::Navigate2(const std::string& url) {
    if (BrowserPage* page = BrowserPageOf(m_hWnd)) {
        page->Navigate(QUrl(QString::fromStdString(url)));
    }
}

void CWebBrowser2::Stop() {
    if (BrowserPage* page = BrowserPageOf(m_hWnd)) page->triggerAction(QWebEnginePage::Stop);
}

void CWebBrowser2::SetSilent(BOOL silent) {
    if (BrowserPage* page = BrowserPageOf(m_hWnd)) page->SetSilent(silent != FALSE);
}

void CWebBrowser2::Refresh() {
    if (BrowserPage* page = BrowserPageOf(m_hWnd)) page->triggerAction(QWebEnginePage::Reload);
}

void CWebBrowser2::MuteAllPages(BOOL mute) { BrowserPage::MuteAll(mute != FALSE); }
