#include "service/UpdateCheck.h"

#include <future>
#include <mutex>
#include <string>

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

}  // namespace

void StartUpdateCheck() {
    const std::lock_guard lock(g_lock);
    if (!g_started.valid()) {
        g_started = std::async(std::launch::async, [] {
            const ThreadSignalStack signalStack;
            return Check();
        });
    }
}

bool TakeUpdateCheck(ReplyBuffer& reply) {
    std::future<Answer> started;
    {
        const std::lock_guard lock(g_lock);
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
