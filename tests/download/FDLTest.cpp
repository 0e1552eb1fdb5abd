/*
 * Tests FDL, the download manager. Tasks added with AddTask queue until a worker thread started by
 * StartWorker takes one queued task per command. It fetches the URL from a loopback server into a
 * temporary file, and the target is replaced only once the body is complete. Along the way it
 * reports begin, progress in blocks of at most 512 bytes, and end to the task's sink.
 * RecordingSink captures each report with the task's state and byte count, and LogLines reads what
 * the manager logged to Vexlin.log in the test's temporary working folder. Further groups cover
 * status checks, existing files, failures, naming, queue control, resumable files checked by size
 * and SHA-256, remote size queries and HTTPS.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "WaitUntil.h"
#include "download/FDL.h"
#include "support/LoggingTest.h"
#include "support/LoopbackServer.h"
#include "support/ScopedReceiveTimeout.h"
#include "support/FlawedServer.h"
#include "support/TempDir.h"
#include "support/TestAuthority.h"
#include "util/Log.h"
#include "util/Paths.h"
#include "util/Sha256.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// The client trusts the test authority from its first request on.
const TestAuthority& g_trusted = TrustedTestAuthority();

// One report, copied from the task at the moment of the call so that later changes to the task do
// not alter it. The defaulted == lets whole event lists be compared with EXPECT_EQ.
struct SinkEvent {
    enum Kind { kBegin, kProgress, kEnd } kind;
    DLState state;
    std::int64_t received;
    int userData;

    bool operator==(const SinkEvent&) const = default;
};

// gtest finds this PrintTo by argument-dependent lookup and uses it in failure messages. kind
// indexes the names table, so it must be one of the three enumerators.
void PrintTo(const SinkEvent& event, std::ostream* out) {
    static const char* const kNames[] = {"begin", "progress", "end"};
    *out << kNames[event.kind] << "(state " << event.state << ", received " << event.received
         << ", user " << event.userData << ")";
}

// Records what the manager tells it; `hook` runs first, on the worker thread.
class RecordingSink : public IDLTaskSink {
public:
    void OnTaskBegin(IDLTask* task) override { Record(SinkEvent::kBegin, task); }
    void OnTaskProgress(IDLTask* task) override { Record(SinkEvent::kProgress, task); }
    void OnTaskEnd(IDLTask* task) override { Record(SinkEvent::kEnd, task); }

    // Returns a copy taken under the lock, so callers can iterate while the worker keeps
    // recording.
    std::vector<SinkEvent> Events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // Filters one snapshot; reports recorded after it are not included.
    std::vector<SinkEvent> Events(SinkEvent::Kind kind) {
        std::vector<SinkEvent> matching;
        for (const SinkEvent& event : Events()) {
            if (event.kind == kind) matching.push_back(event);
        }
        return matching;
    }

    // Waits up to 30 s for `count` tasks to end.
    bool WaitForEnds(std::size_t count) {
        std::unique_lock lock(m_mutex);
        // The predicate form checks m_ends before sleeping and after each wake-up, so ends
        // recorded before the wait began still count.
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_ends >= count; });
    }

    // Tests set this before starting the worker and leave it alone afterwards, because Record
    // reads it on the worker thread without the lock.
    std::function<void(SinkEvent::Kind, IDLTask*)> hook;

private:
    void Record(SinkEvent::Kind kind, IDLTask* task) {
        // The hook runs before the lock is taken, so it may call Events, or StopWorker, without
        // deadlocking on m_mutex.
        if (hook) hook(kind, task);
        std::lock_guard lock(m_mutex);
        // State, byte count and user data are read from the task now, on the worker thread, before
        // the manager moves on.
        m_events.push_back({kind, task->GetState(), task->GetReceived(), task->GetUserData()});
        if (kind == SinkEvent::kEnd) ++m_ends;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SinkEvent> m_events;
    std::size_t m_ends = 0;
};

// Caps the size of any file the process writes, as a full disk does, for the
// life of the object. SIGXFSZ is ignored, so a write past the cap fails with EFBIG.
class ScopedFileSizeLimit {
public:
    // SIGXFSZ is ignored in the initialiser, before the limit is lowered, so no write past the cap
    // can kill the process; such a write fails with EFBIG. The old handler is kept for the
    // destructor.
    explicit ScopedFileSizeLimit(rlim_t bytes) : m_handler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // Only the soft limit changes. The hard limit keeps its old value so that the destructor
        // is still allowed to raise the soft limit back.
        const rlimit limit{bytes, m_previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        // The limit is restored before the handler, so no write between the two steps can raise
        // SIGXFSZ under a handler that no longer ignores it.
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    // Not copyable: a copy would restore the limit and the handler a second time.
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    void (*m_handler)(int);
    rlimit m_previous{};
};

using Events = std::vector<SinkEvent>;
using Lines = std::vector<std::string>;

class FDLTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so m_cwd has already moved into the temporary
    // folder when InitLog runs, and the log lands where LogLines reads it.
    FDLTest() { InitLog(); }

    // The save folder ends with a separator and the name defaults to file.bin, so a task's target
    // is m_saveDir followed by the name.
    DLTaskInfo Info(const std::string& target, const std::string& fileName = "file.bin") {
        DLTaskInfo info;
        info.szURL = m_server.Url(target);
        info.szSaveDir = m_saveDir;
        info.szFileName = fileName;
        info.pSink = &m_sink;
        return info;
    }

    // A task allowed to overwrite "file.bin", which already holds "old".
    DLTaskInfo OverOldFile(const std::string& target) {
        fs::create_directories(m_saveDir);
        WriteFileBytes(m_saveDir + "file.bin", "old");
        DLTaskInfo info = Info(target);
        info.bOverwrite = true;
        return info;
    }

    // Starts the worker, adds `info` and waits for the task to end.
    void Download(const DLTaskInfo& info) {
        // The worker starts before the task is added, because a task added before the worker waits
        // for a later AddTask, as a test below shows.
        m_fdl->StartWorker();
        ASSERT_NE(m_fdl->AddTask(&info), nullptr);
        ASSERT_TRUE(m_sink.WaitForEnds(1));
    }

    std::string Saved(const std::string& name = "file.bin") const {
        return ReadFileBytes(m_saveDir + name);
    }

    // The log file's lines, decoded.
    Lines LogLines() const { return ReadLogLines(m_dir.path() / "Vexlin.log"); }

    // Member order matters. m_cwd and m_saveDir are derived from m_dir, and m_fdl is destroyed
    // first, before the sink it reports to and the server it reads from.
    TempDir m_dir;
    ScopedCurrentDir m_cwd{m_dir.path()};
    // The trailing separator keeps the folder and the file name apart when the manager joins them.
    const std::string m_saveDir = m_dir.File("save/");
    LoopbackServer m_server;
    RecordingSink m_sink;
    std::unique_ptr<FDL> m_fdl = std::make_unique<FDL>();
};

// A successful download

TEST_F(FDLTest, StoresTheBodyReportingEach512ByteBlock) {
    // 1300 bytes give two full blocks of 512 and a last one of 276, hence progress at 512, 1024
    // and 1300.
    Download(Info("/bytes/1300"));
    EXPECT_EQ(Saved(), LoopbackServer::PatternBytes(1300));
    // The temporary file is named after the target with .fdl added, and it must be gone after a
    // success.
    EXPECT_FALSE(fs::exists(m_saveDir + "file.bin.fdl"));
    EXPECT_EQ(m_sink.Events(), (Events{{SinkEvent::kBegin, DLS_RUNNING, 0, 0},
                                       {SinkEvent::kProgress, DLS_RUNNING, 512, 0},
                                       {SinkEvent::kProgress, DLS_RUNNING, 1024, 0},
                                       {SinkEvent::kProgress, DLS_RUNNING, 1300, 0},
                                       {SinkEvent::kEnd, DLS_DONE, 1300, 0}}));
    // A finished task leaves the queue, and a success logs nothing.
    EXPECT_EQ(m_fdl->GetTaskCount(), 0);
    EXPECT_EQ(LogLines(), Lines{});
}

struct BodyCase {
    const char* target;
    std::size_t size;
};

class FDLBodyTest : public FDLTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(FDLBodyTest, ArrivesWholeWithProgressInBlocksOfAtMost512) {
    Download(Info(GetParam().target));
    EXPECT_EQ(Saved(), LoopbackServer::PatternBytes(GetParam().size));
    // Each progress report must add between 1 and 512 bytes, and the last must equal the body
    // size, whether the body came chunked, through a redirect or in millions of bytes.
    std::int64_t previous = 0;
    for (const SinkEvent& progress : m_sink.Events(SinkEvent::kProgress)) {
        EXPECT_GT(progress.received, previous);
        EXPECT_LE(progress.received - previous, 512);
        previous = progress.received;
    }
    EXPECT_EQ(previous, static_cast<std::int64_t>(GetParam().size));
}

// The chunked case announces no length (5 chunks making 3500 bytes), the redirect leads to 777
// bytes, and 3000000 bytes cross thousands of blocks.
INSTANTIATE_TEST_SUITE_P(Cases, FDLBodyTest,
                         ::testing::Values(BodyCase{"/chunks/5/700", 3500},  // no length announced
                                           BodyCase{"/redirect?to=/bytes/777", 777},
                                           BodyCase{"/bytes/3000000", 3000000}));

// The target is created even with no body at all, and begin and end are reported with no progress
// between them.
TEST_F(FDLTest, AnEmptyBodyGivesAnEmptyFileWithoutProgress) {
    Download(Info("/empty"));
    EXPECT_TRUE(fs::exists(m_saveDir + "file.bin"));
    EXPECT_EQ(Saved(), "");
    EXPECT_EQ(m_sink.Events(),
              (Events{{SinkEvent::kBegin, DLS_RUNNING, 0, 0}, {SinkEvent::kEnd, DLS_DONE, 0, 0}}));
}

// The status gate

struct StatusCase {
    int status;
    DLState state;
};

class FDLStatusTest : public FDLTest, public ::testing::WithParamInterface<StatusCase> {};

// Statuses from 200 to 300 are accepted: 201 and 300 keep the body. A rejected status ends the
// task before begin, leaves neither the target nor the temporary file, and logs the status with
// error code 0.
TEST_P(FDLStatusTest, OnlyStatus200To300IsAccepted) {
    const int status = GetParam().status;
    Download(Info("/status/" + std::to_string(status)));
    const std::vector<SinkEvent> ends = m_sink.Events(SinkEvent::kEnd);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].state, GetParam().state);
    if (GetParam().state == DLS_DONE) {
        // An accepted status keeps whatever body the server sent, here the text naming the status.
        EXPECT_EQ(Saved(), "status " + std::to_string(status));
        return;
    }
    EXPECT_TRUE(m_sink.Events(SinkEvent::kBegin).empty());
    EXPECT_FALSE(fs::exists(m_saveDir + "file.bin"));
    EXPECT_FALSE(fs::exists(m_saveDir + "file.bin.fdl"));
    EXPECT_EQ(LogLines(), Lines{"QueryInfoStatusCode状态非HTTP_STATUS_OK, dwRet == " +
                                std::to_string(status) + ", 错误码：0"});
}

INSTANTIATE_TEST_SUITE_P(Cases, FDLStatusTest,
                         ::testing::Values(
                             // success, whatever the body means
                             StatusCase{201, DLS_DONE}, StatusCase{300, DLS_DONE},
                             // a redirect without a target, a missing file, a server error
                             StatusCase{301, DLS_FAILED}, StatusCase{404, DLS_FAILED},
                             StatusCase{500, DLS_FAILED}));

// Existing files

TEST_F(FDLTest, AnExistingTargetIsKeptWithoutAnyRequest) {
    // Atomic because the handler counts on the server's thread.
    std::atomic<int> requests = 0;
    m_server.server().Get("/counted", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.set_content("new", "text/plain");
    });
    // An existing target without bOverwrite ends the task as done at once. There is only an end
    // report, no request, and the file keeps its old bytes.
    fs::create_directories(m_saveDir);
    WriteFileBytes(m_saveDir + "file.bin", "old");
    Download(Info("/counted"));
    EXPECT_EQ(m_sink.Events(), (Events{{SinkEvent::kEnd, DLS_DONE, 0, 0}}));
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(Saved(), "old");
}

TEST_F(FDLTest, OverwriteReplacesTheTargetOnlyOnceTheBodyIsComplete) {
    fs::create_directories(m_saveDir);
    WriteFileBytes(m_saveDir + "file.bin", "old");
    std::vector<std::string> seenDuringBody;
    // The hook reads the target at each progress report, while the body is still arriving. 2000
    // bytes give four reports: 512, 1024, 1536 and 2000.
    m_sink.hook = [&](SinkEvent::Kind kind, IDLTask*) {
        if (kind == SinkEvent::kProgress) seenDuringBody.push_back(Saved());
    };
    DLTaskInfo info = Info("/bytes/2000");
    info.bOverwrite = true;
    Download(info);
    EXPECT_EQ(seenDuringBody, std::vector<std::string>(4, "old"));
    EXPECT_EQ(Saved(), LoopbackServer::PatternBytes(2000));
}

TEST_F(FDLTest, AStaleTemporaryFileIsReplaced) {
    fs::create_directories(m_saveDir);
    // A stale temporary file of 5000 bytes, larger than the new body of 10, must be replaced
    // whole, not partly overwritten.
    WriteFileBytes(m_saveDir + "file.bin.fdl", std::string(5000, 'x'));
    Download(Info("/bytes/10"));
    EXPECT_EQ(Saved(), LoopbackServer::PatternBytes(10));
    EXPECT_FALSE(fs::exists(m_saveDir + "file.bin.fdl"));
}

// Failures

TEST_F(FDLTest, ADropMidBodyFailsAndLeavesTheTargetAndTheTemporaryFile) {
    // The server drops after 2048 of 4096 bytes. The task fails, the old target stays, and the
    // .fdl file keeps exactly what arrived.
    DLTaskInfo info = OverOldFile("/drop-mid-body/4096");
    Download(info);
    const std::vector<SinkEvent> ends = m_sink.Events(SinkEvent::kEnd);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].state, DLS_FAILED);
    EXPECT_EQ(Saved(), "old");
    EXPECT_EQ(ReadFileBytes(m_saveDir + "file.bin.fdl"), LoopbackServer::PatternBytes(2048));
    EXPECT_EQ(LogLines(), Lines{"Catch异常 错误码为：18"});  // the body ended short
}

TEST_F(FDLTest, AFullDiskFailsWithTheWriteErrorAndKeepsTheOldFile) {
    DLTaskInfo info = OverOldFile("/bytes/3000000");
    {
        // Files are capped at 256 KiB only while this block runs, and the cap is lifted before the
        // assertions read any file.
        const ScopedFileSizeLimit fullDisk(256 * 1024);
        Download(info);
    }
    const std::vector<SinkEvent> ends = m_sink.Events(SinkEvent::kEnd);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].state, DLS_FAILED);
    EXPECT_EQ(Saved(), "old");
    // The logged code is the errno of the failed write, which is EFBIG because SIGXFSZ is ignored.
    EXPECT_EQ(LogLines(), Lines{"Catch异常 错误码为：" + std::to_string(EFBIG)});
}

TEST_F(FDLTest, AServerErrorKeepsTheOldFile) {
    DLTaskInfo info = OverOldFile("/status/500");
    Download(info);
    // The status is rejected before begin, so the sink hears only the end.
    EXPECT_EQ(m_sink.Events(), (Events{{SinkEvent::kEnd, DLS_FAILED, 0, 0}}));
    EXPECT_EQ(Saved(), "old");
    EXPECT_EQ(LogLines(),
              Lines{"QueryInfoStatusCode状态非HTTP_STATUS_OK, dwRet == 500, 错误码：0"});
}

TEST_F(FDLTest, AStalledBodyIsGivenUpAfterTheReceiveTimeOut) {
    // The 2 s receive time-out lets a body that stops after 2048 bytes fail well within the 30 s
    // that WaitForEnds allows; the end report still counts those 2048 bytes.
    const ScopedReceiveTimeout timeout(std::chrono::seconds(2));
    DLTaskInfo info = OverOldFile("/stall/4096");
    Download(info);  // ends within 30 s
    EXPECT_EQ(m_sink.Events(SinkEvent::kEnd), (Events{{SinkEvent::kEnd, DLS_FAILED, 2048, 0}}));
    EXPECT_EQ(Saved(), "old");
    EXPECT_EQ(LogLines(), Lines{"Catch异常 错误码为：28"});  // the operation timed out
}

TEST_F(FDLTest, AnUnreachableServerFailsWithTheConnectionError) {
    DLTaskInfo info = Info("");
    // Nothing answers on port 1, so the connection fails before begin and no file is touched.
    info.szURL = "http://127.0.0.1:1/file.bin";
    Download(info);
    EXPECT_EQ(m_sink.Events(), (Events{{SinkEvent::kEnd, DLS_FAILED, 0, 0}}));
    EXPECT_EQ(LogLines(), Lines{"Catch异常 错误码为：7"});
}

TEST_F(FDLTest, AFolderThatCannotBeMadeFailsTheTask) {
    WriteFileBytes(m_dir.File("plain-file"), "x");
    DLTaskInfo info = Info("/bytes/10");
    // The folder's parent is a plain file, so the folder cannot be created, and the log names the
    // folder.
    info.szSaveDir = m_dir.File("plain-file/sub/");
    Download(info);
    EXPECT_EQ(m_sink.Events(), (Events{{SinkEvent::kEnd, DLS_FAILED, 0, 0}}));
    EXPECT_EQ(LogLines(), Lines{"创建目录" + info.szSaveDir + "失败！"});
}

TEST_F(FDLTest, ATemporaryFileThatCannotBeDeletedFailsAfterBegin) {
    // A non-empty directory stands where the temporary file goes and cannot be deleted. That step
    // comes after begin, so both begin and a failed end are reported.
    fs::create_directories(m_saveDir + "file.bin.fdl/inside");
    Download(Info("/bytes/10"));
    EXPECT_EQ(m_sink.Events(), (Events{{SinkEvent::kBegin, DLS_RUNNING, 0, 0},
                                       {SinkEvent::kEnd, DLS_FAILED, 0, 0}}));
    EXPECT_EQ(LogLines(), Lines{"删除临时下载文件" + m_saveDir + "file.bin.fdl失败！"});
}

TEST_F(FDLTest, ATemporaryFileThatCannotBeCreatedLogsWhereAndWhat) {
    // /proc takes no new files, even from root
    DLTaskInfo info = Info("/bytes/10?version=1.0.0.7", "vexlin-test.bin");
    info.szSaveDir = "/proc/";
    Download(info);
    EXPECT_EQ(m_sink.Events(SinkEvent::kEnd), (Events{{SinkEvent::kEnd, DLS_FAILED, 0, 0}}));
    // Four lines: the temporary file with errno 2, the save folder, the URL, and a name taken from
    // the URL even though the task gave one of its own.
    EXPECT_EQ(LogLines(), (Lines{"打开临时下载文件/proc/vexlin-test.bin.fdl失败！错误码：2",
                                 "文件另存目录为：/proc/", "URL为：" + info.szURL,
                                 "从URL提取到的文件名为：10?version=1.0.0.7"}));
}

TEST_F(FDLTest, ATargetThatCannotBeDeletedKeepsTheCompleteTemporaryFile) {
    // A non-empty directory at the target cannot be deleted, so overwriting fails after the whole
    // body arrived. The complete .fdl file is kept, and the end reports all 100 bytes.
    fs::create_directories(m_saveDir + "file.bin/inside");
    DLTaskInfo info = Info("/bytes/100");
    info.bOverwrite = true;
    Download(info);
    EXPECT_EQ(m_sink.Events(SinkEvent::kEnd), (Events{{SinkEvent::kEnd, DLS_FAILED, 100, 0}}));
    EXPECT_EQ(ReadFileBytes(m_saveDir + "file.bin.fdl"), LoopbackServer::PatternBytes(100));
    EXPECT_EQ(LogLines(), Lines{"删除源文件" + m_saveDir + "file.bin失败！"});
}

// Where a file goes

TEST_F(FDLTest, WithoutAFileNameTheLastUrlSegmentIsUsedQueryIncluded) {
    // With an empty name, everything after the URL's last slash becomes the name, query included.
    Download(Info("/bytes/10?version=1.0.0.7", ""));
    EXPECT_EQ(Saved("10?version=1.0.0.7"), LoopbackServer::PatternBytes(10));
}

TEST_F(FDLTest, AUrlEndingInASeparatorTargetsTheFolderItself) {
    fs::create_directories(m_saveDir);
    // The last segment of /bytes/ is empty, so the target is the folder itself. Because the folder
    // exists, the task ends as done at once, with no begin.
    Download(Info("/bytes/", ""));
    EXPECT_EQ(m_sink.Events(), (Events{{SinkEvent::kEnd, DLS_DONE, 0, 0}}));
    EXPECT_TRUE(fs::is_directory(m_saveDir));
}

TEST_F(FDLTest, WithoutAFolderTheFileGoesBesideTheExecutable) {
    // The process id keeps the name apart from other runs that share the executable's folder. The
    // file is removed afterwards because it lies outside the temporary folder.
    const std::string name = "fdl-test-" + std::to_string(getpid()) + ".bin";
    DLTaskInfo info = Info("/bytes/10", name);
    info.szSaveDir.clear();
    Download(info);
    const std::string path = GetModuleDir() + name;
    EXPECT_EQ(ReadFileBytes(path), LoopbackServer::PatternBytes(10));
    fs::remove(path);
}

TEST_F(FDLTest, AFolderWithoutTrailingSeparatorPrefixesTheName) {
    DLTaskInfo info = Info("/bytes/10");
    // No separator is added, so folder sub and name file.bin give subfile.bin beside the folder,
    // while the folder sub is still created.
    info.szSaveDir = m_dir.File("sub");
    Download(info);
    EXPECT_TRUE(fs::is_directory(m_dir.File("sub")));
    EXPECT_EQ(ReadFileBytes(m_dir.File("subfile.bin")), LoopbackServer::PatternBytes(10));
}

// Queue and worker

TEST_F(FDLTest, TasksRunOneAfterAnotherInTheOrderAdded) {
    std::vector<int> countsAtBegin;
    // The count at each begin shows that a task leaves the queue as it begins: 1 while the second
    // still waits, then 0.
    m_sink.hook = [&](SinkEvent::Kind kind, IDLTask*) {
        if (kind == SinkEvent::kBegin) countsAtBegin.push_back(m_fdl->GetTaskCount());
    };
    // A slow first task, so the second is added and queued while the first runs.
    DLTaskInfo first = Info("/slow/2048/20", "first.bin");
    first.nUserData = 1;
    DLTaskInfo second = Info("/bytes/10", "second.bin");
    second.nUserData = 2;
    m_fdl->StartWorker();
    m_fdl->AddTask(&first);
    m_fdl->AddTask(&second);
    ASSERT_TRUE(m_sink.WaitForEnds(2));
    std::vector<int> order;
    for (const SinkEvent& event : m_sink.Events()) {
        if (event.kind != SinkEvent::kProgress) order.push_back(event.userData);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 1, 2, 2}));  // begin and end of each, never mixed
    // Taken at each begin, these counts show the first task already off the queue with the second
    // waiting behind it, then an empty queue.
    EXPECT_EQ(countsAtBegin, (std::vector<int>{1, 0}));
    EXPECT_EQ(Saved("first.bin"), LoopbackServer::PatternBytes(2048));
}

TEST_F(FDLTest, ATaskAddedBeforeTheWorkerWaitsForALaterAddTask) {
    DLTaskInfo first = Info("/bytes/10", "first.bin");
    first.nUserData = 1;
    DLTaskInfo second = Info("/bytes/10", "second.bin");
    second.nUserData = 2;
    // Added before StartWorker, so no worker takes a command for it. The 300 ms wait shows that
    // nothing begins.
    ASSERT_NE(m_fdl->AddTask(&first), nullptr);
    m_fdl->StartWorker();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(m_sink.Events().empty());
    EXPECT_EQ(m_fdl->GetTaskCount(), 1);
    // This AddTask sends one command, which the worker spends on the queue's first task, user data
    // 1, so the second task stays queued.
    ASSERT_NE(m_fdl->AddTask(&second), nullptr);
    ASSERT_TRUE(m_sink.WaitForEnds(1));
    EXPECT_EQ(m_sink.Events(SinkEvent::kEnd), (Events{{SinkEvent::kEnd, DLS_DONE, 10, 1}}));
    EXPECT_EQ(m_fdl->GetTaskCount(), 1);  // one command takes one task
}

// Makes the SendCommand of CThread, which FDL derives from, public, so the test can hold and
// resume the worker directly.
class CommandableFDL : public FDL {
public:
    using CThread::SendCommand;
};

TEST_F(FDLTest, AHeldWorkerDropsWorkUntilResumed) {
    CommandableFDL fdl;
    fdl.StartWorker();
    std::string error;
    // The error string receives any message from SendCommand; the test does not check it.
    fdl.SendCommand(CMD_HOLD, error);
    ASSERT_TRUE(WaitUntil([&] { return fdl.GetState() == STATE_HELD; }));
    const DLTaskInfo info = Info("/bytes/10");
    fdl.AddTask(&info);
    // While the worker is held, the command from AddTask is dropped and the task stays queued.
    // CMD_RESUME alone must then lead the worker to run it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(fdl.GetTaskCount(), 1);
    fdl.SendCommand(CMD_RESUME, error);
    ASSERT_TRUE(m_sink.WaitForEnds(1));
    EXPECT_EQ(Saved(), LoopbackServer::PatternBytes(10));
    EXPECT_EQ(fdl.GetState(), STATE_WORKING);
}

TEST_F(FDLTest, StopWorkerEndsADownloadThatOutlasts20Seconds) {
    std::atomic<bool> begun = false;
    m_sink.hook = [&](SinkEvent::Kind kind, IDLTask*) {
        if (kind == SinkEvent::kBegin) begun = true;
    };
    // A body far too large and slow to finish during the test, so StopWorker has to end it
    // mid-transfer. There is no end report, the .fdl file stays, and the target never appears.
    const DLTaskInfo info = Info("/slow/100000000/100");
    m_fdl->StartWorker();
    m_fdl->AddTask(&info);
    ASSERT_TRUE(WaitUntil([&] { return begun.load(); }));
    m_fdl->StopWorker();
    EXPECT_FALSE(m_fdl->IsRunning());
    EXPECT_TRUE(m_sink.Events(SinkEvent::kEnd).empty());
    EXPECT_TRUE(fs::exists(m_saveDir + "file.bin.fdl"));
    EXPECT_FALSE(fs::exists(m_saveDir + "file.bin"));
}

TEST_F(FDLTest, StopWorkerEndsAStalledDownloadAndKeepsTheOldFile) {
    std::atomic<std::int64_t> received = 0;
    // Every report stores the task's count, so the wait sees 2048 once the stalling server stops
    // sending.
    m_sink.hook = [&](SinkEvent::Kind, IDLTask* task) { received = task->GetReceived(); };
    DLTaskInfo info = OverOldFile("/stall/4096");
    m_fdl->StartWorker();
    m_fdl->AddTask(&info);
    ASSERT_TRUE(WaitUntil([&] { return received == 2048; }));  // then the server says nothing
    // Stopping a stalled transfer logs nothing and leaves the old target in place.
    m_fdl->StopWorker();
    EXPECT_FALSE(m_fdl->IsRunning());
    EXPECT_TRUE(m_sink.Events(SinkEvent::kEnd).empty());
    EXPECT_EQ(Saved(), "old");
    EXPECT_EQ(LogLines(), Lines{});
}

// Files of a known size and hash

// A file of 5000 pattern bytes as a server that resumes serves it: a Range
// "bytes=N-" gets 206 with the bytes from N on. /setup sends it whole;
// /cut/<n> drops the connection once the body's first n bytes have gone;
// /whole sends it whole with 200 whatever the range; /refusing answers 416 to
// any range; /changed and /long serve other bytes. Counts the body bytes sent.
class FDLExpectedFileTest : public FDLTest {
protected:
    // Handlers are registered before any task runs. They capture this, which is why the destructor
    // stops the server before the members they read go away.
    FDLExpectedFileTest() {
        auto& server = m_server.server();
        server.Get("/setup", [this](const httplib::Request&, httplib::Response& response) {
            Serve(response, kBody, kBody.size());
        });
        server.Get(R"(/cut/(\d+))", [this](const httplib::Request& request,
                                            httplib::Response& response) {
            // The cut point comes from the path, so /cut/2500 sends the first half of the body.
            Serve(response, kBody, std::stoul(request.matches[1].str()));
        });
        server.Get("/changed", [this](const httplib::Request&, httplib::Response& response) {
            std::string changed = kBody;
            // Flipping one bit at offset 2500 keeps the size and changes the hash.
            changed[2500] ^= 1;
            Serve(response, changed, changed.size());
        });
        server.Get("/long", [this](const httplib::Request&, httplib::Response& response) {
            // Four bytes past the expected size. It fails with its own log line about the excess,
            // not a hash mismatch.
            Serve(response, kBody + "more", kBody.size() + 4);
        });
        server.Get("/whole", [this](const httplib::Request&, httplib::Response& response) {
            response.status = 200;
            // The chunked provider sends no length and ignores any Range, so a resumed request
            // still gets all 5000 bytes with status 200. A call at or past the end finishes the
            // stream.
            response.set_chunked_content_provider(
                "application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= kBody.size()) {
                        sink.done();
                        return true;
                    }
                    m_sent += kBody.size() - offset;
                    return sink.write(kBody.data() + offset, kBody.size() - offset);
                });
        });
        // The pattern 64 bytes at a time, <ms> apart, from the range asked for.
        server.Get(R"(/trickle/(\d+))", [this](const httplib::Request& request,
                                               httplib::Response& response) {
            // The pause comes from the path in milliseconds.
            const auto pause = std::chrono::milliseconds(std::stoi(request.matches[1].str()));
            response.set_content_provider(
                kBody.size(), "application/octet-stream",
                [this, pause](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(pause);
                    // At most 64 bytes per call, each after the pause. m_trickled counts what is
                    // handed to the sink, even after the client has gone.
                    const std::size_t block = std::min<std::size_t>(64, length);
                    m_trickled += block;
                    return sink.write(kBody.data() + offset, block);
                });
        });
        server.Get("/refusing", [this](const httplib::Request& request,
                                        httplib::Response& response) {
            // Any Range gets 416 and no body; only a plain request gets the file.
            if (!request.ranges.empty()) {
                response.status = 416;
                return;
            }
            Serve(response, kBody, kBody.size());
        });
    }

    // The handlers read this fixture's members: none may run once they go.
    ~FDLExpectedFileTest() override { m_server.Stop(); }

    // A resumable task for "file.bin" of the pattern's size and hash.
    DLTaskInfo Expected(const std::string& target, bool resume = true) {
        // Built on OverOldFile, so an old file.bin exists and bOverwrite is set. Hash and size are
        // those of the 5000-byte pattern.
        DLTaskInfo info = OverOldFile(target);
        info.szSha256 = HashOf(kBody);
        info.nSize = static_cast<std::int64_t>(kBody.size());
        info.bResume = resume;
        return info;
    }

    // The bytes are written to a file in the temporary folder and hashed with Sha256OfFile; each
    // call overwrites that file.
    std::string HashOf(const std::string& bytes) const {
        WriteFileBytes(m_dir.File("hashed"), bytes);
        std::string hash;
        EXPECT_TRUE(Sha256OfFile(m_dir.File("hashed"), hash));
        return hash;
    }

    // Runs one more task to its end.
    DLState DownloadAgain(const DLTaskInfo& info) {
        // The worker starts only if it is not already running, so several calls in one test share
        // it. m_ended counts the ends seen so far, and each call waits for one more.
        if (!m_fdl->IsRunning()) m_fdl->StartWorker();
        EXPECT_NE(m_fdl->AddTask(&info), nullptr);
        EXPECT_TRUE(m_sink.WaitForEnds(++m_ended));
        // The state of the latest end report, which belongs to this task.
        return m_sink.Events(SinkEvent::kEnd).back().state;
    }

    // Tasks with an expected size and hash keep their partial bytes in file.bin.part.
    std::string Part() const { return ReadFileBytes(m_saveDir + "file.bin.part"); }

    const std::string kBody = LoopbackServer::PatternBytes(5000);
    // Counts body bytes sent by Serve and /whole. Tests zero it just before the request they
    // measure.
    std::atomic<std::size_t> m_sent = 0;
    // Apart from m_sent: a trickle goes on a block after its client has gone.
    std::atomic<std::size_t> m_trickled = 0;

private:
    // `bytes`, of which at most the first `until` go out before the
    // connection drops.
    void Serve(httplib::Response& response, std::string bytes, std::size_t until) {
        // httplib asks for offset to offset + length. Bytes past until are never sent, and
        // returning false drops the connection. For example, until 2500 with a request for 0 to
        // 5000 sends 2500 bytes and returns false. The lambda holds its own copy of bytes.
        response.set_content_provider(
            bytes.size(), "application/octet-stream",
            [this, bytes, until](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                const std::size_t end = std::min(offset + length, until);
                if (offset >= end) return false;
                m_sent += end - offset;
                return sink.write(bytes.data() + offset, end - offset) && end == offset + length;
            });
    }

    // Ends already waited for by DownloadAgain.
    std::size_t m_ended = 0;
};

TEST_F(FDLExpectedFileTest, TheExpectedFileTakesItsNameAndLeavesNothingBehind) {
    // With and without resume, the whole file ends up under its name and no .part, .part.sha256 or
    // .fdl file is left. The second round overwrites the first round's file.
    for (const bool resume : {false, true}) {
        SCOPED_TRACE(resume);
        EXPECT_EQ(DownloadAgain(Expected("/setup", resume)), DLS_DONE);
        EXPECT_EQ(Saved(), kBody);
        EXPECT_EQ(LogLines(), Lines{});
        EXPECT_FALSE(fs::exists(m_saveDir + "file.bin.part"));
        EXPECT_FALSE(fs::exists(m_saveDir + "file.bin.part.sha256"));
        EXPECT_FALSE(fs::exists(m_saveDir + "file.bin.fdl"));
    }
}

// Another file fails the task: the old one stays, the new one goes.
TEST_F(FDLExpectedFileTest, AFileOfAnotherHashOrSizeIsDeleted) {
    // /changed fails the hash check. /long fails by going past 5000 bytes and logs its own line,
    // so its log entry here is null.
    const struct {
        const char* target;
        const char* log;
    } cases[] = {
        {"/changed", "SHA-256不符"},
        {"/long", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The log is started again before each case, so each case sees only its own line.
        InitLog();
        EXPECT_EQ(DownloadAgain(Expected(c.target)), DLS_FAILED);
        EXPECT_EQ(Saved(), "old");
        EXPECT_FALSE(fs::exists(m_saveDir + "file.bin.part"));
        const std::string target = m_saveDir + "file.bin";
        EXPECT_EQ(LogLines(), Lines{c.log != nullptr ? "文件" + target + "校验失败：" + c.log
                                                     : "文件" + target + "超过应有的5000字节"});
    }
    // One short of the size, announced as such.
    DLTaskInfo shorter = Expected("/setup");
    // The body is the true 5000 bytes, but 5001 are expected, so the size check reports 5000
    // against 5001.
    shorter.nSize = 5001;
    InitLog();
    EXPECT_EQ(DownloadAgain(shorter), DLS_FAILED);
    EXPECT_EQ(LogLines(), Lines{"文件" + m_saveDir + "file.bin校验失败：大小为5000字节，应为5001字节"});
}

// A cut transfer keeps what arrived, and the next task of that file asks for
// the rest only.
TEST_F(FDLExpectedFileTest, ACutTransferResumesWhereItStopped) {
    // The first task gets 2500 bytes and fails, and the .part file keeps them. The second task
    // resumes from there, so the server sends only the other 2500, and the begin report already
    // counts 2500 received.
    EXPECT_EQ(DownloadAgain(Expected("/cut/2500")), DLS_FAILED);
    EXPECT_EQ(Saved(), "old");
    EXPECT_EQ(Part(), kBody.substr(0, 2500));
    m_sent = 0;
    EXPECT_EQ(DownloadAgain(Expected("/setup")), DLS_DONE);
    EXPECT_EQ(m_sent, 2500u);
    EXPECT_EQ(Saved(), kBody);
    const Events events = m_sink.Events(SinkEvent::kBegin);
    EXPECT_EQ(events.back().received, 2500);
}

// A server that answers a range with the whole file, or refuses it, still
// gives a whole file, checked.
TEST_F(FDLExpectedFileTest, WithoutTheRangeTheWholeFileComesAgain) {
    // Each round first leaves 2500 bytes. /whole answers 200 with all 5000, while /refusing
    // answers 416, after which the file is fetched whole. Either way 5000 bytes are sent and the
    // result passes its check.
    for (const char* target : {"/whole", "/refusing"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(DownloadAgain(Expected("/cut/2500")), DLS_FAILED);
        m_sent = 0;
        EXPECT_EQ(DownloadAgain(Expected(target)), DLS_DONE);
        EXPECT_EQ(m_sent, kBody.size());
        EXPECT_EQ(Saved(), kBody);
    }
}

// What was kept for another file, or by a task that does not resume, is not
// taken for a beginning.
TEST_F(FDLExpectedFileTest, BytesKeptForAnotherFileAreNotResumed) {
    EXPECT_EQ(DownloadAgain(Expected("/cut/2500")), DLS_FAILED);
    // A .part.sha256 holding another file's hash marks the kept bytes as belonging to that file,
    // so the next task fetches all 5000 bytes.
    WriteFileBytes(m_saveDir + "file.bin.part.sha256", HashOf("another release") + "\n");
    m_sent = 0;
    EXPECT_EQ(DownloadAgain(Expected("/setup")), DLS_DONE);
    EXPECT_EQ(m_sent, kBody.size());
    EXPECT_EQ(Saved(), kBody);

    EXPECT_EQ(DownloadAgain(Expected("/cut/2500")), DLS_FAILED);
    m_sent = 0;
    // Bytes are kept again, but a task with resume off ignores them and fetches the whole body.
    EXPECT_EQ(DownloadAgain(Expected("/setup", false)), DLS_DONE);
    EXPECT_EQ(m_sent, kBody.size());
}

TEST_F(FDLTest, StopWorkerKeepsQueuedTasksForTheNextStart) {
    const DLTaskInfo info = Info("/bytes/10");
    // Queued before the worker starts, the task survives a start and stop. After the restart, the
    // AddTask of again sends the command that runs the first queued task, so file.bin gets 10
    // bytes.
    m_fdl->AddTask(&info);
    m_fdl->StartWorker();
    m_fdl->StopWorker();
    EXPECT_EQ(m_fdl->GetTaskCount(), 1);
    m_fdl->StartWorker();
    const DLTaskInfo again = Info("/bytes/20", "again.bin");
    m_fdl->AddTask(&again);
    ASSERT_TRUE(m_sink.WaitForEnds(1));
    EXPECT_EQ(Saved(), LoopbackServer::PatternBytes(10));
}

TEST_F(FDLTest, AWorkerTerminatedBetweenItsCommandAndTheTaskListLeavesTheTaskQueued) {
    DLTaskInfo first = Info("/bytes/10", "first.bin");
    first.nUserData = 1;
    DLTaskInfo second = Info("/bytes/10", "second.bin");
    second.nUserData = 2;
    m_fdl->StartWorker();
    m_fdl->LockGroup();  // the worker takes its command, then waits here for the list
    ASSERT_NE(m_fdl->AddTask(&first), nullptr);
    // STATE_WORKING shows the worker took the AddTask command and is now blocked on the group
    // lock.
    ASSERT_TRUE(WaitUntil([&] { return m_fdl->GetState() == STATE_WORKING; }));
    m_fdl->Terminate();  // as StopWorker does once it gives up waiting
    // The terminated worker never took the first task, so the restarted worker's command runs it,
    // and the second task stays queued.
    m_fdl->UnlockGroup();
    m_fdl->StartWorker();
    ASSERT_NE(m_fdl->AddTask(&second), nullptr);
    ASSERT_TRUE(m_sink.WaitForEnds(1));
    EXPECT_EQ(m_sink.Events(SinkEvent::kEnd), (Events{{SinkEvent::kEnd, DLS_DONE, 10, 1}}));
    EXPECT_EQ(m_fdl->GetTaskCount(), 1);  // the second waits for a command of its own
}

TEST_F(FDLTest, StopWorkerFromASinkLetsTheTaskEndAndThenTheWorkerQuits) {
    std::atomic<bool> stopReturned = false;
    // StopWorker runs on the worker thread inside the begin report. It must return there, the
    // running task must still finish, and the second task must stay queued.
    m_sink.hook = [&](SinkEvent::Kind kind, IDLTask*) {
        if (kind != SinkEvent::kBegin) return;
        m_fdl->StopWorker();
        stopReturned = true;
    };
    const DLTaskInfo first = Info("/bytes/1300", "first.bin");
    const DLTaskInfo second = Info("/bytes/10", "second.bin");
    m_fdl->StartWorker();
    m_fdl->AddTask(&first);
    m_fdl->AddTask(&second);
    ASSERT_TRUE(m_sink.WaitForEnds(1));
    EXPECT_TRUE(stopReturned);
    EXPECT_EQ(m_sink.Events(SinkEvent::kEnd), (Events{{SinkEvent::kEnd, DLS_DONE, 1300, 0}}));
    EXPECT_EQ(Saved("first.bin"), LoopbackServer::PatternBytes(1300));
    EXPECT_TRUE(WaitUntil([&] { return !m_fdl->IsRunning(); }));
    EXPECT_EQ(m_fdl->GetTaskCount(), 1);  // kept for the next start
}

// Records AddTask refuses

TEST_F(FDLTest, AddTaskRefusesWhatATaskCannotHold) {
    DLTaskInfo emptyUrl = Info("/bytes/10");
    emptyUrl.szURL.clear();
    // 600 characters of path make the URL longer than a task can hold.
    DLTaskInfo longUrl = Info("/" + std::string(600, 'u'));
    DLTaskInfo longDir = Info("/bytes/10");
    longDir.szSaveDir = "/" + std::string(258, 'd') + "/";  // 260 units
    // 64 characters of name are one too many; the next test shows 63 fitting.
    DLTaskInfo longName = Info("/bytes/10", std::string(64, 'n'));
    DLTaskInfo wideName = Info("/bytes/10", "");
    for (int i = 0; i < 32; ++i) wideName.szFileName += "\xF0\x9F\x8C\x8A";  // 64 units
    // A null pointer is refused too, and each of the six refusals logs one line.
    const DLTaskInfo* const refused[] = {nullptr,  &emptyUrl, &longUrl,
                                         &longDir, &longName, &wideName};
    for (const DLTaskInfo* info : refused) EXPECT_EQ(m_fdl->AddTask(info), nullptr);
    EXPECT_EQ(LogLines(), Lines(6, "添加任务失败！"));
    EXPECT_EQ(m_fdl->GetTaskCount(), 0);
}

TEST_F(FDLTest, AddTaskTakesFieldsThatJustFit) {
    // A name of 63 units and a folder of 259 characters, each one below the refused 64 and 260,
    // and a URL padded to 511 characters.
    DLTaskInfo info = Info("/bytes/10", std::string(60, 'n') + "潮汐涨");  // 63 units
    info.szURL += std::string(511 - info.szURL.size(), 'u');
    info.szSaveDir = "/" + std::string(257, 'd') + "/";
    info.nUserData = 9;
    // The worker is not started, so the task stays waiting with nothing received.
    IDLTask* task = m_fdl->AddTask(&info);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetURL(), info.szURL);
    EXPECT_EQ(task->GetSaveDir(), info.szSaveDir);
    EXPECT_EQ(task->GetUserData(), 9);
    EXPECT_EQ(task->GetState(), DLS_WAITING);
    EXPECT_EQ(task->GetReceived(), 0);
    EXPECT_EQ(task->GetReserved(), 0u);
    EXPECT_EQ(m_fdl->GetTaskCount(), 1);
}

// Remote sizes

struct SizeCase {
    const char* target;
    std::int64_t size;
};

class FDLSizeTest : public FDLTest, public ::testing::WithParamInterface<SizeCase> {};

// The result is the announced Content-Length, after any redirect: 0 for an empty body, -1 when no
// length comes. None of these cases logs anything.
TEST_P(FDLSizeTest, IsTheAnnouncedLengthOrMinusOne) {
    EXPECT_EQ(m_fdl->GetRemoteFileSize(m_server.Url(GetParam().target)), GetParam().size);
    EXPECT_EQ(LogLines(), Lines{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FDLSizeTest,
    ::testing::Values(SizeCase{"/bytes/1234", 1234}, SizeCase{"/bytes/50000000", 50000000},
                      SizeCase{"/empty", 0}, SizeCase{"/redirect?to=/bytes/55", 55},
                      // no Content-Length, even with status 200
                      SizeCase{"/no-length/1000", -1}, SizeCase{"/chunks/2/10", -1}));

TEST_F(FDLTest, RemoteSizeTransfersNoBody) {
    std::atomic<std::size_t> bodyBytes = 0;
    // The provider counts what it is asked to send. A size query must read only the length, so the
    // count stays 0.
    m_server.server().Get("/provided", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            5000, "application/octet-stream",
            [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                bodyBytes += length;
                // The pattern is built up to the end of the range, and the range is taken from its
                // tail.
                return sink.write(LoopbackServer::PatternBytes(offset + length).data() + offset,
                                  length);
            });
    });
    EXPECT_EQ(m_fdl->GetRemoteFileSize(m_server.Url("/provided")), 5000);
    EXPECT_EQ(bodyBytes, 0u);
}

// Over the scheme the address names, plain HTTP when it names none; no
// scheme but those two.
TEST_F(FDLTest, RemoteSizeHonoursTheSchemeAndNeedsNoPath) {
    // An address with no scheme is taken as plain HTTP.
    const std::string server = "127.0.0.1:" + std::to_string(m_server.Port());
    // A TLS server whose certificate comes from the authority trusted since the first request.
    const LoopbackServer tls(TrustedTestAuthority().Issue("127.0.0.1"));
    EXPECT_EQ(m_fdl->GetRemoteFileSize(server + "/bytes/20"), 20);
    EXPECT_EQ(m_fdl->GetRemoteFileSize("HTTP://" + server + "/bytes/10"), 10);
    EXPECT_EQ(m_fdl->GetRemoteFileSize(tls.Url("/bytes/30")), 30);
    // https to the plain server and ftp both give -1, and each failure logs two lines.
    EXPECT_EQ(m_fdl->GetRemoteFileSize("https://" + server + "/bytes/10"), -1);
    EXPECT_EQ(m_fdl->GetRemoteFileSize("ftp://" + server + "/bytes/10"), -1);
    EXPECT_THAT(LogLines(),
                ElementsAre(StartsWith("查询https://" + server + "/bytes/10的大小失败："),
                            "捕获异常, 错误码：35",
                            "查询ftp://" + server +
                                "/bytes/10的大小失败：Protocol \"ftp\" not supported or disabled in "
                                "libcurl",
                            "捕获异常, 错误码：1"));
}

TEST_F(FDLTest, RemoteSizeFailuresAreLogged) {
    EXPECT_EQ(m_fdl->GetRemoteFileSize(m_server.Url("/status/404")), -1);
    EXPECT_EQ(m_fdl->GetRemoteFileSize("http://127.0.0.1:1/x"), -1);
    // An empty address fails with its own log line.
    EXPECT_EQ(m_fdl->GetRemoteFileSize(""), -1);
    EXPECT_EQ(LogLines(), (Lines{"QueryInfoStatusCode状态非HTTP_STATUS_OK, dwRet == 404, 错误码：0",
                                 "捕获异常, 错误码：7", "pConnection, 错误码：0"}));
}

// The process-wide manager

TEST(FDLInstance, IsOneUntilReleased) {
    // GetInstance hands out one shared object until Release; after that it makes a new one.
    FDL* instance = FDL::GetInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(FDL::GetInstance(), instance);
    EXPECT_TRUE(instance->Init(1, 2, 3, 4));
    DLTaskInfo info;
    info.szURL = "http://127.0.0.1:1/file";
    info.szSaveDir = "/nonexistent/";
    // A task queued on the released instance must not carry over to the next one.
    instance->AddTask(&info);
    instance->Release();
    FDL* next = FDL::GetInstance();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetTaskCount(), 0);  // a new manager, not the released one
    next->Release();
}

// A body that trickles, slower than 1 KiB a second over a whole receive
// time-out, has stalled: it fails the task, which says so, and what came stays.
TEST_F(FDLExpectedFileTest, ATricklingBodyStallsAndKeepsWhatCame) {
    // With a 2 s time-out, 64 bytes every 200 ms comes to 320 bytes a second, below 1 KiB a
    // second, so the task counts as stalled.
    const ScopedReceiveTimeout timeout(std::chrono::seconds(2));
    bool stalled = false;
    m_sink.hook = [&](SinkEvent::Kind kind, IDLTask* task) {
        // HasStalled is read in the end report, while the task still exists.
        if (kind == SinkEvent::kEnd) stalled = task->HasStalled();
    };
    EXPECT_EQ(DownloadAgain(Expected("/trickle/200")), DLS_FAILED);
    EXPECT_TRUE(stalled);
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_TRUE(LogLines()[0].starts_with("下载" + m_saveDir + "file.bin过慢：2秒内只收到"))
        << LogLines()[0];
    EXPECT_FALSE(Part().empty());
    // What was kept must be a true prefix of the body.
    EXPECT_EQ(Part(), kBody.substr(0, Part().size()));
    EXPECT_EQ(Saved(), "old");
}

// What comes reaches the disk within about a second, while the body goes on.
TEST_F(FDLExpectedFileTest, ASlowBodyReachesTheDiskAsItComes) {
    // 64 bytes every 100 ms. The .part file must fill while the task still runs, so received bytes
    // reach the disk before the end.
    m_fdl->StartWorker();
    const DLTaskInfo info = Expected("/trickle/100");
    ASSERT_NE(m_fdl->AddTask(&info), nullptr);
    EXPECT_TRUE(
        WaitUntil([&] { return fs::exists(m_saveDir + "file.bin.part") && !Part().empty(); }));
    EXPECT_TRUE(m_sink.Events(SinkEvent::kEnd).empty());
    // Cancelling ends the task so the test can finish without waiting for the whole body.
    m_fdl->CancelTasks();
    EXPECT_TRUE(m_sink.WaitForEnds(1));
}

// A cancelled task ends as failed within a second or so, keeping what came;
// the next task of that file asks only for the rest.
TEST_F(FDLExpectedFileTest, ACancelledTaskKeepsWhatCameForTheNextOne) {
    m_fdl->StartWorker();
    const DLTaskInfo info = Expected("/trickle/50");
    ASSERT_NE(m_fdl->AddTask(&info), nullptr);
    // Waits until at least 10 blocks of 64 bytes have gone out before cancelling.
    ASSERT_TRUE(WaitUntil([&] { return m_trickled >= 640; }));
    m_fdl->CancelTasks();
    ASSERT_TRUE(m_sink.WaitForEnds(1));
    EXPECT_EQ(m_sink.Events(SinkEvent::kEnd).back().state, DLS_FAILED);
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_TRUE(LogLines()[0].starts_with("已取消下载" + m_saveDir + "file.bin")) << LogLines()[0];
    const std::size_t kept = Part().size();
    // At least those 640 bytes are kept, as a prefix of the body.
    EXPECT_GE(kept, 640u);
    EXPECT_EQ(Part(), kBody.substr(0, kept));
    // After a stop and a restart, /setup resumes from what was kept, so the server sends only the
    // rest.
    m_fdl->StopWorker();

    m_fdl->StartWorker();
    const DLTaskInfo rest = Expected("/setup");
    ASSERT_NE(m_fdl->AddTask(&rest), nullptr);
    ASSERT_TRUE(m_sink.WaitForEnds(2));
    EXPECT_EQ(m_sink.Events(SinkEvent::kEnd).back().state, DLS_DONE);
    EXPECT_EQ(m_sent, kBody.size() - kept);
    EXPECT_EQ(Saved(), kBody);
}

}  // namespace

namespace {

// Over HTTPS

class FDLHttpsTest : public FDLTest {
protected:
    // A resumable task for "file.bin", `size` pattern bytes, from `url`.
    DLTaskInfo Expected(const std::string& url, std::size_t size) {
        // Info fills in the save folder and the sink; the URL is then replaced with the one given.
        DLTaskInfo info = Info("/");
        info.szURL = url;
        WriteFileBytes(m_dir.File("hashed"), LoopbackServer::PatternBytes(size));
        // The hash goes straight into the task's expected hash.
        EXPECT_TRUE(Sha256OfFile(m_dir.File("hashed"), info.szSha256));
        info.nSize = static_cast<std::int64_t>(size);
        info.bResume = true;
        return info;
    }

    // A TLS server alongside the fixture's plain one.
    LoopbackServer m_tls{TrustedTestAuthority().Issue("127.0.0.1")};
};

// A cut transfer, and the rest asked for with a range, both over TLS.
TEST_F(FDLHttpsTest, ADownloadResumesOverTls) {
    std::string range;
    m_tls.server().Get("/setup", [&](const httplib::Request& request, httplib::Response& response) {
        // Records the Range header of the resumed request.
        range = request.get_header_value("Range");
        response.set_content(LoopbackServer::PatternBytes(5000), "application/octet-stream");
    });
    // Over TLS, the drop at 5000 cuts the body after 2500 bytes, which stay in the .part file.
    Download(Expected(m_tls.Url("/drop-mid-body/5000"), 5000));
    EXPECT_EQ(ReadFileBytes(m_saveDir + "file.bin.part"), LoopbackServer::PatternBytes(2500));
    const DLTaskInfo rest = Expected(m_tls.Url("/setup"), 5000);
    ASSERT_NE(m_fdl->AddTask(&rest), nullptr);
    ASSERT_TRUE(m_sink.WaitForEnds(2));
    // The resumed request asks for bytes from 2500 on.
    EXPECT_EQ(range, "bytes=2500-");
    EXPECT_EQ(m_sink.Events(SinkEvent::kEnd).back().state, DLS_DONE);
    EXPECT_EQ(Saved(), LoopbackServer::PatternBytes(5000));
    EXPECT_EQ(LogLines(), Lines{"Catch异常 错误码为：18"});
}

// The worker's connection resumes the TLS session a request of another thread
// began: no whole handshake.
TEST_F(FDLHttpsTest, TheWorkerResumesTheTlsSessionOfAnotherThread) {
    // The size query runs on the test thread with a full handshake. The worker's download then
    // resumes that session, so exactly one resumption is counted.
    EXPECT_EQ(m_fdl->GetRemoteFileSize(m_tls.Url("/bytes/10")), 10);
    EXPECT_EQ(m_tls.ResumedSessions(), 0);
    DLTaskInfo info = Info("/");
    info.szURL = m_tls.Url("/bytes/10");
    Download(info);
    EXPECT_EQ(Saved(), LoopbackServer::PatternBytes(10));
    EXPECT_EQ(m_tls.ResumedSessions(), 1);
}

// Each case serves with the flaw it names. The download fails before begin, leaves the save folder
// empty, and logs the case's reason and error code.
class FDLRefusalTest : public FDLTest, public ::testing::WithParamInterface<FlawCase> {};

TEST_P(FDLRefusalTest, FailsWithTheReasonAndWritesNothing) {
    const FlawedServer server(GetParam().flaw);
    DLTaskInfo info = Info("/");
    info.szURL = server.Url("/bytes/10");
    Download(info);
    EXPECT_EQ(m_sink.Events(), (Events{{SinkEvent::kEnd, DLS_FAILED, 0, 0}}));
    EXPECT_TRUE(fs::is_empty(m_saveDir));
    EXPECT_EQ(LogLines(), (Lines{"下载" + m_saveDir + "file.bin失败：" + GetParam().reason,
                                 "Catch异常 错误码为：" + std::to_string(GetParam().code)}));
}

// Test names come from each case's name field.
INSTANTIATE_TEST_SUITE_P(Flaws, FDLRefusalTest, ::testing::ValuesIn(kFlawCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
