#include "download/Thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

// One synchronicity group: the lock its started threads share.
struct ThreadSynchronicityTag {
    std::string strName;
    std::recursive_mutex section;
    int nCount = 1;
};

// An auto-reset event: one Set releases one wait, the current or the next.
class ThreadCommandEvent {
public:
    void Set() {
        {
            std::lock_guard lock(m_mutex);
            m_signalled = true;
        }
        m_signal.notify_one();
    }

    // True when signalled within `timeout`; the signal is consumed.
    bool WaitFor(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        const bool signalled = m_signal.wait_for(lock, timeout, [this] { return m_signalled; });
        m_signalled = false;
        return signalled;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_signalled = false;
};

namespace {

constexpr auto kCommandWait = std::chrono::milliseconds(100);
constexpr auto kStopPoll = std::chrono::milliseconds(100);
constexpr int kStopPolls = 200;

constexpr const char* g_strAlreadyStarted = "Thread is already started!";

struct ThreadGlobals {
    std::mutex lock;  // every CThread's bookkeeping and the group list
    std::list<std::shared_ptr<ThreadSynchronicityTag>> groups;
};

// Never destroyed, so that threads still running while the process exits find it.
ThreadGlobals& Globals() {
    static auto* globals = new ThreadGlobals;
    return *globals;
}

using ThreadLock = std::lock_guard<std::mutex>;

// The run the current thread executes as a body; none on other threads.
struct CurrentRun {
    const CThread* owner = nullptr;
    std::uint64_t runId = 0;
};
thread_local CurrentRun t_run;

// The group locks the current thread holds, innermost last. Each entry keeps
// its section alive until it is left, even when its group ended meanwhile.
thread_local std::vector<std::pair<const CThread*, std::shared_ptr<ThreadSynchronicityTag>>>
    t_heldGroups;

}  // namespace

std::string SystemErrorText(int code) { return std::system_category().message(code); }

int SynchronicityCount(const std::string& name) {
    ThreadLock lock(Globals().lock);
    for (const auto& group : Globals().groups) {
        if (group->strName == name) return group->nCount;
    }
    return 0;
}

CThread::CThread() = default;

CThread::~CThread() {
    if (IsRunning()) Terminate();
    JoinThreads();
}

void CThread::Start() {
    ThreadLock lock(Globals().lock);
    if (IsRunningLocked()) {
        throw CThreadException(this, g_strAlreadyStarted, TE_ALREADY_RUNNING);
    }
    ResetRunState();
    JoinExitedThreads();
    if (m_bUseCommands && !m_hCommandEvent)
        m_hCommandEvent = std::make_unique<ThreadCommandEvent>();
    JoinGroup();
    // Queued before the thread exists: it can only look once the lock is left.
    std::string error;
    if (!SendCommandLocked(CMD_STARTED, error)) {
        LeaveGroup();
        ResetRunState();
        throw CThreadException(this, error, TE_COMMAND_SEND);
    }
    const std::uint64_t runId = ++m_runCount;
    Worker& worker = m_workers.emplace_back(Worker{runId, std::thread(), false});
    try {
        worker.thread = std::thread(&CThread::ThreadEntry, this, runId);
    } catch (const std::system_error& e) {
        m_workers.pop_back();
        LeaveGroup();
        ResetRunState();
        throw CThreadException(this, SystemErrorText(e.code().value()), TE_THREAD_CREATE);
    }
    m_hThread = runId;
    m_dwExitCode = kStillActive;
    m_nState = STATE_STARTED;
}

bool CThread::Stop(std::uint32_t& exitCode) {
    {
        ThreadLock lock(Globals().lock);
        if (!IsRunningLocked()) {
            ResetRunState();
            exitCode = m_dwExitCode;
            return true;
        }
        std::string error;
        if (!SendCommandLocked(CMD_QUIT, error)) {
            exitCode = m_dwExitCode;
            throw CThreadException(this, error, TE_COMMAND_SEND);
        }
    }
    for (int poll = 0; poll < kStopPolls && IsRunning(); ++poll) {
        std::this_thread::sleep_for(kStopPoll);
    }
    ThreadLock lock(Globals().lock);
    exitCode = m_dwExitCode;
    return exitCode != kStillActive;
}

void CThread::Terminate() noexcept {
    bool hadThread = false;
    {
        ThreadLock lock(Globals().lock);
        hadThread = m_hThread != 0;
        if (hadThread) LeaveGroup();
        ResetRunState();
        m_dwExitCode = 0;
        // Wakes a body waiting for a command, so that it sees its run ended.
        if (hadThread && m_hCommandEvent) m_hCommandEvent->Set();
    }
    if (hadThread) OnTerminated();
}

bool CThread::IsRunning() {
    ThreadLock lock(Globals().lock);
    return IsRunningLocked();
}

void CThread::QueueWork() {
    ThreadLock lock(Globals().lock);
    if (m_hThread == 0) return;
    std::string error;
    if (!SendCommandLocked(CMD_PROCESS, error)) {
        throw CThreadException(this, error, TE_COMMAND_SEND);
    }
}

bool CThread::RequeueWork() {
    ThreadLock lock(Globals().lock);
    if (m_hThread == 0 || !m_bUseCommands) return false;
    try {
        m_commands.push_front(CMD_PROCESS);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CThread::LockGroup() {
    std::shared_ptr<ThreadSynchronicityTag> group;
    {
        ThreadLock lock(Globals().lock);
        if (!m_bSynchronicity || !m_pTag) return;
        group = m_pTag;
    }
    group->section.lock();
    t_heldGroups.emplace_back(this, std::move(group));
}

void CThread::UnlockGroup() {
    const auto held = std::find_if(t_heldGroups.rbegin(), t_heldGroups.rend(),
                                   [this](const auto& entry) { return entry.first == this; });
    if (held == t_heldGroups.rend()) return;
    held->second->section.unlock();
    t_heldGroups.erase(std::next(held).base());
}

int CThread::GetState() {
    ThreadLock lock(Globals().lock);
    return m_nState;
}

bool CThread::SendCommand(std::uint32_t command, std::string& errorText) {
    ThreadLock lock(Globals().lock);
    return SendCommandLocked(command, errorText);
}

std::uint32_t CThread::WaitCommand() {
    ThreadCommandEvent* event = nullptr;
    {
        ThreadLock lock(Globals().lock);
        if (!m_bUseCommands || !m_hCommandEvent) return 0;
        event = m_hCommandEvent.get();
    }
    for (;;) {
        {
            ThreadLock lock(Globals().lock);
            if (IsTerminatedLocked()) return CMD_QUIT;
            if (!m_commands.empty()) {
                const std::uint32_t command = m_commands.front();
                m_commands.pop_front();
                return command;
            }
        }
        // One signal may stand for several commands: they are all taken before the next wait.
        if (!event->WaitFor(kCommandWait)) return CMD_TICK;
    }
}

void CThread::ClearCommands() {
    ThreadLock lock(Globals().lock);
    m_commands.clear();
}

void CThread::SetState(int state) {
    ThreadLock lock(Globals().lock);
    m_nState = state;
}

bool CThread::IsTerminated() {
    ThreadLock lock(Globals().lock);
    return IsTerminatedLocked();
}

void CThread::JoinThreads() {
    std::list<Worker> workers;
    {
        ThreadLock lock(Globals().lock);
        workers.splice(workers.end(), m_workers);
    }
    for (Worker& worker : workers) worker.thread.join();
}

void CThread::ThreadEntry(CThread* self, std::uint64_t runId) {
    t_run = {self, runId};
    self->OnThreadExit(runId, self->Execute());
}

void CThread::OnThreadExit(std::uint64_t runId, std::uint32_t result) {
    ThreadLock lock(Globals().lock);
    for (Worker& worker : m_workers) {
        if (worker.runId == runId) worker.exited = true;
    }
    if (m_hThread != runId) return;  // terminated: the object has moved on without this run
    LeaveGroup();
    ResetRunState();
    m_dwExitCode = result;
}

bool CThread::SendCommandLocked(std::uint32_t command, std::string& errorText) {
    errorText.clear();
    if (!m_bUseCommands || !m_hCommandEvent) return true;
    try {
        m_commands.push_back(command);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_hCommandEvent->Set();
    return true;
}

bool CThread::IsRunningLocked() {
    if (m_hThread == 0) return false;
    m_dwExitCode = kStillActive;
    return true;
}

bool CThread::IsTerminatedLocked() const { return t_run.owner == this && t_run.runId != m_hThread; }

void CThread::JoinGroup() {
    if (!m_bSynchronicity) return;
    auto& groups = Globals().groups;
    const auto found = std::find_if(groups.begin(), groups.end(), [this](const auto& group) {
        return group->strName == m_strName;
    });
    if (found != groups.end()) {
        ++(*found)->nCount;
        m_pTag = *found;
        return;
    }
    m_pTag = groups.emplace_back(std::make_shared<ThreadSynchronicityTag>());
    m_pTag->strName = m_strName;
}

void CThread::LeaveGroup() {
    if (!m_bSynchronicity || !m_pTag) return;
    if (m_pTag->nCount < 2) {
        Globals().groups.remove(m_pTag);
    } else {
        --m_pTag->nCount;
    }
    m_pTag.reset();
}

void CThread::ResetRunState() {
    m_hThread = 0;
    m_nState = STATE_STOPPED;
    m_pTag.reset();
    m_commands.clear();
}

// Threads that ended by themselves no longer take the lock, so joining them here cannot wait long.
void CThread::JoinExitedThreads() {
    m_workers.remove_if([](Worker& worker) {
        if (!worker.exited) return false;
        worker.thread.join();
        return true;
    });
}
