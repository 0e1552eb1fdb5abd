// The floor the client is measured against: plain QWebEngineViews showing
// addresses at given sizes (the login browser's, the game window's, the chat
// window's), all in one persistent profile under $XDG_DATA_HOME as the client
// keeps its own, on the platform, with the engine's flags and the way of
// drawing the client chooses (the toolkit is prepared as the client prepares
// it). A view whose size is followed by the word "hidden" loads its page but
// is never shown, as the client keeps its chat window until it is asked for.
// Every page finds a stand-in window.external whose members answer at once,
// as the pages the client shows call it. Prints "first paint MS", the time
// since the epoch in milliseconds, when the first view's page first paints.
// Usage: bench_bare_view URL WIDTHxHEIGHT [hidden] [URL WIDTHxHEIGHT [hidden]]...
// Runs until it is ended.
#include <QApplication>
#include <QDateTime>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <cstdio>
#include <memory>
#include <vector>

#include "ViewRequests.h"
#include "framework/toolkit/Toolkit.h"

namespace {

// A page that prints the wall clock at its first paint, once.
class ReportingPage : public QWebEnginePage {
public:
    ReportingPage(QWebEngineProfile* profile, QObject* parent, bool reports)
        : QWebEnginePage(profile, parent), m_reports(reports) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (!m_reports || message != QLatin1String("first paint")) return;
        m_reports = false;
        std::printf("first paint %lld\n",
                    static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stdout);
    }

private:
    bool m_reports;
};

QWebEngineScript BareScript() {
    QWebEngineScript script;
    script.setName("bare-external");
    script.setSourceCode(QString::fromStdString(PageScript(R"(console.log("first paint"))")));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<ViewRequest> requests = ReadViewRequests(argc, argv);
    if (requests.empty()) {
        std::fprintf(stderr, "usage: bench_bare_view URL WIDTHxHEIGHT [hidden]"
                             " [URL WIDTHxHEIGHT [hidden]]...\n");
        return 2;
    }
    if (!framework::ChoosePlatform(argc, argv)) return 1;
    framework::PrepareToolkit(argc, argv);
    QApplication application(argc, argv);
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/bare";
    auto* profile = new QWebEngineProfile("bare");
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + "/cache");
    profile->scripts()->insert(BareScript());
    std::vector<std::unique_ptr<QWebEngineView>> views;
    for (const ViewRequest& request : requests) {
        auto view = std::make_unique<QWebEngineView>();
        view->setPage(new ReportingPage(profile, view.get(), views.empty()));
        view->resize(request.width, request.height);
        view->load(QUrl(QString::fromLocal8Bit(request.url)));
        if (!request.hidden) view->show();
        views.push_back(std::move(view));
    }
    const int status = QApplication::exec();
    views.clear();  // the pages go before their profile
    return status;
}
