#pragma once

// Private to the browser host: the engine's page behind one browser window.

#include <QWebEnginePage>

#include "framework/WinDef.h"

// Raises BeforeNavigate2 for every navigation, frames included, and keeps
// dialogs away while silent. Each page has an id that the script bridge
// finds it by.
class BrowserPage : public QWebEnginePage {
public:
    BrowserPage(HWND control, QObject* parent);
    ~BrowserPage() override;

    HWND Control() const { return m_control; }
    int Id() const { return m_id; }
    void SetSilent(bool silent) { m_silent = silent; }

    // The live page with `id`, or null.
    static BrowserPage* FromId(int id);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;

private:
    HWND m_control;
    int m_id;
    bool m_silent = false;
};
