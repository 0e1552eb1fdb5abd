/*
 * Runs the update check at most once at a time, on a thread started by std::async, and hands its
 * answer over through a future. One mutex guards the future, the answered flag and the callback.
 * The worker sets the flag and calls the callback under that lock before its future is ready.
 * TakeUpdateCheck moves the future out, so a later start or take begins anew.
 */
#include "service/UpdateCheck.h"

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <utility>

#include "service/OperatorHosts.h"
#include "util/Curl.h"
#include "util/crash/HangWatchdog.h"
#include "util/crash/SignalStack.h"

namespace {

struct Answer {
    bool fetched = false;
    ReplyBuffer reply{};
};

Answer Check() {
    Answer answer;
    const std::string script = AdminHost() + "/VexlinUpdate.php";
    answer.fetched = GetURLRet(script.c_str(), answer.reply);
    return answer;
}

std::mutex g_lock;
std::future<Answer> g_started;
// Whom to tell once the started check has its answer, and whether it has.
std::function<void()> g_whenAnswered;
bool g_answered = false;

void StartUpdateCheckLocked() {
    // A valid future means a check was started and not yet taken.
    if (g_started.valid()) return;
    g_answered = false;
    g_started = std::async(std::launch::async, [] {
        const ThreadSignalStack signalStack;
        Answer answer = Check();
        const std::lock_guard lock(g_lock);
        g_answered = true;
        // The callback is cleared before it is called, so it runs only once.
        if (g_whenAnswered) std::exchange(g_whenAnswered, nullptr)();
        return answer;
    });
}

}  // namespace

void StartUpdateCheck() {
    const std::lock_guard lock(g_lock);
    StartUpdateCheckLocked();
}

void WhenUpdateCheckAnswered(std::function<void()> answered) {
    const std::lock_guard lock(g_lock);
    if (answered) StartUpdateCheckLocked();
    // When the answer is already in, the callback runs at once and is not stored.
    if (answered && g_answered) {
        answered();
        return;
    }
    g_whenAnswered = std::move(answered);
}

bool TakeUpdateCheck(ReplyBuffer& reply) {
    std::future<Answer> started;
    {
        const std::lock_guard lock(g_lock);
        // The future is moved out under the lock but waited on outside it, since the worker takes
        // that same lock before it finishes.
        started = std::move(g_started);
    }
    Answer answer;
    if (started.valid()) {
        // The check has its time-outs: waiting for it is no hang.
        const ExpectedWait wait(LongestSilence());
        answer = started.get();
    } else {
        answer = Check();
    }
    reply = answer.reply;
    return answer.fetched;
}
