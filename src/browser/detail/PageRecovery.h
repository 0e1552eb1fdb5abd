#pragma once

// Private to the browser host: what a page needs to come back when its
// renderer dies.

#include <QUrl>
#include <QWebEnginePage>
#include <array>
#include <chrono>
#include <functional>
#include <string>

// A page whose renderer ends abnormally again within this time of the last
// such end shows the local page instead of loading once more.
inline constexpr std::chrono::seconds kRenderEndRepeatWindow{60};

// A page that ends again before it came back, or whose local page ends too,
// may have no renderer that starts at all (the engine's helper out of step
// after a system upgrade, a process limit): its address is tried again after
// each of these waits in turn, then after the last one for as long as it
// fails.
inline constexpr std::array<std::chrono::seconds, 3> kRetryDelays{
    std::chrono::seconds(30), std::chrono::minutes(2), std::chrono::minutes(10)};

// The wait before retry number `retry` (0 for the first).
std::chrono::seconds RetryDelay(std::size_t retry);

using RecoveryClock = std::function<std::chrono::steady_clock::time_point()>;

// The time renderer ends are measured by: the steady clock unless set.
std::chrono::steady_clock::time_point RecoveryNow();
// Sets the clock RecoveryNow reads, and answers the one it replaces.
RecoveryClock SetRecoveryClock(RecoveryClock clock);

// The engine's reason for a renderer's end, as the log names it.
std::string RenderEndText(QWebEnginePage::RenderProcessTerminationStatus status);
// How the renderer's process ended, from the engine's exit code (the
// process's wait status): "退出码 1", "信号 9".
std::string ProcessEndText(int exitCode);

// The client's own page, shown in place of a page whose renderer keeps
// dying: a data address, which needs no network.
const QUrl& StoppedPageUrl();
