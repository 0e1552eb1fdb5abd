#pragma once

#include <signal.h>

#include <QFile>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <chrono>
#include <utility>

#include "support/BrowserInternals.h"
#include "support/EventLoopWait.h"

// Kills the renderer process of `page` as the out-of-memory killer does;
// false when the page has none.
inline bool KillRenderer(QWebEnginePage* page) {
    const qint64 pid = page->renderProcessPid();
    return pid > 0 && kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

// Whether a page's loadFinished that `finished` records said it loaded.
inline bool AnyLoadSucceeded(const QSignalSpy& finished) {
    for (const auto& arguments : finished) {
        if (arguments.first().toBool()) return true;
    }
    return false;
}

// Kills the renderer of `page` and waits until the page has loaded something
// again; false if it never does.
inline bool KillRendererAndWaitForLoad(QWebEnginePage* page) {
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    if (!KillRenderer(page)) return false;
    return RunEventLoopUntil([&] { return AnyLoadSucceeded(finished); });
}

// Whether process `pid` still runs (a zombie does not).
inline bool ProcessRuns(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype state = text.lastIndexOf(')') + 2;
    return state < text.size() && text[state] != 'Z';
}

// Stands still for renderer ends while the object lives, so that every end
// is as close to the one before as a test says, however slow the machine.
class FrozenRecoveryClock {
public:
    FrozenRecoveryClock() : m_previous(SetRecoveryClock([this] { return m_now; })) {}
    ~FrozenRecoveryClock() { SetRecoveryClock(std::move(m_previous)); }
    FrozenRecoveryClock(const FrozenRecoveryClock&) = delete;
    FrozenRecoveryClock& operator=(const FrozenRecoveryClock&) = delete;

    void Advance(std::chrono::seconds by) { m_now += by; }

private:
    std::chrono::steady_clock::time_point m_now;
    RecoveryClock m_previous;
};
