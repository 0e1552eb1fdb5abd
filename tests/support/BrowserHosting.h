#pragma once

#include <QWebEngineView>

#include "browser/CustomControlSite.h"
#include "browser/CustomOccManager.h"
#include "support/FrameworkInternals.h"

// Hosts every browser the test creates as the client does: the client's
// control-container manager and script object, for the rest of the process.
inline void EnableBrowserHosting() {
    static CCustomOccManager manager;
    static CImpIDispatch dispatch;
    AfxEnableControlContainer(&manager);
    SetExternalDispatch(&dispatch);
}

// The web view inside a browser control's window.
inline QWebEngineView* ViewOf(CWnd& browser) {
    return browser.m_hWnd->widget->findChild<QWebEngineView*>();
}
