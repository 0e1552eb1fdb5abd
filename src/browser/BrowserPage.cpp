#include "browser/BrowserPage.h"

#include <QTimer>
#include <QWebEngineScriptCollection>
#include <set>

#include "browser/ClientProfile.h"
#include "browser/EventSink.h"
#include "browser/PageRecovery.h"
#include "util/Log.h"

namespace {

std::set<BrowserPage*>& LivePages() {
    static std::set<BrowserPage*> pages;
    return pages;
}

bool g_allMuted = false;

}  // namespace

BrowserPage::BrowserPage(HWND control, QObject* parent)
    : QWebEnginePage(ClientProfile(), parent), m_control(control) {
    LivePages().insert(this);
    if (g_allMuted) Mute(true);
    connect(
        this, &QWebEnginePage::renderProcessTerminated, this,
        [this](RenderProcessTerminationStatus status, int) { OnRenderProcessTerminated(status); });
}

BrowserPage::~BrowserPage() { LivePages().erase(this); }

void BrowserPage::MuteAll(bool mute) {
    g_allMuted = mute;
    for (BrowserPage* page : LivePages()) page->Mute(mute);
}

void BrowserPage::Mute(bool mute) {
    if (mute && !m_mutedBefore) {
        m_mutedBefore = isAudioMuted();
        setAudioMuted(true);
    } else if (!mute && m_mutedBefore) {
        setAudioMuted(*m_mutedBefore);
        m_mutedBefore.reset();
    }
}

void BrowserPage::InstallExternalBridge() {
    m_external.emplace(m_control);
    scripts().insert(m_external->Script());
}

void BrowserPage::Navigate(const QUrl& url) {
    m_address = url;
    load(url);
}

// A renderer that ends normally has not failed its page.
void BrowserPage::OnRenderProcessTerminated(RenderProcessTerminationStatus status) {
    if (status == NormalTerminationStatus) return;
    const auto now = RecoveryNow();
    const bool again = m_lastAbnormalEnd && now - *m_lastAbnormalEnd < kRenderEndRepeatWindow;
    m_lastAbnormalEnd = now;
    if (!again) {
        WriteLog("页面进程异常退出：%s，原因：%s", m_name, RenderEndText(status));
        LoadAddressSoon();
        return;
    }
    // A page that dies again so soon would only die again: the player chooses.
    WriteLog("页面进程再次异常退出：%s，显示本地页面。", m_name);
    QTimer::singleShot(0, this, [this] { load(StoppedPageUrl()); });
}

// Timed on the page, so that nothing runs for a page gone in between.
void BrowserPage::LoadAddressSoon() {
    QTimer::singleShot(0, this, [this] {
        if (!m_address.isEmpty()) load(m_address);
    });
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // The local page is the client's own, not the owner's to judge. Any
    // other way to it than its showing (Refresh, its button) asks for the
    // page's own address.
    if (isMainFrame && url == StoppedPageUrl()) {
        if (type == NavigationTypeTyped) return true;
        LoadAddressSoon();
        return false;
    }
    return !FireBeforeNavigate2(m_control, url.toString(QUrl::FullyEncoded).toStdString());
}

void BrowserPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg) {
    if (!m_silent) QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool BrowserPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) {
    return !m_silent && QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

// The bridge's calls come as prompts; what it does not claim is the page's own.
bool BrowserPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                   const QString& defaultValue, QString* result) {
    if (m_external && m_external->Answer(msg, defaultValue, result)) return true;
    return !m_silent && QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}
