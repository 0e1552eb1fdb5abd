// Round trips of synchronous calls from a page, in one process: a page in a
// CWebBrowser2 under the client's site and script object calling
// window.external.getNewMsg(), and the engine's own floor for such a call, a
// plain page calling prompt() answered at once by its page object. Once both
// pages are loaded, and after a warm-up batch of each, PAIRS times (argument,
// default 15): the two make kRounds batches of kCalls calls each in turn, the
// one first, then the other, so that both meet the machine as it is in that
// pair. The time between two calls arriving (an NT_GET_NEWMSG posted, a
// prompt answered) is one round trip; a pair's figure for a side is the
// median of its round trips. Prints each pair, then on the last line the
// median call of each side over all pairs and the median of the pairs' own
// ratios. Exits 1 when a page does not make its calls.
#include <httplib.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Median.h"
#include "browser/CustomControlSite.h"
#include "browser/CustomOccManager.h"
#include "browser/WebBrowser2.h"
#include "framework/toolkit/Toolkit.h"
#include "notify/NotificationCenter.h"
#include "support/FrameworkInternals.h"

namespace {

constexpr int kCalls = 100;
constexpr int kRounds = 10;
constexpr int kTimeLimitMs = 60000;

using Clock = std::chrono::steady_clock;

// Notes when each call of a batch arrives; ends the batch's loop at the last.
class CallClock : public IObserver {
public:
    void Tick() {
        m_arrivals.push_back(Clock::now());
        if (m_arrivals.size() == kCalls && m_loop != nullptr) m_loop->quit();
    }
    void OnNotify(INotification*) override { Tick(); }
    bool IsSame(IObserver* other) override { return other == this; }

    // Runs `start` and the event loop until the batch's calls have come;
    // answers the round trips in microseconds, none when they did not come.
    std::vector<double> Batch(const std::function<void()>& start) {
        m_arrivals.clear();
        QEventLoop loop;
        m_loop = &loop;
        QTimer::singleShot(kTimeLimitMs, &loop, &QEventLoop::quit);
        start();
        loop.exec();
        m_loop = nullptr;
        std::vector<double> trips;
        if (m_arrivals.size() != kCalls) return trips;
        for (std::size_t i = 1; i < m_arrivals.size(); ++i) {
            trips.push_back(
                std::chrono::duration<double, std::micro>(m_arrivals[i] - m_arrivals[i - 1]).count());
        }
        return trips;
    }

private:
    std::vector<Clock::time_point> m_arrivals;
    QEventLoop* m_loop = nullptr;
};

// A page with run(n), which makes `call` n times in one loop.
std::string CallingPage(const std::string& call) {
    return "<!DOCTYPE html><script>function run(n) { for (let i = 0; i < n; ++i) " + call +
           "; }</script>";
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

// Waits until `page` has loaded; false when it does not.
bool WaitForLoad(QWebEnginePage* page, const std::function<void()>& load) {
    QEventLoop loop;
    bool loaded = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, &loop, [&](bool ok) {
        loaded = ok;
        loop.quit();
    });
    QTimer::singleShot(kTimeLimitMs, &loop, &QEventLoop::quit);
    load();
    loop.exec();
    return loaded;
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 15;
    httplib::Server server;
    server.Get("/bridge", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(CallingPage("window.external.getNewMsg()"), "text/html");
    });
    server.Get("/bare", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(CallingPage("prompt('call', '')"), "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    const QString origin = QString("http://127.0.0.1:%1").arg(port);
    // The client's browser shows the operator's sites alone: the pages' server
    // is its portal host, set while this process has no other thread.
    setenv("VEXLIN_PORTAL_HOST", origin.toStdString().c_str(), 1);

    framework::PrepareToolkit(argc, argv);  // the engine set up as the client sets it up
    QApplication application(argc, argv);
    std::thread serving([&] { server.listen_after_bind(); });

    CCustomOccManager manager;
    CImpIDispatch dispatch;
    AfxEnableControlContainer(&manager);
    SetExternalDispatch(&dispatch);
    CallClock clock;
    NotificationCenter::Instance()->AddObserver(NT_GET_NEWMSG, &clock);

    CWnd host;
    CWebBrowser2 browser;
    host.CreateEx(0, "BridgeBench", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    browser.Create("", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), &host, 100);
    QWebEnginePage* bridgePage =
        browser.m_hWnd->widget->findChild<QWebEngineView*>()->page();
    QWebEngineView bareView;
    auto* barePage = new PromptPage(clock, &bareView);
    bareView.setPage(barePage);
    bareView.resize(640, 480);
    bareView.show();

    int status = 0;
    if (!WaitForLoad(bridgePage, [&] { browser.Navigate2((origin + "/bridge").toStdString()); }) ||
        !WaitForLoad(barePage, [&] { barePage->load(QUrl(origin + "/bare")); })) {
        std::fprintf(stderr, "the pages did not load\n");
        status = 1;
    }
    const auto batch = [&](QWebEnginePage* page) {
        return clock.Batch([page] { page->runJavaScript(QString("run(%1)").arg(kCalls)); });
    };
    // A pair's round trips of each side, none when a page stopped calling.
    const auto pairTrips = [&](int pair, std::vector<double>& bridge, std::vector<double>& bare) {
        for (int round = 0; round < kRounds; ++round) {
            const bool bridgeFirst = (pair + round) % 2 == 0;
            QWebEnginePage* first = bridgeFirst ? bridgePage : barePage;
            QWebEnginePage* second = bridgeFirst ? barePage : bridgePage;
            const std::vector<double> firstTrips = batch(first);
            const std::vector<double> secondTrips = batch(second);
            if (firstTrips.empty() || secondTrips.empty()) return false;
            const auto& bridgeTrips = bridgeFirst ? firstTrips : secondTrips;
            const auto& bareTrips = bridgeFirst ? secondTrips : firstTrips;
            bridge.insert(bridge.end(), bridgeTrips.begin(), bridgeTrips.end());
            bare.insert(bare.end(), bareTrips.begin(), bareTrips.end());
        }
        return true;
    };
    std::vector<double> bridgeMedians;
    std::vector<double> bareMedians;
    std::vector<double> ratios;
    for (int pair = 0; status == 0 && pair <= pairs; ++pair) {
        std::vector<double> bridgeTrips;
        std::vector<double> bareTrips;
        if (!pairTrips(pair, bridgeTrips, bareTrips)) {
            std::fprintf(stderr, "a page did not make its %d calls\n", kCalls);
            status = 1;
        } else if (pair > 0) {  // the first pair warms both up
            bridgeMedians.push_back(Median(bridgeTrips));
            bareMedians.push_back(Median(bareTrips));
            ratios.push_back(bridgeMedians.back() / bareMedians.back());
            std::printf("pair %d: bridge %.0f us, bare prompt %.0f us (%.2f)\n", pair,
                        bridgeMedians.back(), bareMedians.back(), ratios.back());
        }
    }

    // The engine wants its pages gone before it stops.
    host.DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server.stop();
    serving.join();
    if (status != 0) return status;
    std::printf("%.0f %.0f %.2f\n", Median(bridgeMedians), Median(bareMedians), Median(ratios));
    return 0;
}
