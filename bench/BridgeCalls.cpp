// Loads a page from a loopback server into a CWebBrowser2 under the client's
// site and script object. The page calls window.external.getNewMsg() WARMUP
// times, then CALLS times, in one loop. Each call posts NT_GET_NEWMSG while
// the page waits, so the time between two posts is one round trip from the
// page to the script object and back. With --bare, the floor it is compared
// with: a plain page of the engine calling prompt() as many times, answered
// at once by the page object. Prints the median of those times in
// microseconds. Exits 1 when the page does not make its calls.
#include <httplib.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "browser/CustomControlSite.h"
#include "browser/CustomOccManager.h"
#include "browser/WebBrowser2.h"
#include "framework/Toolkit.h"
#include "notify/NotificationCenter.h"
#include "Median.h"

namespace {

constexpr int kWarmUp = 100;
constexpr int kCalls = 1000;
constexpr int kTimeLimitMs = 120000;

using Clock = std::chrono::steady_clock;

// Notes when each call arrives (an NT_GET_NEWMSG, a prompt); ends the event
// loop at the last.
class CallClock : public IObserver {
public:
    void Tick() {
        m_posts.push_back(Clock::now());
        if (m_posts.size() == kWarmUp + kCalls) QCoreApplication::exit(0);
    }
    void OnNotify(INotification*) override { Tick(); }
    bool IsSame(IObserver* other) override { return other == this; }

    bool Complete() const { return m_posts.size() == kWarmUp + kCalls; }

    // The round trips after the warm-up, in microseconds.
    std::vector<double> RoundTrips() const {
        std::vector<double> trips;
        for (std::size_t i = kWarmUp; i < m_posts.size(); ++i) {
            trips.push_back(
                std::chrono::duration<double, std::micro>(m_posts[i] - m_posts[i - 1]).count());
        }
        return trips;
    }

private:
    std::vector<Clock::time_point> m_posts;
};

// A page that makes `call` WARMUP + CALLS times, once loaded.
std::string CallingPage(const std::string& call) {
    return "<!DOCTYPE html><script>addEventListener('load', () => {"
           "for (let i = 0; i < " +
           std::to_string(kWarmUp + kCalls) + "; ++i) " + call + ";});</script>";
}

// The engine's own floor for a synchronous call from a page: a prompt the
// page object answers at once.
class PromptPage : public QWebEnginePage {
public:
    PromptPage(CallClock& clock, QObject* parent) : QWebEnginePage(parent), m_clock(clock) {}

protected:
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString* result) override {
        m_clock.Tick();
        *result = QStringLiteral("true");
        return true;
    }

private:
    CallClock& m_clock;
};

}  // namespace

int main(int argc, char** argv) {
    const bool bare = argc == 2 && std::strcmp(argv[1], "--bare") == 0;
    framework::PrepareToolkit();  // the engine set up as the client sets it up
    QApplication application(argc, argv);

    httplib::Server server;
    const std::string page =
        CallingPage(bare ? "prompt('call', '')" : "window.external.getNewMsg()");
    server.Get("/", [&page](const httplib::Request&, httplib::Response& response) {
        response.set_content(page, "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";

    CCustomOccManager manager;
    CImpIDispatch dispatch;
    AfxEnableControlContainer(&manager);
    SetExternalDispatch(&dispatch);
    CallClock clock;
    NotificationCenter::Instance()->AddObserver(NT_GET_NEWMSG, &clock);

    CWnd host;
    CWebBrowser2 browser;
    QWebEngineView bareView;
    if (bare) {
        bareView.setPage(new PromptPage(clock, &bareView));
        bareView.resize(640, 480);
        bareView.show();
        bareView.load(QUrl(QString::fromStdString(address)));
    } else {
        host.CreateEx(0, "BridgeBench", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
        browser.Create("", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), &host, 100);
        browser.Navigate2(address);
    }
    QTimer::singleShot(kTimeLimitMs, [] { QCoreApplication::exit(1); });
    application.exec();

    // The engine wants its pages gone before it stops.
    host.DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.stop();
    serving.join();

    if (!clock.Complete()) {
        std::fprintf(stderr, "the page did not make its %d calls\n", kWarmUp + kCalls);
        return 1;
    }
    std::printf("%.0f\n", Median(clock.RoundTrips()));
    return 0;
}
