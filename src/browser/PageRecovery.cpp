/*
 * Supplies the recovery helpers: the back-off wait for each retry, and a replaceable clock that
 * all recovery timing reads. It also gives the wording for how a renderer or process ended, and
 * the address of a self-contained local page shown when a page keeps stopping.
 */
#include "browser/detail/PageRecovery.h"

#include <sys/wait.h>

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <utility>

namespace {

RecoveryClock& Clock() {
    // Defaults to the steady clock. SetRecoveryClock swaps in another source, so waits and
    // countdowns can be driven without real time passing.
    static RecoveryClock clock = [] { return std::chrono::steady_clock::now(); };
    return clock;
}

// In the client's night-sea look, with nothing fetched. Its button reloads
// it, which the page that shows it takes for a load of its own address.
constexpr char kStoppedPage[] = R"html(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>页面已停止运行</title>
<style>
html, body { margin: 0; height: 100%; }
body {
  display: flex;
  align-items: center;
  justify-content: center;
  overflow: hidden;
  font-family: "Microsoft YaHei", "WenQuanYi Micro Hei", "Noto Sans CJK SC", sans-serif;
  color: #f4ead0;
  background:
    radial-gradient(circle at 80% 14%, rgba(255, 244, 206, 0.14), rgba(255, 244, 206, 0) 30%),
    linear-gradient(180deg, #0a1e34 0%, #06121f 55%, #030912 100%);
}
main {
  max-width: 86%;
  padding: 26px 34px 30px;
  text-align: center;
  background: rgba(6, 18, 31, 0.85);
  border: 1px solid rgba(216, 174, 90, 0.35);
  border-radius: 8px;
  box-shadow: 0 8px 28px rgba(0, 0, 0, 0.45);
}
h1 { margin: 0 0 12px; font-size: 22px; letter-spacing: 2px; color: #f8de96; }
p { margin: 0 0 22px; font-size: 15px; color: #c9d6dc; }
button {
  padding: 9px 24px;
  border: 1px solid #f8de96;
  border-radius: 6px;
  font: inherit;
  font-size: 16px;
  font-weight: bold;
  letter-spacing: 2px;
  color: #2a1a04;
  background: linear-gradient(180deg, #f8de96 0%, #d8ae5a 55%, #a0762e 100%);
  cursor: pointer;
}
button:hover { filter: brightness(1.08); }
button:focus-visible { outline: 2px solid #78dee0; outline-offset: 2px; }
</style>
</head>
<body>
<main>
<h1>页面已停止运行</h1>
<p>游戏页面意外停止，请重新加载。</p>
<button type="button" onclick="location.reload()">重新加载</button>
</main>
</body>
</html>
)html";

}  // namespace

std::chrono::seconds RetryDelay(std::size_t retry) {
    // A retry past the end of the table reuses its last entry, so the wait stops growing instead
    // of reading out of range.
    return kRetryDelays[std::min(retry, kRetryDelays.size() - 1)];
}

std::chrono::steady_clock::time_point RecoveryNow() { return Clock()(); }

RecoveryClock SetRecoveryClock(RecoveryClock clock) {
    // Returns the clock it replaces, so a caller can put it back later.
    return std::exchange(Clock(), std::move(clock));
}

std::string RenderEndText(QWebEnginePage::RenderProcessTerminationStatus status) {
    switch (status) {
        case QWebEnginePage::NormalTerminationStatus:
            return "normal";
        case QWebEnginePage::AbnormalTerminationStatus:
            return "abnormal";
        case QWebEnginePage::CrashedTerminationStatus:
            return "crashed";
        case QWebEnginePage::KilledTerminationStatus:
            return "killed";
    }
    // A status outside the four named ones is logged by its number.
    return "status " + std::to_string(static_cast<int>(status));
}

std::string ProcessEndText(int exitCode) {
    // Reads exitCode as a wait status: a process ended by a signal reports the signal number, and
    // any other reports its exit status.
    if (WIFSIGNALED(exitCode)) return "信号 " + std::to_string(WTERMSIG(exitCode));
    return "退出码 " + std::to_string(WEXITSTATUS(exitCode));
}

const QUrl& StoppedPageUrl() {
    // Built once and returned as the same QUrl on every call. Base64 carries the HTML without
    // percent-encoding, and the declared charset keeps its text intact.
    static const QUrl url("data:text/html;charset=utf-8;base64," +
                          QString::fromLatin1(QByteArray(kStoppedPage).toBase64()));
    return url;
}
