#include "browser/BrowserPage.h"

#include <QWebEngineScriptCollection>
#include <set>

#include "browser/ClientProfile.h"
#include "browser/EventSink.h"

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

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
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
