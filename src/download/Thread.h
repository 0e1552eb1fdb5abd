#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <string>

// Commands a body takes from its queue with WaitCommand.
enum ThreadCommand : std::uint32_t {
    CMD_TICK = 1,  // never sent: WaitCommand's answer after 100 ms without a command
    CMD_STARTED = 2,
    CMD_PROCESS = 3,
    CMD_HOLD = 4,
    CMD_RESUME = 5,
    CMD_QUIT = 7,
};

// Activity states; a body sets the last three itself.
enum ThreadState : int {
    STATE_STARTED = 0,
    STATE_STOPPED = 1,
    STATE_WORKING = 2,
    STATE_HELD = 3,
    STATE_RESUMED = 4,
};

// Codes of CThreadException.
enum ThreadError : int {
    TE_THREAD_CREATE = 1,
    TE_ALREADY_RUNNING = 2,
    TE_COMMAND_SEND = 5,
};

// The exit code of a thread that is still running.
inline constexpr std::uint32_t kStillActive = 259;
// The exit code a CThread reports before its first start.
inline constexpr std::uint32_t kNeverStarted = 0xFFFFFFFE;

class CThread;
struct ThreadSynchronicityTag;
class ThreadCommandEvent;
struct ThreadBody;

// A failure to start, signal or stop a CThread.
class CThreadException : public std::exception {
public:
    CThreadException(CThread* thread, std::string message, int code)
        : m_pThread(thread), m_strMessage(std::move(message)), m_nCode(code) {}

    const char* what() const noexcept override { return m_strMessage.c_str(); }

    CThread* m_pThread;
    std::string m_strMessage;
    int m_nCode;
};

// A worker thread whose body a subclass supplies. The body is driven by a FIFO
// queue of commands that any thread may append to. Every started CThread with
// m_bSynchronicity set shares one re-entrant lock with the other started
// threads of the same m_strName (LockGroup/UnlockGroup).
//
// All bookkeeping happens under one process-wide lock that is never held
// across a wait, so a thread holding a group lock may call any operation.
//
// One body at a time: a body whose run was terminated is waited for before
// the next one starts. A body that does not return in time is refused a
// successor and, once its object is destroyed, left to run on its own.
class CThread {
public:
    CThread();
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Operations

    // Starts the body on a new thread and queues CMD_STARTED. Commands sent
    // before are dropped. A terminated body still finishing is given up to
    // 5 s to return first. Throws CThreadException: TE_ALREADY_RUNNING while
    // the thread runs or that body has not returned, TE_THREAD_CREATE or
    // TE_COMMAND_SEND.
    void Start();
    // Sends CMD_QUIT and waits up to 20 s for the body to return. True when no
    // thread runs any more; `exitCode` is then its result, and kStillActive
    // when it still runs. Called by the body itself (from a callback it
    // makes), it does not wait: the body finds CMD_QUIT at its next
    // WaitCommand. Throws CThreadException (TE_COMMAND_SEND).
    bool Stop(std::uint32_t& exitCode);
    // Ends the run at once: the state is reset, the exit code becomes 0 and
    // OnTerminated is called, if a thread existed. The body itself is asked to
    // stop (WaitCommand answers CMD_QUIT, IsTerminated turns true) and finishes
    // in the background.
    void Terminate() noexcept;
    bool IsRunning();
    // Sends CMD_PROCESS if the thread was started; else does nothing. Throws
    // CThreadException (TE_COMMAND_SEND).
    void QueueWork();
    // Puts CMD_PROCESS at the front of the queue, without a signal: the body
    // finds it at its next WaitCommand. False when not started or without a queue.
    bool RequeueWork();
    // Enter and leave the group lock; do nothing unless the thread was started
    // with m_bSynchronicity set. Each LockGroup needs its UnlockGroup on the
    // same thread.
    void LockGroup();
    void UnlockGroup();
    int GetState();

protected:
    // Overridables

    // The thread's body, run on the new thread; its result becomes the exit code.
    virtual std::uint32_t Execute() = 0;
    // Called after Terminate ended a running thread.
    virtual void OnTerminated() {}

    // Operations for subclasses

    // Queues `command` and wakes the body. True also when the thread has no
    // queue (nothing is queued then); false with `errorText` when the command
    // could not be stored.
    bool SendCommand(std::uint32_t command, std::string& errorText);
    // On the body's thread: the next command, CMD_TICK after 100 ms without
    // one, CMD_QUIT once the run was terminated, or 0 without a queue.
    std::uint32_t WaitCommand();
    // Drops every queued command.
    void ClearCommands();
    // Ignored from a body whose run was terminated.
    void SetState(int state);
    // On the body's thread: true once Terminate ended its run. A body in a
    // long operation checks it and returns.
    bool IsTerminated();
    // True on the thread of a body of this object.
    bool IsBodyThread() const;
    // Runs `action` under the bookkeeping lock unless it is called from a
    // body whose run was terminated. A body takes its work this way, so that
    // a terminated run leaves that work to the next. `action` must not call
    // this object.
    void RunUnlessTerminated(const std::function<void()>& action);
    // Waits up to 5 s until every body this object started has returned, and
    // lets go of those that have not: they run on, and must not use the
    // object again, as it may be gone. A subclass whose body uses its own
    // members calls it in its destructor, after stopping or terminating the
    // thread.
    void WaitForBodies();

    bool m_bUseCommands = false;
    bool m_bSynchronicity = false;
    std::string m_strName;

private:
    static void ThreadEntry(CThread* self, const std::shared_ptr<ThreadBody>& body);
    static void OnThreadExit(CThread* self, ThreadBody& body, std::uint32_t result);
    bool SendCommandLocked(std::uint32_t command, std::string& errorText);
    bool IsRunningLocked();
    bool IsTerminatedLocked() const;
    bool BodiesReturned() const;
    void JoinReturnedBodies();
    void ReleaseBodies();
    void JoinGroup();
    void LeaveGroup();
    void ResetRunState();

    std::shared_ptr<ThreadSynchronicityTag> m_pTag;
    std::unique_ptr<ThreadCommandEvent> m_hCommandEvent;
    // The current run; 0 while no thread runs. Runs are numbered from 1 so
    // that a terminated body can tell it no longer owns the object.
    std::uint64_t m_hThread = 0;
    std::uint64_t m_runCount = 0;
    std::uint32_t m_dwExitCode = kNeverStarted;
    int m_nState = STATE_STOPPED;
    std::deque<std::uint32_t> m_commands;
    std::list<std::shared_ptr<ThreadBody>> m_bodies;
};

// The number of started threads in the synchronicity group `name`; 0 when the
// group does not exist.
int SynchronicityCount(const std::string& name);

// The system's text for an error number.
std::string SystemErrorText(int code);
