#include "download/FDL.h"

#include <fmt/printf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>

#include "download/BufferedFile.h"
#include "download/HttpRequest.h"
#include "download/PartialFile.h"
#include "util/Curl.h"
#include "util/Log.h"
#include "util/Paths.h"
#include "util/Sha256.h"
#include "util/Text.h"

namespace {

// Capacities of a task's fields, in UTF-16 units, terminator excluded.
constexpr std::size_t kUrlUnits = 511;
constexpr std::size_t kSaveDirUnits = 259;
constexpr std::size_t kFileNameUnits = 63;

constexpr std::size_t kBlockSize = 512;

// A body slower than this many bytes a second over a whole receive time-out
// has stalled: the player would wait for it for ever.
constexpr std::int64_t kStallRate = 1024;
std::chrono::seconds StallWindow() { return ReceiveTimeout(); }

bool IsSuccessStatus(long status) { return status >= 200 && status <= 300; }

void LogBadStatus(long status) {
    WriteLog("QueryInfoStatusCode状态非HTTP_STATUS_OK, dwRet == %d, 错误码：%d",
             static_cast<int>(status), 0);
}

// The task `info` describes, or none when a field does not fit.
std::unique_ptr<FTask> MakeTask(const DLTaskInfo& info) {
    auto task = std::make_unique<FTask>();
    task->m_szURL = info.szURL;
    task->m_szSaveDir = info.szSaveDir.empty() ? GetModuleDir() : info.szSaveDir;
    task->m_szFileName =
        info.szFileName.empty() ? FileNameFromPath(task->m_szURL) : info.szFileName;
    task->m_bOverwrite = info.bOverwrite;
    task->m_nUserData = info.nUserData;
    task->m_pSink = info.pSink;
    task->m_szSha256 = info.szSha256;
    task->m_nSize = info.nSize;
    task->m_bResume = info.bResume && !info.szSha256.empty();
    // Cutting a name short would store the file under another name: refuse instead.
    if (Utf16Length(task->m_szURL) > kUrlUnits || Utf16Length(task->m_szSaveDir) > kSaveDirUnits ||
        Utf16Length(task->m_szFileName) > kFileNameUnits) {
        return nullptr;
    }
    return task;
}

// Holds the group lock that guards the task list.
class TaskListLock {
public:
    explicit TaskListLock(CThread& thread) : m_thread(thread) { m_thread.LockGroup(); }
    ~TaskListLock() { m_thread.UnlockGroup(); }
    TaskListLock(const TaskListLock&) = delete;
    TaskListLock& operator=(const TaskListLock&) = delete;

private:
    CThread& m_thread;
};

// Reads the announced length of a response without its body.
class SizeQuery : public HttpRequest::Handler {
public:
    bool OnResponse(long status, curl_off_t contentLength) override {
        answered = true;
        if (IsSuccessStatus(status)) {
            size = contentLength;
        } else {
            LogBadStatus(status);
        }
        return false;
    }
    bool OnBody(const char*, std::size_t) override { return false; }

    bool answered = false;
    std::int64_t size = -1;
};

}  // namespace

// Receives one task's body into its temporary file and moves it into place.
// A resumable task's temporary file is its partial file, which may hold the
// body's beginning already: the request then asks for the rest.
class FDL::Transfer : public HttpRequest::Handler {
public:
    Transfer(FDL& manager, FTask& task, std::string target, PartialFile* partial,
             std::int64_t resumeFrom)
        : m_manager(manager),
          m_task(task),
          m_target(std::move(target)),
          m_tempPath(partial != nullptr ? partial->Path() : m_target + ".fdl"),
          m_partial(partial),
          m_resumeFrom(resumeFrom) {}

    // The task's end state, or none when the run was terminated meanwhile.
    std::optional<DLState> Run(HttpRequest& request) {
        const CURLcode code = request.Perform(*this);
        if (m_stop == Stop::Terminated || m_manager.IsTerminated()) return std::nullopt;
        if (m_stop == Stop::Failed || m_stop == Stop::RangeRefused) return DLS_FAILED;
        // A body that fell silent is as stalled as one that came too slowly.
        if (code == CURLE_OPERATION_TIMEDOUT && m_task.m_nState == DLS_RUNNING) {
            m_task.m_bStalled = true;
        }
        const std::string refusal = request.Refusal(code);
        if (!refusal.empty()) WriteLog("下载%s失败：%s", m_target, refusal);
        if (code != CURLE_OK) return FailWithCode(m_stop == Stop::WriteError ? m_writeError : code);
        if (!m_file.Close()) return FailWithCode(errno);
        if (!IsExpectedFile()) return DLS_FAILED;
        // The old file goes only now that the new one is complete.
        if (PathExists(m_target) && unlink(m_target.c_str()) != 0) {
            WriteLog("删除源文件%s失败！", m_target);
            return DLS_FAILED;
        }
        if (!MoveFileNoReplace(m_tempPath, m_target)) return FailWithCode(errno);
        if (m_partial != nullptr) m_partial->Finished();
        return DLS_DONE;
    }

    // The server refused the range asked for: what is kept fits no longer.
    bool RangeRefused() const { return m_stop == Stop::RangeRefused; }

    bool OnResponse(long status, curl_off_t contentLength) override {
        if (m_resumeFrom > 0 && status == 416) return Halt(Stop::RangeRefused);
        if (!IsSuccessStatus(status)) {
            LogBadStatus(status);
            return Halt(Stop::Failed);
        }
        // A server that ignores the range sends the whole body again.
        const bool resumed = m_resumeFrom > 0 && status == 206;
        m_task.m_nReceived = resumed ? m_resumeFrom : 0;
        if (!m_task.m_szSha256.empty()) {
            m_task.m_nKnownSize = m_task.m_nSize;
        } else if (contentLength >= 0) {
            m_task.m_nKnownSize = m_task.m_nReceived + contentLength;
        }
        m_pace = {std::chrono::steady_clock::now(), m_task.m_nReceived};
        m_task.m_nState = DLS_RUNNING;
        if (!m_manager.Notify(&IDLTaskSink::OnTaskBegin, m_task)) return Halt(Stop::Terminated);
        if (resumed) {
            if (m_file.Append(m_tempPath)) return true;
            return CannotOpenTemporaryFile();
        }
        if (m_partial == nullptr && PathExists(m_tempPath) && unlink(m_tempPath.c_str()) != 0) {
            WriteLog("删除临时下载文件%s失败！", m_tempPath);
            return Halt(Stop::Failed);
        }
        return m_file.Create(m_tempPath) || CannotOpenTemporaryFile();
    }

    bool OnBody(const char* data, std::size_t size) override {
        for (std::size_t offset = 0; offset < size; offset += kBlockSize) {
            const std::size_t block = std::min(kBlockSize, size - offset);
            m_task.m_nReceived += static_cast<std::int64_t>(block);
            if (!m_task.m_szSha256.empty() && m_task.m_nReceived > m_task.m_nSize) {
                WriteLog("文件%s超过应有的%d字节", m_target, m_task.m_nSize);
                Discard();
                return Halt(Stop::Failed);
            }
            if (!m_manager.Notify(&IDLTaskSink::OnTaskProgress, m_task)) {
                return Halt(Stop::Terminated);
            }
            if (!m_file.Write(data + offset, block)) {
                m_writeError = errno;
                return Halt(Stop::WriteError);
            }
        }
        return true;
    }

    bool KeepGoing() override {
        if (m_manager.IsTerminated()) return false;
        if (m_manager.m_cancelled) {
            WriteLog("已取消下载%s，已收到%d字节", m_target, m_task.m_nReceived.load());
            return Halt(Stop::Failed);
        }
        if (HasStalled()) {
            m_task.m_bStalled = true;
            WriteLog("下载%s过慢：%d秒内只收到%d字节，已停止", m_target, StallWindow().count(),
                     m_task.m_nReceived - m_pace.received);
            return Halt(Stop::Failed);
        }
        if (m_file.FlushIfDue()) return true;
        m_writeError = errno;
        return Halt(Stop::WriteError);
    }

private:
    // Why a handler stopped the transfer.
    enum class Stop { None, Failed, Terminated, WriteError, RangeRefused };

    // Where the body's pace is measured from: a moment and the bytes received by then.
    struct Pace {
        std::chrono::steady_clock::time_point since;
        std::int64_t received = 0;
    };

    // Whether the body has trickled, slower than kStallRate, over the last
    // window. The window restarts whenever it has brought enough, so that a
    // body that slows down is caught a window after it slowed. A body that
    // brought nothing at all is the receive time-out's.
    bool HasStalled() {
        if (m_task.m_nState != DLS_RUNNING) return false;
        const auto now = std::chrono::steady_clock::now();
        const std::int64_t came = m_task.m_nReceived - m_pace.received;
        if (came >= kStallRate * StallWindow().count()) {
            m_pace = {now, m_task.m_nReceived};
            return false;
        }
        return came > 0 && now - m_pace.since >= StallWindow();
    }

    bool CannotOpenTemporaryFile() {
        WriteLog("打开临时下载文件%s失败！错误码：%d", m_tempPath, errno);
        WriteLog("文件另存目录为：%s", m_task.m_szSaveDir);
        WriteLog("URL为：%s", m_task.m_szURL);
        WriteLog("从URL提取到的文件名为：%s", FileNameFromPath(m_task.m_szURL));
        return Halt(Stop::Failed);
    }

    // Whether the complete temporary file is the one the task expects, when
    // it expects one; a file that is not is deleted.
    bool IsExpectedFile() {
        if (m_task.m_szSha256.empty()) return true;
        struct stat info {};
        std::string hash;
        std::string reason;
        // The size first: a file of another size is not read through.
        if (stat(m_tempPath.c_str(), &info) != 0) {
            reason = fmt::sprintf("无法读取，错误码：%d", errno);
        } else if (info.st_size != m_task.m_nSize) {
            reason = fmt::sprintf("大小为%d字节，应为%d字节", info.st_size, m_task.m_nSize);
        } else if (!Sha256OfFile(m_tempPath, hash)) {
            reason = fmt::sprintf("无法读取，错误码：%d", errno);
        } else if (hash != m_task.m_szSha256) {
            reason = "SHA-256不符";
        } else {
            return true;
        }
        WriteLog("文件%s校验失败：%s", m_target, reason);
        Discard();
        return false;
    }

    void Discard() {
        m_file.Close();
        if (m_partial != nullptr) {
            m_partial->Discard();
        } else {
            unlink(m_tempPath.c_str());
        }
    }

    bool Halt(Stop reason) {
        m_stop = reason;
        return false;
    }

    static DLState FailWithCode(int code) {
        WriteLog("Catch异常 错误码为：%d", code);
        return DLS_FAILED;
    }

    FDL& m_manager;
    FTask& m_task;
    const std::string m_target;
    const std::string m_tempPath;
    PartialFile* m_partial;
    const std::int64_t m_resumeFrom;
    BufferedFile m_file;
    Stop m_stop = Stop::None;
    int m_writeError = 0;
    Pace m_pace;
};

FDL::FDL() {
    m_bUseCommands = true;
    m_bSynchronicity = true;
    m_strName = "FDL";
    InitCurl();
}

FDL::~FDL() {
    StopWorker();
    WaitForBodies();
}

IDLTask* FDL::AddTask(const DLTaskInfo* info) {
    std::unique_ptr<FTask> task;
    if (info != nullptr && !info->szURL.empty()) task = MakeTask(*info);
    if (!task) {
        WriteLog("添加任务失败！");
        return nullptr;
    }
    FTask* added = task.get();
    TaskListLock lock(*this);
    m_tasks.push_back(std::move(task));
    QueueWork();
    return added;
}

int FDL::GetTaskCount() {
    TaskListLock lock(*this);
    return static_cast<int>(m_tasks.size());
}

std::int64_t FDL::GetRemoteFileSize(const std::string& url) {
    HttpRequest request(url, HttpRequest::Verb::Head);
    if (!request.HasServer()) {
        WriteLog("pConnection, 错误码：%d", 0);
        return -1;
    }
    if (!request.HasHandle()) {
        WriteLog("pSrcFile为空, 错误码：%d", 0);
        return -1;
    }
    SizeQuery query;
    const CURLcode code = request.Perform(query);
    const std::string refusal = request.Refusal(code);
    if (!refusal.empty()) WriteLog("查询%s的大小失败：%s", url, refusal);
    if (!query.answered) {
        WriteLog("捕获异常, 错误码：%d", static_cast<int>(code));
        return -1;
    }
    return query.size;
}

void FDL::StartWorker() {
    m_cancelled = false;
    Start();
}

void FDL::CancelTasks() {
    m_cancelled = true;
    TaskListLock lock(*this);
    m_tasks.clear();
}

void FDL::StopWorker() {
    ClearCommands();
    std::uint32_t exitCode = 0;
    // From a sink, Stop only asks: the worker quits once the sink and its task are done.
    if (Stop(exitCode) || IsBodyThread()) return;
    Terminate();
    // A sink call under way finishes before this returns; later ones see the run ended.
    std::lock_guard wait(m_sinkLock);
}

void FDL::Release() {
    ForgetInstance(this);
    delete this;
}

std::uint32_t FDL::Execute() {
    for (;;) {
        switch (WaitCommand()) {
            case CMD_PROCESS:
                if (GetState() != STATE_HELD) {
                    SetState(STATE_WORKING);
                    ProcessOneTask();
                }
                break;
            case CMD_HOLD:
                SetState(STATE_HELD);
                break;
            case CMD_RESUME:
                if (GetState() == STATE_HELD) {
                    SetState(STATE_RESUMED);
                    RequeueWork();
                }
                break;
            case CMD_QUIT:
                return 0;
            default:  // CMD_TICK, CMD_STARTED: nothing to do
                break;
        }
    }
}

void FDL::ProcessOneTask() {
    std::unique_ptr<FTask> task;
    {
        TaskListLock lock(*this);
        // A worker stopped since it took its command leaves the task to the next start.
        RunUnlessTerminated([this, &task] {
            if (m_tasks.empty()) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        });
    }
    if (task) DownloadTask(*task);
}

void FDL::DownloadTask(FTask& task) {
    if (!EnsureDirectory(task.m_szSaveDir)) {
        WriteLog("创建目录%s失败！", task.m_szSaveDir);
        EndTask(task, DLS_FAILED);
        return;
    }
    std::string target = task.m_szSaveDir + task.m_szFileName;
    if (!task.m_bOverwrite && PathExists(target)) {
        EndTask(task, DLS_DONE);
        return;
    }
    std::optional<PartialFile> partial;
    if (task.m_bResume) partial.emplace(target, task.m_szSha256);
    std::optional<DLState> end;
    try {
        const std::int64_t resumeFrom = partial ? partial->Resume(task.m_nSize) : 0;
        bool rangeRefused = false;
        end = Fetch(task, target, partial ? &*partial : nullptr, resumeFrom, rangeRefused);
        // What was kept fits no longer: the whole body, once.
        if (rangeRefused) {
            partial->Discard();
            end = Fetch(task, target, &*partial, 0, rangeRefused);
        }
    } catch (const std::exception&) {
        WriteLog("Catch异常 错误码为：%d", errno);
        end = DLS_FAILED;
    }
    if (end) EndTask(task, *end);
}

std::optional<DLState> FDL::Fetch(FTask& task, const std::string& target, PartialFile* partial,
                                  std::int64_t resumeFrom, bool& rangeRefused) {
    HttpRequest request(task.m_szURL);
    if (!request.HasServer()) {
        WriteLog("pConnection为空, 错误码：%d", 0);
        return DLS_FAILED;
    }
    if (!request.HasHandle()) {
        WriteLog("pSrcFile为空, 错误码：%d", 0);
        return DLS_FAILED;
    }
    if (resumeFrom > 0) request.RequestFrom(resumeFrom);
    Transfer transfer(*this, task, target, partial, resumeFrom);
    const std::optional<DLState> end = transfer.Run(request);
    rangeRefused = transfer.RangeRefused();
    return end;
}

void FDL::EndTask(FTask& task, DLState state) {
    task.m_nState = state;
    Notify(&IDLTaskSink::OnTaskEnd, task);
}

bool FDL::Notify(void (IDLTaskSink::*event)(IDLTask*), FTask& task) {
    std::lock_guard lock(m_sinkLock);
    if (IsTerminated()) return false;
    if (task.m_pSink != nullptr) (task.m_pSink->*event)(&task);
    return true;
}
