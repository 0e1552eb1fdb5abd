#include "browser/BrowserPage.h"

#include <map>

#include "browser/EventSink.h"

namespace {

std::map<int, BrowserPage*>& LivePages() {
    static std::map<int, BrowserPage*> pages;
    return pages;
}

int g_lastId = 0;

}  // namespace

BrowserPage::BrowserPage(HWND control, QObject* parent)
    : QWebEnginePage(parent), m_control(control), m_id(++g_lastId) {
    LivePages()[m_id] = this;
}

BrowserPage::~BrowserPage() { LivePages().erase(m_id); }

BrowserPage* BrowserPage::FromId(int id) {
    const auto found = LivePages().find(id);
    return found != LivePages().end() ? found->second : nullptr;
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

bool BrowserPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                   const QString& defaultValue, QString* result) {
    return !m_silent && QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}
