#pragma once

// Private to the browser host: the engine's page behind one browser window.

#include <QTimer>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "browser/detail/ExternalBridge.h"
#include "browser/detail/PageFailurePanel.h"
#include "framework/base/WinDef.h"

// Raises BeforeNavigate2 for every navigation, frames included, keeps
// dialogs away while silent, and answers the calls of its window.external.
// When its renderer ends abnormally it logs that and loads the address the
// client last asked for again; another such end within a minute, once the
// page had come back, shows the local page instead, whose reload loads that
// address. A page that did not come back, or whose local page ends too, may
// have no renderer that starts at all: its address is tried again after a
// growing wait (kRetryDelays), one log line per try, until it loads, and
// meanwhile the window shows the failure panel, whose button tries at once.
// Its frames hold the operator's sites alone (service/OperatorSites.h), and
// what came over HTTPS never goes on to plain HTTP: a certificate the engine
// refuses, or a redirect that would, is logged and, for the page itself,
// shows the panel, until the player tries again; a page's own navigation
// elsewhere is refused and logged, and the page stays. A page that reaches
// anything else without asking (about:blank) is taken back to its address.
// A new window the player asked for opens in the system browser; whatever
// else a page asks the machine for (permissions, full screen, files,
// credentials) is refused (PageDoors.h).
class BrowserPage : public QWebEnginePage {
public:
    BrowserPage(HWND control, QObject* parent);
    ~BrowserPage() override;

    // Mutes every page, each keeping the muted state it had, or gives each
    // that state back. A page made while all are muted starts muted.
    static void MuteAll(bool mute);

    void SetSilent(bool silent) { m_silent = silent; }
    // The page's name in the log: game, chat or login.
    void SetName(std::string name) { m_name = std::move(name); }
    // Loads `url` as the address the client asks for, the one the page comes
    // back to.
    void Navigate(const QUrl& url);
    // Gives the page's documents and frames window.external from now on.
    void InstallExternalBridge();
    // What the window shows while the page cannot be shown.
    CPageFailurePanel& FailurePanel() { return m_panel; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;

private:
    void Mute(bool mute);
    void OnRenderProcessTerminated(RenderProcessTerminationStatus status, int exitCode);
    // Loads the address the client asked for, if it asked for any.
    void LoadAddress();
    // The same, once the engine is done reporting or judging what it is on.
    void LoadAddressSoon();
    void ShowLocalPage();
    // Tries the address again after the next wait of the back-off, the
    // renderer having ended so.
    void RetryLater(RenderProcessTerminationStatus status, int exitCode);
    void OnLoadFinished(bool ok);
    void OnCertificateError(const QWebEngineCertificateError& error);
    // Whether the page may follow a navigation its owner let through: never
    // one of its own from HTTPS to plain HTTP, which it logs (and shows, for
    // a redirect of the page itself).
    bool MayFollow(const QUrl& url, NavigationType type, bool isMainFrame);
    // Takes a page that reached an address off the operator's sites without
    // asking back to its address, a few times; then shows the local page.
    void OnUrlChanged(const QUrl& url);
    // Whether a document of `origin` may call window.external: the page's
    // own, on the operator's sites.
    bool IsOwnCaller(const QUrl& origin) const;
    void OnNewWindowRequested(QWebEngineNewWindowRequest& request);

    HWND m_control;
    bool m_silent = false;
    // While all pages are muted: whether this one was muted before.
    std::optional<bool> m_mutedBefore;
    std::optional<ExternalBridge> m_external;
    std::string m_name;
    QUrl m_address;
    // Where the main frame's last navigation the page let through goes: a
    // redirect leaves from there. A frame's redirect is judged by it too.
    QUrl m_mainFrameUrl;
    std::optional<std::chrono::steady_clock::time_point> m_lastAbnormalEnd;
    // Whether the address finished loading since the renderer last ended.
    bool m_loadedSinceEnd = false;
    // Whether the local page is what the page shows, or last tried to.
    bool m_localPageShown = false;
    // The tries made since the back-off began; none while it has not.
    std::size_t m_retries = 0;
    // The times the page was taken back to its address since the client
    // last asked for one.
    std::size_t m_returns = 0;
    QTimer m_retryTimer;
    CPageFailurePanel m_panel;
};
