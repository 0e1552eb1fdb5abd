#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "WaitUntil.h"
#include "download/Thread.h"

namespace {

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
    explicit RecordingThread(ThreadOptions options = {}) : m_result(options.result) {
        m_bUseCommands = options.useCommands;
        m_bSynchronicity = options.synchronicity;
        m_strName = options.name;
    }

    ~RecordingThread() override {
        if (IsRunning()) Terminate();
        Open();
        JoinThreads();
    }

    std::vector<std::uint32_t> Commands() {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }

    // While closed, a starting body waits before its first command.
    void Close() { m_open = false; }
    void Open() {
        m_open = true;
        m_open.notify_all();
    }

    using CThread::SendCommand;
    using CThread::WaitCommand;

    std::atomic<int> ticks = 0;
    std::atomic<int> terminations = 0;

protected:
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
    std::atomic<bool> m_open = true;
    std::mutex m_mutex;
    std::vector<std::uint32_t> m_commands;
};

// A body that never looks at its commands; it ends only when terminated.
class DeafThread : public CThread {
public:
    DeafThread() { m_bUseCommands = true; }
    ~DeafThread() override {
        if (IsRunning()) Terminate();
        JoinThreads();
    }

protected:
    std::uint32_t Execute() override {
        while (!IsTerminated()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return 1;
    }
};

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
    EXPECT_EQ(thread.Commands(), (std::vector<std::uint32_t>{CMD_STARTED, CMD_QUIT}));
}

TEST(CThreadStart, SucceedsAgainAfterTheBodyReturnedByItself) {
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
    EXPECT_EQ(thread.Commands(),
              (std::vector<std::uint32_t>{CMD_STARTED, CMD_QUIT, CMD_STARTED, CMD_QUIT}));
}

TEST(CThreadStop, BeforeAnyStartReturnsTrueAndTheNeverStartedCode) {
    RecordingThread thread;
    std::uint32_t exitCode = 0;
    EXPECT_TRUE(thread.Stop(exitCode));
    EXPECT_EQ(exitCode, 0xFFFFFFFEu);
}

TEST(CThreadStop, GivesUpAfter20SecondsOnABodyThatIgnoresQuit) {
    DeafThread thread;
    thread.Start();
    std::uint32_t exitCode = 0;
    EXPECT_FALSE(thread.Stop(exitCode));
    EXPECT_EQ(exitCode, kStillActive);
    EXPECT_TRUE(thread.IsRunning());
}

// Commands

TEST(CThreadCommands, ArriveInOrderAfterStartedAndIdleBodiesTick) {
    RecordingThread thread;
    thread.Start();
    std::string error;
    EXPECT_TRUE(thread.SendCommand(CMD_HOLD, error));
    EXPECT_TRUE(thread.SendCommand(CMD_RESUME, error));
    thread.QueueWork();
    EXPECT_TRUE(WaitUntil([&] { return thread.ticks >= 2; }));
    StopAndGetExitCode(thread);
    EXPECT_EQ(thread.Commands(), (std::vector<std::uint32_t>{CMD_STARTED, CMD_HOLD, CMD_RESUME,
                                                             CMD_PROCESS, CMD_QUIT}));
}

TEST(CThreadCommands, RequeueWorkPutsProcessAtTheFrontOnlyWhileStarted) {
    RecordingThread thread;
    EXPECT_FALSE(thread.RequeueWork());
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
    RecordingThread thread({.useCommands = false});
    std::string error = "stale";
    EXPECT_TRUE(thread.SendCommand(CMD_PROCESS, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(thread.WaitCommand(), 0u);
    EXPECT_FALSE(thread.RequeueWork());
}

// Termination

TEST(CThreadTerminate, WithoutAThreadSetsExitCodeZeroAndSkipsOnTerminated) {
    RecordingThread thread;
    thread.Terminate();
    EXPECT_EQ(thread.terminations, 0);
    EXPECT_EQ(StopAndGetExitCode(thread), 0u);
}

TEST(CThreadTerminate, EndsTheRunAtOnceAndAllowsANewStart) {
    RecordingThread thread;
    thread.Close();  // the body is stuck before its first command
    thread.Start();
    thread.Terminate();
    EXPECT_EQ(thread.terminations, 1);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetState(), STATE_STOPPED);
    EXPECT_EQ(StopAndGetExitCode(thread), 0u);
    thread.Open();
    // the terminated body sees CMD_QUIT, never a command of a new run
    EXPECT_TRUE(WaitUntil([&] { return thread.Commands().size() == 1; }));
    thread.Start();
    EXPECT_EQ(StopAndGetExitCode(thread), 42u);
    EXPECT_EQ(thread.Commands(), (std::vector<std::uint32_t>{CMD_QUIT, CMD_STARTED, CMD_QUIT}));
}

// Synchronicity groups

TEST(CThreadGroup, StartedThreadsOfOneNameShareOneGroupUntilTheLastEnds) {
    RecordingThread first({.synchronicity = true, .name = "FDL"});
    RecordingThread second({.synchronicity = true, .name = "FDL"});
    RecordingThread otherCase({.synchronicity = true, .name = "fdl"});
    EXPECT_EQ(SynchronicityCount("FDL"), 0);
    first.Start();
    second.Start();
    otherCase.Start();
    EXPECT_EQ(SynchronicityCount("FDL"), 2);
    EXPECT_EQ(SynchronicityCount("fdl"), 1);
    StopAndGetExitCode(first);
    EXPECT_EQ(SynchronicityCount("FDL"), 1);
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
    first.UnlockGroup();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(entered) << "the group lock was free while still held once";
    first.UnlockGroup();
    EXPECT_TRUE(WaitUntil([&] { return entered.load(); }));
    other.join();
}

TEST(CThreadGroup, LockGroupOnAThreadNotStartedLocksNothing) {
    RecordingThread started({.synchronicity = true, .name = "FDL"});
    RecordingThread idle({.synchronicity = true, .name = "FDL"});
    started.Start();
    idle.LockGroup();
    std::atomic<bool> entered = false;
    std::thread other([&] {
        started.LockGroup();
        entered = true;
        started.UnlockGroup();
    });
    const bool otherEntered = WaitUntil([&] { return entered.load(); });
    idle.UnlockGroup();
    other.join();
    EXPECT_TRUE(otherEntered);
}

}  // namespace
