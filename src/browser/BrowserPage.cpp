#include "browser/detail/BrowserPage.h"

#include <QTimer>
#include <QWebEngineScriptCollection>
#include <set>

#include "browser/EventSink.h"
#include "browser/detail/ClientProfile.h"
#include "browser/detail/EngineSandbox.h"
#include "browser/detail/PageDoors.h"
#include "browser/detail/PageRecovery.h"
#include "browser/detail/PageSecurity.h"
#include "framework/platform/Platform.h"
#include "util/Log.h"

namespace {

std::set<BrowserPage*>& LivePages() {
    static std::set<BrowserPage*> pages;
    return pages;
}

bool g_allMuted = false;

// A page that keeps leaving the operator's sites is taken back this often
// before it shows the local page.
constexpr std::size_t kMostReturns = 3;

// An address as the owner and the log see it.
std::string Text(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

}  // namespace

BrowserPage::BrowserPage(HWND control, QObject* parent)
    : QWebEnginePage(ClientProfile(), parent), m_control(control) {
    LivePages().insert(this);
    if (g_allMuted) Mute(true);
    connect(
        this, &QWebEnginePage::renderProcessTerminated, this,
        [this](RenderProcessTerminationStatus status, int exitCode) {
            OnRenderProcessTerminated(status, exitCode);
        });
    connect(this, &QWebEnginePage::loadFinished, this, &BrowserPage::OnLoadFinished);
    connect(this, &QWebEnginePage::certificateError, this, &BrowserPage::OnCertificateError);
    connect(this, &QWebEnginePage::urlChanged, this, &BrowserPage::OnUrlChanged);
    connect(this, &QWebEnginePage::newWindowRequested, this, &BrowserPage::OnNewWindowRequested);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &BrowserPage::LoadAddress);
    m_panel.SetTryNow([this] { LoadAddress(); });
    RefuseWhatPagesAsk(*this, m_name);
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
    m_returns = 0;
    LoadAddress();
}

// A renderer that ends normally has not failed its page.
void BrowserPage::OnRenderProcessTerminated(RenderProcessTerminationStatus status,
                                            int exitCode) {
    // While a retry waits, nothing has been tried since the last end: the
    // engine's word on a renderer it gave up is no further end.
    if (status == NormalTerminationStatus || m_retryTimer.isActive()) return;
    const auto now = RecoveryNow();
    const bool again = m_lastAbnormalEnd && now - *m_lastAbnormalEnd < kRenderEndRepeatWindow;
    m_lastAbnormalEnd = now;
    const bool cameBack = std::exchange(m_loadedSinceEnd, false);
    if (!again && m_retries == 0 && !m_localPageShown) {
        WriteLog("页面进程异常退出：%s，原因：%s", m_name, RenderEndText(status));
        LoadAddressSoon();
        return;
    }
    // Renderers that do not even show the page, or the local page, may not
    // start at all: a renderer started at once would only end again.
    if (!cameBack || m_localPageShown || m_retries > 0) {
        RetryLater(status, exitCode);
        return;
    }
    // A page that dies again so soon would only die again: the player chooses.
    WriteLog("页面进程再次异常退出：%s，显示本地页面。", m_name);
    ShowLocalPage();
}

// The reason is the engine's sandbox where the system refuses it, as it then
// refuses every renderer; otherwise how the last renderer ended.
void BrowserPage::RetryLater(RenderProcessTerminationStatus status, int exitCode) {
    const std::chrono::seconds delay = RetryDelay(m_retries++);
    const std::string sandboxFault = SandboxFault();
    std::string reason = "浏览组件的沙盒无法启动：" + sandboxFault;
    if (sandboxFault.empty()) {
        // The engine may tell an end before it has the process's status.
        reason = RenderEndText(status);
        if (exitCode != 0) reason += "（" + ProcessEndText(exitCode) + "）";
    }
    WriteLog("页面进程再次异常退出：%s，原因：%s，%d 秒后重试。", m_name, reason, delay.count());
    m_retryTimer.start(delay);
    m_panel.Show(m_control,
                 sandboxFault.empty() ? PageFailure::NoRenderer : PageFailure::NoSandbox,
                 RecoveryNow() + delay);
}

// The address, loaded, ends the back-off; the local page does not.
void BrowserPage::OnLoadFinished(bool ok) {
    if (!ok || m_localPageShown) return;
    m_retryTimer.stop();
    m_retries = 0;
    m_loadedSinceEnd = true;
    m_panel.Hide();
}

// Never accepted: a player cannot judge a certificate, and a page over a
// connection anyone may be reading is no page of the operator's.
void BrowserPage::OnCertificateError(const QWebEngineCertificateError& error) {
    QWebEngineCertificateError refused = error;
    refused.rejectCertificate();
    WriteLog("页面证书验证失败：%s，%s，原因：%s", m_name, Text(error.url()),
             CertificateReason(error));
    if (error.url() == m_mainFrameUrl) m_panel.Show(m_control, CertificateFailure(error.type()));
}

void BrowserPage::LoadAddress() {
    m_retryTimer.stop();
    if (m_address.isEmpty()) return;
    m_localPageShown = false;
    load(m_address);
}

// Timed on the page, so that nothing runs for a page gone in between.
void BrowserPage::LoadAddressSoon() { QTimer::singleShot(0, this, &BrowserPage::LoadAddress); }

void BrowserPage::ShowLocalPage() {
    m_localPageShown = true;
    QTimer::singleShot(0, this, [this] { load(StoppedPageUrl()); });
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
    if (!MayHold(url, isMainFrame)) {
        WriteLog("页面拒绝打开网址：%s，%s（只打开 http 和 https 网址）", m_name, Text(url));
        return false;
    }
    if (!MadeByTheEngine(url) && !OnOperatorSite(url)) {
        RefuseSite(url, m_name);
        return false;
    }
    // The window sees the address first: a login that catches the game's
    // address from a redirect takes it without the redirect being followed,
    // so an operator whose game host speaks plain HTTP still logs in.
    const BrowserFrame frame = isMainFrame ? BrowserFrame::Top : BrowserFrame::Inner;
    if (FireBeforeNavigate2(m_control, frame, Text(url)) || !MayFollow(url, type, isMainFrame)) {
        return false;
    }
    if (isMainFrame) m_mainFrameUrl = url;
    return true;
}

// What the client asks for itself is its own to judge.
bool BrowserPage::MayFollow(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (type == NavigationTypeTyped || !LeavesHttps(m_mainFrameUrl, url)) return true;
    WriteLog("页面拒绝从 HTTPS 转到 HTTP：%s，%s 转到 %s", m_name, Text(m_mainFrameUrl), Text(url));
    if (isMainFrame && type == NavigationTypeRedirect) {
        m_panel.Show(m_control, PageFailure::InsecureRedirect);
    }
    return false;
}

// The engine asks nobody before a page goes to about:blank: the address the
// page shows is the last word.
void BrowserPage::OnUrlChanged(const QUrl& url) {
    if (m_address.isEmpty() || url.isEmpty() || url == StoppedPageUrl() || OnOperatorSite(url)) {
        return;
    }
    if (m_returns++ < kMostReturns) {
        WriteLog("页面离开了运营方网站：%s，%s，重新打开它的网址。", m_name, Text(url));
        LoadAddressSoon();
        return;
    }
    WriteLog("页面多次离开运营方网站：%s，%s，显示本地页面。", m_name, Text(url));
    ShowLocalPage();
}

// A window of the client's own is never made for a page; the system browser
// opens what the player asked for.
void BrowserPage::OnNewWindowRequested(QWebEngineNewWindowRequest& request) {
    const QUrl url = request.requestedUrl();
    if (request.isUserInitiated() && (url.scheme() == "http" || url.scheme() == "https")) {
        ShellExecute(nullptr, "open", Text(url), "", "", SW_SHOWNORMAL);
        return;
    }
    WriteLog("页面拒绝打开新窗口：%s，%s", m_name, Text(url));
}

void BrowserPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg) {
    if (m_silent) {
        LogRefusal("脚本对话框（alert）", m_name, securityOrigin);
        return;
    }
    QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool BrowserPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) {
    if (m_silent) {
        LogRefusal("脚本对话框（confirm）", m_name, securityOrigin);
        return false;
    }
    return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

// The bridge's calls come as prompts; what it does not claim is the page's own.
bool BrowserPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                   const QString& defaultValue, QString* result) {
    if (m_external && m_external->Claims(msg)) {
        if (IsOwnCaller(securityOrigin)) {
            *result = m_external->Answer(defaultValue);
            return true;
        }
        RefuseCaller(securityOrigin, m_name);
        *result = ExternalBridge::Nothing();
        return true;
    }
    if (m_silent) {
        LogRefusal("脚本对话框（prompt）", m_name, securityOrigin);
        return false;
    }
    return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}

bool BrowserPage::IsOwnCaller(const QUrl& origin) const {
    return OnOperatorSite(origin) && SameOrigin(origin, url());
}
