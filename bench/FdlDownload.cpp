// Downloads URL into DIR under NAME with the download manager, as the
// self-update does, and prints the seconds from AddTask to OnTaskEnd.
// Exits 1 when the download failed.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "download/FDL.h"

namespace {

// Collects only the task's end: OnTaskEnd stores the final state under the mutex and wakes
// WaitForEnd, so the callback can run on a thread other than the waiting one.
class EndSink : public IDLTaskSink {
public:
    void OnTaskBegin(IDLTask*) override {}
    void OnTaskProgress(IDLTask*) override {}
    void OnTaskEnd(IDLTask* task) override {
        std::lock_guard lock(m_mutex);
        m_state = task->GetState();
        m_ended = true;
        m_signal.notify_all();
    }

    DLState WaitForEnd() {
        std::unique_lock lock(m_mutex);
        // The m_ended predicate covers both a spurious wakeup and an end that arrives before the
        // wait starts.
        m_signal.wait(lock, [this] { return m_ended; });
        return m_state;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_ended = false;
    DLState m_state = DLS_WAITING;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s URL DIR/ NAME\n", argv[0]);
        return 2;
    }
    EndSink sink;
    DLTaskInfo info;
    info.szURL = argv[1];
    info.szSaveDir = argv[2];
    info.szFileName = argv[3];
    info.bOverwrite = true;
    info.nUserData = -1;
    // The sink lives on main's stack; main waits for the end before leaving, so the pointer stays
    // valid.
    info.pSink = &sink;

    FDL* manager = FDL::GetInstance();
    manager->StartWorker();
    // The clock starts after StartWorker, so the worker's start-up is not in the printed seconds.
    const auto start = std::chrono::steady_clock::now();
    manager->AddTask(&info);
    const DLState state = sink.WaitForEnd();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    manager->StopWorker();
    std::printf("%.6f\n", elapsed.count());
    // Any end state other than DLS_DONE exits 1.
    return state == DLS_DONE ? 0 : 1;
}
