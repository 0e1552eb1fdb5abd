/*
 * Tests of CThread, driven through three bodies: RecordingThread logs the commands its body reads,
 * DeafThread never reads any, and GatedThread blocks on a shared GateProbe until the test opens
 * it. The tests start, stop, terminate or destroy a thread, then check exit codes, state, the
 * order of commands the body saw, and how many bodies ran at once. Waits on other threads go
 * through WaitUntil, so a hang fails a check instead of blocking the run. The last tests check
 * that synchronicity groups are counted per exact name and that LockGroup excludes the other
 * started members.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "WaitUntil.h"
#include "download/Thread.h"

namespace {

// Settings copied into a RecordingThread's CThread fields. result is what the body returns,
// whether it ends on CMD_QUIT or on its own.
struct ThreadOptions {
    bool useCommands = true;
    bool synchronicity = false;
    const char* name = "";
    std::uint32_t result = 42;
};

// A body that records each command but CMD_TICK (which it counts) and
// returns its result on CMD_QUIT or when it has no queue.
class RecordingThread : public CThread {
public:
    // With useCommands false, the body's WaitCommand answers 0 at once, as the WithoutAQueue test
    // shows, so the body ends on its first pass.
    explicit RecordingThread(ThreadOptions options = {}) : m_result(options.result) {
        m_bUseCommands = options.useCommands;
        m_bSynchronicity = options.synchronicity;
        m_strName = options.name;
    }

    // Open comes before WaitForBodies: a body parked at the closed gate would otherwise never
    // leave Execute while the members it touches are destroyed.
    ~RecordingThread() override {
        if (IsRunning()) Terminate();
        Open();
        WaitForBodies();
    }

    // Returns a copy under the lock, since the body may push a command while the test reads.
    std::vector<std::uint32_t> Commands() {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }

    // While closed, a starting body waits before its first command.
    void Close() { m_open = false; }
    // notify_all wakes every body waiting at the gate, including one left over from a terminated
    // run.
    void Open() {
        m_open = true;
        m_open.notify_all();
    }

    using CThread::SendCommand;
    using CThread::WaitCommand;

    // CMD_TICK is counted here, not recorded, so the recorded order does not depend on how long
    // the body sat idle.
    std::atomic<int> ticks = 0;
    // Counted by OnTerminated; the tests expect it to rise only when Terminate ends a live thread.
    std::atomic<int> terminations = 0;

protected:
    // The gate wait comes first, so a test can queue commands or terminate before the body reads
    // anything. The body returns on CMD_QUIT or on 0, which WaitCommand answers when there is no
    // queue.
    std::uint32_t Execute() override {
        m_open.wait(false);
        for (;;) {
            const std::uint32_t command = WaitCommand();
            if (command == CMD_TICK) {
                ++ticks;
                continue;
            }
            {
                std::lock_guard lock(m_mutex);
                m_commands.push_back(command);
            }
            if (command == CMD_QUIT || command == 0) return m_result;
        }
    }

    void OnTerminated() override { ++terminations; }

private:
    std::uint32_t m_result;
    // Starts open, so bodies run freely unless a test calls Close before Start.
    std::atomic<bool> m_open = true;
    std::mutex m_mutex;
    std::vector<std::uint32_t> m_commands;
};

// A body that never looks at its commands; it ends only when terminated.
class DeafThread : public CThread {
public:
    // Commands are on, so Stop sends CMD_QUIT, which this body never reads.
    DeafThread() { m_bUseCommands = true; }
    // Terminate makes IsTerminated true, so the polling loop returns before WaitForBodies.
    ~DeafThread() override {
        if (IsRunning()) Terminate();
        WaitForBodies();
    }

protected:
    // Stop's quit alone never ends this loop; only Terminate does, which is what the give-up test
    // relies on.
    std::uint32_t Execute() override {
        while (!IsTerminated()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return 1;
    }
};

// What the bodies of a GatedThread share with the test; it outlives the
// object, so that a body may still report after the object is gone.
struct GateProbe {
    // The gate that every GatedThread body blocks on.
    std::atomic<bool> open = false;
    // Counts entries into Execute, across all runs.
    std::atomic<int> started = 0;
    // Counts bodies that are currently between entry and the gate.
    std::atomic<int> running = 0;
    // The peak of running; 1 means no two bodies of one object were ever past their start at once.
    std::atomic<int> mostRunning = 0;
    // Rises as the ThreadEndSignal of each body's thread is destroyed.
    std::atomic<int> threadsEnded = 0;

    void Open() {
        open = true;
        open.notify_all();
    }
};

// Counts a body's thread as ended once everything on it, CThread's own
// bookkeeping included, is over.
struct ThreadEndSignal {
    explicit ThreadEndSignal(GateProbe& probe) : probe(probe) {}
    // A thread_local is destroyed at thread exit, after Execute has returned and after anything
    // else that runs on that thread.
    ~ThreadEndSignal() { ++probe.threadsEnded; }
    GateProbe& probe;
};

// A body that never looks at its commands: it waits for the probe's gate to
// open and returns. Past the gate it uses nothing of its object.
class GatedThread : public CThread {
public:
    explicit GatedThread(GateProbe& probe) : m_probe(probe) { m_bUseCommands = true; }

protected:
    std::uint32_t Execute() override {
        // From here on, the body reads only the probe, never the object, which may be destroyed
        // while the body waits.
        GateProbe& probe = m_probe;
        // Built once per body thread and destroyed when that thread ends.
        thread_local ThreadEndSignal ended(probe);
        ++probe.started;
        const int running = ++probe.running;
        if (running > probe.mostRunning) probe.mostRunning = running;
        probe.open.wait(false);
        --probe.running;
        return 5;
    }

private:
    GateProbe& m_probe;
};

// Stop must report success; the code it writes is returned for the test to compare.
std::uint32_t StopAndGetExitCode(CThread& thread) {
    std::uint32_t exitCode = 0;
    EXPECT_TRUE(thread.Stop(exitCode));
    return exitCode;
}

// Starting and stopping

TEST(CThreadStart, TwiceThrowsAlreadyStartedAndLeavesTheFirstThreadRunning) {
    RecordingThread thread;
    thread.Start();
    try {
        // Must throw TE_ALREADY_RUNNING naming this object, and must leave the running body alone.
        thread.Start();
        ADD_FAILURE() << "the second Start did not throw";
    } catch (const CThreadException& e) {
        EXPECT_EQ(e.m_nCode, TE_ALREADY_RUNNING);
        EXPECT_STREQ(e.what(), "Thread is already started!");
        EXPECT_EQ(e.m_pThread, &thread);
    }
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(thread.GetState(), STATE_STARTED);
    EXPECT_EQ(StopAndGetExitCode(thread), 42u);
    // The failed Start adds nothing; the body sees CMD_STARTED, then the CMD_QUIT from Stop.
    EXPECT_EQ(thread.Commands(), (std::vector<std::uint32_t>{CMD_STARTED, CMD_QUIT}));
}

TEST(CThreadStart, SucceedsAgainAfterTheBodyReturnedByItself) {
    // Without a queue, the body gets 0 at once and returns 7 by itself. Stop afterwards still
    // reports 7, and a new Start is allowed.
    RecordingThread thread({.useCommands = false, .result = 7});
    thread.Start();
    EXPECT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    EXPECT_EQ(thread.GetState(), STATE_STOPPED);
    EXPECT_EQ(StopAndGetExitCode(thread), 7u);
    EXPECT_NO_THROW(thread.Start());
    EXPECT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
}

TEST(CThreadStart, DropsCommandsSentBeforeIt) {
    RecordingThread thread;
    thread.QueueWork();  // before any start: sends nothing, throws nothing
    std::string error;
    EXPECT_TRUE(thread.SendCommand(CMD_HOLD, error));  // no queue yet: nothing stored
    thread.Start();
    StopAndGetExitCode(thread);
    // the queue exists now, but the next start empties it
    EXPECT_TRUE(thread.SendCommand(CMD_PROCESS, error));
    thread.Start();
    StopAndGetExitCode(thread);
    // Neither early command reaches a body: each run records only its own CMD_STARTED and
    // CMD_QUIT.
    EXPECT_EQ(thread.Commands(),
              (std::vector<std::uint32_t>{CMD_STARTED, CMD_QUIT, CMD_STARTED, CMD_QUIT}));
}

TEST(CThreadStop, BeforeAnyStartReturnsTrueAndTheNeverStartedCode) {
    RecordingThread thread;
    std::uint32_t exitCode = 0;
    EXPECT_TRUE(thread.Stop(exitCode));
    // The code Stop reports when no thread was ever started.
    EXPECT_EQ(exitCode, 0xFFFFFFFEu);
}

TEST(CThreadStop, GivesUpAfter20SecondsOnABodyThatIgnoresQuit) {
    DeafThread thread;
    thread.Start();
    std::uint32_t exitCode = 0;
    // The body never reads the quit, so Stop gives up, reports kStillActive and leaves the thread
    // running; the destructor then terminates it.
    EXPECT_FALSE(thread.Stop(exitCode));
    EXPECT_EQ(exitCode, kStillActive);
    EXPECT_TRUE(thread.IsRunning());
}

TEST(CThreadStart, AfterTerminateWaitsForTheEndedBodyToReturn) {
    GateProbe probe;
    GatedThread thread(probe);
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return probe.running == 1; }));
    thread.Terminate();
    // The opener frees the gate after 300 ms. Start must block until the terminated body returns,
    // and the new body then passes the open gate at once.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        probe.Open();
    });
    thread.Start();
    opener.join();
    EXPECT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    EXPECT_EQ(probe.started, 2);
    // started 2 with mostRunning 1 shows that the second body began only after the first had
    // passed its gate.
    EXPECT_EQ(probe.mostRunning, 1) << "a second body ran beside the terminated one";
}

TEST(CThreadStart, AfterTerminateRefusesWhileTheEndedBodyDoesNotReturn) {
    GateProbe probe;
    GatedThread thread(probe);
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return probe.running == 1; }));
    thread.Terminate();
    try {
        // Nothing opens the gate here, so the old body cannot return and Start must refuse, even
        // though IsRunning is already false.
        thread.Start();
        ADD_FAILURE() << "Start did not refuse";
    } catch (const CThreadException& e) {
        EXPECT_EQ(e.m_nCode, TE_ALREADY_RUNNING);
    }
    EXPECT_EQ(probe.mostRunning, 1);
    EXPECT_FALSE(thread.IsRunning());
    probe.Open();
    EXPECT_NO_THROW(thread.Start());  // the ended body is waited for and returns
    EXPECT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
    EXPECT_EQ(probe.started, 2);
    EXPECT_EQ(probe.mostRunning, 1);
}

// Commands

TEST(CThreadCommands, ArriveInOrderAfterStartedAndIdleBodiesTick) {
    RecordingThread thread;
    thread.Start();
    std::string error;
    EXPECT_TRUE(thread.SendCommand(CMD_HOLD, error));
    EXPECT_TRUE(thread.SendCommand(CMD_RESUME, error));
    thread.QueueWork();
    // Two ticks give the body time to read the CMD_PROCESS that QueueWork sends; the ticks
    // themselves stay out of the list.
    EXPECT_TRUE(WaitUntil([&] { return thread.ticks >= 2; }));
    StopAndGetExitCode(thread);
    EXPECT_EQ(thread.Commands(), (std::vector<std::uint32_t>{CMD_STARTED, CMD_HOLD, CMD_RESUME,
                                                             CMD_PROCESS, CMD_QUIT}));
}

TEST(CThreadCommands, RequeueWorkPutsProcessAtTheFrontOnlyWhileStarted) {
    RecordingThread thread;
    // Not started yet, so false.
    EXPECT_FALSE(thread.RequeueWork());
    // The closed gate keeps CMD_STARTED and CMD_HOLD in the queue, so RequeueWork can be seen to
    // put CMD_PROCESS ahead of both.
    thread.Close();
    thread.Start();
    std::string error;
    thread.SendCommand(CMD_HOLD, error);
    EXPECT_TRUE(thread.RequeueWork());
    thread.Open();
    StopAndGetExitCode(thread);
    EXPECT_EQ(thread.Commands(),
              (std::vector<std::uint32_t>{CMD_PROCESS, CMD_STARTED, CMD_HOLD, CMD_QUIT}));
}

TEST(CThreadCommands, WithoutAQueueSendingSucceedsAndWaitingAnswersZeroAtOnce) {
    // No thread is started here; everything is called from the test thread.
    RecordingThread thread({.useCommands = false});
    std::string error = "stale";
    EXPECT_TRUE(thread.SendCommand(CMD_PROCESS, error));
    // A successful send clears the error text it was handed.
    EXPECT_EQ(error, "");
    EXPECT_EQ(thread.WaitCommand(), 0u);
    EXPECT_FALSE(thread.RequeueWork());
}

// Termination

TEST(CThreadTerminate, WithoutAThreadSetsExitCodeZeroAndSkipsOnTerminated) {
    RecordingThread thread;
    // With no thread, Terminate skips OnTerminated and leaves exit code 0 for Stop.
    thread.Terminate();
    EXPECT_EQ(thread.terminations, 0);
    EXPECT_EQ(StopAndGetExitCode(thread), 0u);
}

TEST(CThreadTerminate, EndsTheRunAtOnceAndAllowsANewStart) {
    RecordingThread thread;
    thread.Close();  // the body is stuck before its first command
    thread.Start();
    // Returns while the body is still parked at the gate, with OnTerminated called once, state
    // stopped and exit code 0.
    thread.Terminate();
    EXPECT_EQ(thread.terminations, 1);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetState(), STATE_STOPPED);
    EXPECT_EQ(StopAndGetExitCode(thread), 0u);
    thread.Open();
    // the terminated body sees CMD_QUIT, never a command of a new run
    EXPECT_TRUE(WaitUntil([&] { return thread.Commands().size() == 1; }));
    // The new run records its own CMD_STARTED and CMD_QUIT; the old body took only its own
    // CMD_QUIT.
    thread.Start();
    EXPECT_EQ(StopAndGetExitCode(thread), 42u);
    EXPECT_EQ(thread.Commands(), (std::vector<std::uint32_t>{CMD_QUIT, CMD_STARTED, CMD_QUIT}));
}

// Destruction

TEST(CThreadDestroy, LetsGoOfABodyThatNeverChecksForQuitAfterABoundedWait) {
    GateProbe probe;
    auto thread = std::make_unique<GatedThread>(probe);
    thread->Start();
    ASSERT_TRUE(WaitUntil([&] { return probe.running == 1; }));
    // reset runs on another thread, so a hanging destructor shows up as a timeout instead of
    // stopping the test binary.
    auto destroyed = std::async(std::launch::async, [&] { thread.reset(); });
    // far beyond the wait destruction allows itself: a hang, not slowness
    const bool returned = destroyed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Opens the gate in any case, so that even a hung destructor can finish and destroyed.wait()
    // returns.
    probe.Open();
    destroyed.wait();
    EXPECT_TRUE(returned) << "destruction waited for a body that never checks for quit";
    // Left on its own, the body's thread ends without touching the object.
    EXPECT_TRUE(WaitUntil([&] { return probe.threadsEnded == 1; }));
}

// Synchronicity groups

TEST(CThreadGroup, StartedThreadsOfOneNameShareOneGroupUntilTheLastEnds) {
    RecordingThread first({.synchronicity = true, .name = "FDL"});
    RecordingThread second({.synchronicity = true, .name = "FDL"});
    RecordingThread otherCase({.synchronicity = true, .name = "fdl"});
    // Constructing a thread adds nothing to a group; only Start does.
    EXPECT_EQ(SynchronicityCount("FDL"), 0);
    first.Start();
    second.Start();
    otherCase.Start();
    EXPECT_EQ(SynchronicityCount("FDL"), 2);
    // Names are case-sensitive: "FDL" and "fdl" form two groups.
    EXPECT_EQ(SynchronicityCount("fdl"), 1);
    StopAndGetExitCode(first);
    EXPECT_EQ(SynchronicityCount("FDL"), 1);
    // Terminate removes a member from its group just as Stop does.
    second.Terminate();
    EXPECT_EQ(SynchronicityCount("FDL"), 0);
    StopAndGetExitCode(otherCase);
    EXPECT_EQ(SynchronicityCount("fdl"), 0);
}

TEST(CThreadGroup, LockGroupExcludesTheOtherThreadsOfTheGroup) {
    RecordingThread first({.synchronicity = true, .name = "FDL"});
    RecordingThread second({.synchronicity = true, .name = "FDL"});
    first.Start();
    second.Start();
    first.LockGroup();
    first.LockGroup();  // re-entrant
    std::atomic<bool> entered = false;
    std::thread other([&] {
        second.LockGroup();
        entered = true;
        second.UnlockGroup();
    });
    // One of two holds is released, so the group must stay locked and the other thread must not
    // enter within 100 ms.
    first.UnlockGroup();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(entered) << "the group lock was free while still held once";
    // The second unlock frees the group, and second can enter.
    first.UnlockGroup();
    EXPECT_TRUE(WaitUntil([&] { return entered.load(); }));
    other.join();
}

TEST(CThreadGroup, LockGroupOnAThreadNotStartedLocksNothing) {
    RecordingThread started({.synchronicity = true, .name = "FDL"});
    RecordingThread idle({.synchronicity = true, .name = "FDL"});
    started.Start();
    // idle was never started, so this lock takes no group lock, and started can lock the group at
    // once.
    idle.LockGroup();
    std::atomic<bool> entered = false;
    std::thread other([&] {
        started.LockGroup();
        entered = true;
        started.UnlockGroup();
    });
    // The result is kept before idle unlocks, so an entry that was blocked counts as a failure
    // instead of being freed by that unlock.
    const bool otherEntered = WaitUntil([&] { return entered.load(); });
    idle.UnlockGroup();
    other.join();
    EXPECT_TRUE(otherEntered);
}

}  // namespace
