#pragma once

// Private to the browser host: the engine's page behind one browser window.

#include <QWebEnginePage>
#include <optional>

#include "browser/ExternalBridge.h"
#include "framework/WinDef.h"

// Raises BeforeNavigate2 for every navigation, frames included, keeps
// dialogs away while silent, and answers the calls of its window.external.
class BrowserPage : public QWebEnginePage {
public:
    BrowserPage(HWND control, QObject* parent);
    ~BrowserPage() override;

    // Mutes every page, each keeping the muted state it had, or gives each
    // that state back. A page made while all are muted starts muted.
    static void MuteAll(bool mute);

    void SetSilent(bool silent) { m_silent = silent; }
    // Gives the page's documents and frames window.external from now on.
    void InstallExternalBridge();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;

private:
    void Mute(bool mute);

    HWND m_control;
    bool m_silent = false;
    // While all pages are muted: whether this one was muted before.
    std::optional<bool> m_mutedBefore;
    std::optional<ExternalBridge> m_external;
};
