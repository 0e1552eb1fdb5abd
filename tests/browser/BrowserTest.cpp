/*
 * Implements the fixture of the browser suite: a host window that records and filters
 * BeforeNavigate2 through its event sink map, a recording observer fed by the NotificationCenter,
 * and two loopback servers with the same test pages, made once per process and never deleted.
 * SetUpTestSuite points the portal and API host variables at the two servers before any browser
 * exists; SetUp then makes the host and its browser child 100, and TearDown destroys them. Load,
 * Run and WaitFor drive the Qt WebEngine page of a browser while running the event loop, so that
 * the page's calls of window.external are answered during the wait.
 */
#include "BrowserTest.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "notify/NotificationCenter.h"
#include "support/EventLoopWait.h"
#include "support/FrameworkInternals.h"

namespace {

// Upper bound, in milliseconds, for loads, scripts and waits.
constexpr int kWaitMs = 30000;

// The charset meta tag and header make non-ASCII text in bodies decode as UTF-8.
void Html(httplib::Response& response, const std::string& body) {
    response.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + body +
                             "</body></html>",
                         "text/html; charset=utf-8");
}

void Page(LoopbackServer& pages, const std::string& path, const std::string& body) {
    // The body is captured by value, since the handler runs later on the server's thread.
    pages.server().Get(path, [body](const httplib::Request&, httplib::Response& response) {
        Html(response, body);
    });
}

// Atomic, as the server's threads increment it while tests read it.
std::atomic<int> g_slowPagesServed{0};

void AddSlowPage(LoopbackServer& pages) {
    pages.server().Get("/slow-page", [](const httplib::Request&, httplib::Response& response) {
        // One counter per response, kept alive by the provider that the server calls again for
        // each piece.
        auto sent = std::make_shared<int>(0);
        response.set_chunked_content_provider(
            "text/html", [sent](std::size_t, httplib::DataSink& sink) {
                // 600 pieces at 100 ms each make about a minute before the response ends.
                if (*sent == 600) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // The first piece opens the document, every later one is a space; the counter is
                // incremented after the comparison.
                const std::string piece = (*sent)++ == 0 ? "<!DOCTYPE html><p>" : " ";
                // Counted when the first piece goes out, so SlowPagesServed counts pages begun,
                // not finished.
                if (*sent == 1) ++g_slowPagesServed;
                // A failed write returns false, which ends the response.
                return sink.write(piece.data(), piece.size());
            });
    });
}

// Markup and prompts that try to reach the script object without the script
// the client injects: each would have the agent's name shown as Mallory.
void AddForgedCalls(LoopbackServer& pages) {
    // Addresses as the bridge's former URL scheme took them, for guessed page ids.
    std::string images;
    std::string frames;
    // Ids 1 to 64; in the attributes &amp; decodes to &, and args is the URL-encoded ["Mallory"].
    for (int id = 1; id <= 64; ++id) {
        const std::string url = "vexlin://external/" + std::to_string(id) +
                                "/invoke?id=100&amp;flags=3&amp;args=%5B%22Mallory%22%5D";
        images += "<img src=\"" + url + "\">";
        frames += "<iframe src=\"" + url + "\"></iframe>";
    }
    Page(pages, "/forged/img", images);
    Page(pages, "/forged/iframe", frames);
    // A page's own prompts with guessed markers and calls as JSON.
    Page(pages, "/forged/prompt",
         "<script>"
         "const call = JSON.stringify({ id: 100, flags: 3, args: ['Mallory'] });"
         "const lookUp = JSON.stringify({ name: 'getGsName' });"
         "const markers = ['', 'vexlin', 'external', '0'.repeat(32), 'f'.repeat(64), call,"
         "                 'vexlin://external/1/invoke?id=100&flags=3&args=%5B%22Mallory%22%5D'];"
         "window.answers = [prompt(call)].concat("
         "    markers.flatMap((marker) => [prompt(marker, call), prompt(marker, lookUp)]));"
         "</script>");
}

void AddPages(LoopbackServer& pages, RecordingObserver& observer) {
    Page(pages, "/blank", "");
    Page(pages, "/early", "<script>window.early = window.external.ismc == true;</script>");
    Page(pages, "/with-frame", "<iframe src=\"/early\"></iframe>");
    // What a frame finds of window.external, told to the page that holds it.
    Page(pages, "/reports",
         "<script>let said = String(window.external && window.external.ismc);"
         "try { window.external.getGsName('Framed'); said += ' called'; }"
         "catch (e) { said += ' ' + e.name; }"
         "parent.postMessage(said, '*');</script>");
    pages.server().Get(
        "/hears-frame", [](const httplib::Request& request, httplib::Response& response) {
            // The frame's address is taken from the url query parameter as given.
            Html(response, "<script>addEventListener('message', (e) => { window.frameSaid = e.data; });"
                           "</script><iframe src=\"" + request.get_param_value("url") + "\"></iframe>");
        });
    pages.server().Get("/sandboxed-caller", [](const httplib::Request&, httplib::Response& response) {
        // A CSP sandbox without allow-same-origin gives the document an opaque origin, while
        // scripts and dialogs still run.
        response.set_header("Content-Security-Policy", "sandbox allow-scripts allow-modals");
        Html(response, "<script>window.said = String(window.external.ismc == true) + ' ' +"
                       "    String(window.external.getGsName('Sandboxed'));</script>");
    });
    Page(pages, "/tall", "<div style=\"width: 4000px; height: 4000px\"></div>");
    Page(pages, "/dialogs",
         "<script>window.answers = [alert('a'), confirm('b'), prompt('c')].map(String).join();"
         "</script>");
    pages.server().Get(
        "/observed", [&observer](const httplib::Request&, httplib::Response& response) {
            // Runs on a server thread, hence the locked copy; answers an empty body when no name
            // was seen yet.
            const auto names = observer.GsNames();
            response.set_content(names.empty() ? "" : names.back(), "text/plain; charset=utf-8");
        });
    AddSlowPage(pages);
    AddForgedCalls(pages);
}

// A server with the test pages, for the rest of the process.
LoopbackServer* ServePages(RecordingObserver& observer) {
    // Never deleted, so the server keeps serving until the process ends.
    auto* pages = new LoopbackServer();
    AddPages(*pages, observer);
    return pages;
}

}  // namespace

BOOL HostWindow::CreateShown() {
    // A visible popup of 480 by 360 with no parent, matching the browser child made in SetUp.
    return CreateEx(0, "BrowserTestHost", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 480, 360), nullptr,
                    0);
}

BOOL HostWindow::PreTranslateMessage(MSG* msg) {
    // Only key-down of F5 is swallowed and counted; every other message goes to CWnd as usual.
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_F5) return CWnd::PreTranslateMessage(msg);
    ++swallowedF5;
    return TRUE;
}

const EventSinkMap* HostWindow::GetEventSinkMap() const {
    // Binds BeforeNavigate2 of child id 100, the id SetUp gives the browser; one static map serves
    // every instance.
    static const EventSinkMap map{nullptr,
                                  {BeforeNavigate2Entry(100, &HostWindow::OnBeforeNavigate2)}};
    return &map;
}

void HostWindow::OnBeforeNavigate2(BrowserFrame frame, const std::string& url, bool& cancel) {
    navigations.push_back(url);
    frames.push_back(frame);
    // Lowered so the marker matches any case: ".../GameLogin.php" becomes ".../gamelogin.php" and
    // is cancelled.
    std::string lower = url;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Every navigation is recorded with its frame before the check, cancelled or not.
    if (lower.find(cancelMarker) == std::string::npos) return;
    cancel = true;
    cancelled.push_back(url);
}

void RecordingObserver::OnNotify(INotification* notification) {
    const std::lock_guard lock(m_mutex);
    m_names.push_back(notification->GetName());
    if (notification->GetName() == NT_GET_GSNAME) {
        // Param1 of NT_GET_GSNAME is read as a C string and copied at once.
        m_gsNames.emplace_back(reinterpret_cast<const char*>(notification->GetParam1()));
    }
    // Turns false on any notification off the UI thread and stays so until Reset.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) m_allOnUiThread = false;
}

void RecordingObserver::Reset() {
    const std::lock_guard lock(m_mutex);
    m_names.clear();
    m_gsNames.clear();
    m_allOnUiThread = true;
}

std::vector<std::string> RecordingObserver::Names() const {
    const std::lock_guard lock(m_mutex);
    return m_names;
}

std::vector<std::string> RecordingObserver::GsNames() const {
    const std::lock_guard lock(m_mutex);
    return m_gsNames;
}

bool RecordingObserver::AllOnUiThread() const {
    const std::lock_guard lock(m_mutex);
    return m_allOnUiThread;
}

ObserverSubscription::ObserverSubscription() {
    // Emptied before subscribing, so each test starts with no recorded notifications.
    Observer().Reset();
    NotificationCenter::Instance()->AddObserver(NT_GET_GSNAME, &Observer());
    NotificationCenter::Instance()->AddObserver(NT_GET_NEWMSG, &Observer());
}

ObserverSubscription::~ObserverSubscription() {
    NotificationCenter::Instance()->RemoveObserver(NT_GET_GSNAME, &Observer());
    NotificationCenter::Instance()->RemoveObserver(NT_GET_NEWMSG, &Observer());
}

RecordingObserver& ObserverSubscription::Observer() {
    // One observer for the process, outliving every subscription.
    static RecordingObserver observer;
    return observer;
}

// The suite's pages are the operator's: the portal's and the game entry
// API's sites.
void BrowserTest::SetUpTestSuite() {
    EnableBrowserHosting();
    // Url("") is the server's base address; both variables must be set before any page loads.
    setenv("VEXLIN_PORTAL_HOST", Pages().Url("").c_str(), 1);
    setenv("VEXLIN_API_HOST", OtherOrigin().Url("").c_str(), 1);
}

void BrowserTest::SetUp() {
    // The host must exist first: the browser is its child with id 100.
    ASSERT_TRUE(m_host.CreateShown());
    ASSERT_TRUE(m_browser.Create("", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 480, 360),
                                 &m_host, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.m_hWnd->widget));
}

void BrowserTest::TearDown() {
    // The engine wants its pages gone before it stops with the suite.
    m_host.DestroyWindow();
    // Destroying the window leaves deferred deletions queued; sending them now deletes those
    // objects before the next test or the end of the suite.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

LoopbackServer& BrowserTest::Pages() {
    // Pages and OtherOrigin each keep their own static server, so their addresses, and thus
    // origins, differ.
    static LoopbackServer* pages = ServePages(Observer());
    return *pages;
}

LoopbackServer& BrowserTest::OtherOrigin() {
    static LoopbackServer* pages = ServePages(Observer());
    return *pages;
}

int BrowserTest::SlowPagesServed() { return g_slowPagesServed; }

bool BrowserTest::Load(CWebBrowser2& browser, const std::string& url) {
    // The spy exists before the navigation, so a quick finish is not missed; its first argument is
    // loadFinished's success flag.
    QSignalSpy finished(ViewOf(browser)->page(), &QWebEnginePage::loadFinished);
    browser.Navigate2(url);
    return finished.wait(kWaitMs) && finished.first().first().toBool();
}

QVariant BrowserTest::Run(CWebBrowser2& browser, const QString& script) {
    // Shared, so that an answer coming after a failed wait lands somewhere.
    auto answer = std::make_shared<std::optional<QVariant>>();
    ViewOf(browser)->page()->runJavaScript(script,
                                           [answer](const QVariant& value) { *answer = value; });
    WaitFor([&] { return answer->has_value(); });
    // An invalid QVariant when no answer came in time.
    return answer->value_or(QVariant());
}

// A running event loop, not a polling one: the page's calls of
// window.external wait for the loop to answer them.
bool BrowserTest::WaitFor(const std::function<bool()>& done) { return RunEventLoopUntil(done, kWaitMs); }

bool BrowserTest::ClickUntilHeard() {
    QWidget* surface = ViewOf(m_browser)->focusProxy();
    // At most 20 clicks at (20, 20), each followed by up to a second of waiting; stops at once if
    // the view has no focus proxy.
    for (int click = 0; surface != nullptr && click < 20; ++click) {
        QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        if (RunEventLoopUntil([&] { return Run("window.pressed === true").toBool(); }, 1000)) {
            return true;
        }
    }
    return false;
}
