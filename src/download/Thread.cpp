#include "download/Thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "util/crash/SignalStack.h"

// One operating-system thread an object started. Shared with the thread
// itself, which may outlive the object once the object let go of it.
struct ThreadBody {
    explicit ThreadBody(std::uint64_t runId) : runId(runId) {}

    const std::uint64_t runId;
    std::thread thread;
    bool exited = false;     // Execute returned
    bool abandoned = false;  // the object let go of it before that
};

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
// How long a terminated body is given to return before the next start and on
// destruction. A body that checks for quit sees it within 100 ms in
// WaitCommand, or within a second in a transfer; one that takes longer is
// stuck, and waiting on would only hang the caller.
constexpr auto kBodyReturnWait = std::chrono::seconds(5);

constexpr const char* g_strAlreadyStarted = "Thread is already started!";

struct ThreadGlobals {
    std::mutex lock;  // every CThread's bookkeeping and the group list
    std::condition_variable bodyReturned;
    std::list<std::shared_ptr<ThreadSynchronicityTag>> groups;
};

// Never destroyed, so that threads still running while the process exits find it.
ThreadGlobals& Globals() {
    static auto* globals = new ThreadGlobals;
    return *globals;
}

using ThreadLock = std::lock_guard<std::mutex>;

// The object and body the current thread runs; none on other threads.
struct CurrentBody {
    const CThread* owner = nullptr;
    const ThreadBody* body = nullptr;
};
thread_local CurrentBody t_body;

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
    WaitForBodies();
}

void CThread::Start() {
    std::unique_lock lock(Globals().lock);
    // A terminated body may still be finishing: the next one would work on
    // the same data beside it.
    Globals().bodyReturned.wait_for(lock, kBodyReturnWait,
                                    [this] { return IsRunningLocked() || BodiesReturned(); });
    if (IsRunningLocked() || !BodiesReturned()) {
        throw CThreadException(this, g_strAlreadyStarted, TE_ALREADY_RUNNING);
    }
    ResetRunState();
    ReleaseBodies();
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
    const auto& body = m_bodies.emplace_back(std::make_shared<ThreadBody>(runId));
    try {
        body->thread = std::thread(&CThread::ThreadEntry, this, body);
    } catch (const std::system_error& e) {
        m_bodies.pop_back();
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
            JoinReturnedBodies();
            exitCode = m_dwExitCode;
            return true;
        }
        std::string error;
        if (!SendCommandLocked(CMD_QUIT, error)) {
            exitCode = m_dwExitCode;
            throw CThreadException(this, error, TE_COMMAND_SEND);
        }
        if (IsBodyThread()) {  // waiting for itself, the body would never see the command
            exitCode = m_dwExitCode;
            return false;
        }
    }
    for (int poll = 0; poll < kStopPolls && IsRunning(); ++poll) {
        std::this_thread::sleep_for(kStopPoll);
    }
    ThreadLock lock(Globals().lock);
    // A stopped thread is joined at once, not left finished and unjoined.
    JoinReturnedBodies();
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
    if (!IsTerminatedLocked()) m_nState = state;
}

bool CThread::IsTerminated() {
    ThreadLock lock(Globals().lock);
    return IsTerminatedLocked();
}

bool CThread::IsBodyThread() const { return t_body.owner == this; }

void CThread::RunUnlessTerminated(const std::function<void()>& action) {
    ThreadLock lock(Globals().lock);
    if (!IsTerminatedLocked()) action();
}

void CThread::WaitForBodies() {
    std::unique_lock lock(Globals().lock);
    Globals().bodyReturned.wait_for(lock, kBodyReturnWait, [this] { return BodiesReturned(); });
    ReleaseBodies();
}

void CThread::ThreadEntry(CThread* self, const std::shared_ptr<ThreadBody>& body) {
    const ThreadSignalStack signalStack;
    t_body = {self, body.get()};
    OnThreadExit(self, *body, self->Execute());
}

void CThread::OnThreadExit(CThread* self, ThreadBody& body, std::uint32_t result) {
    ThreadLock lock(Globals().lock);
    body.exited = true;
    Globals().bodyReturned.notify_all();
    // Once let go of, the object may be gone; once terminated, it has moved on
    // without this run.
    if (body.abandoned || self->m_hThread != body.runId) return;
    self->LeaveGroup();
    self->ResetRunState();
    self->m_dwExitCode = result;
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

bool CThread::IsTerminatedLocked() const {
    return IsBodyThread() && t_body.body->runId != m_hThread;
}

bool CThread::BodiesReturned() const {
    return std::all_of(m_bodies.begin(), m_bodies.end(),
                       [](const auto& body) { return body->exited; });
}

// Bodies that returned no longer take the lock, so joining them cannot wait long.
void CThread::JoinReturnedBodies() {
    m_bodies.remove_if([](const auto& body) {
        if (!body->exited) return false;
        body->thread.join();
        return true;
    });
}

// Joins the bodies that returned and lets go of the others.
void CThread::ReleaseBodies() {
    JoinReturnedBodies();
    for (const auto& body : m_bodies) {
        body->abandoned = true;
        body->thread.detach();
    }
    m_bodies.clear();
}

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
