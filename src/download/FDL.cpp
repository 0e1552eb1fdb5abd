#include "download/FDL.h"

#include <fmt/printf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include "download/BufferedFile.h"
#include "download/HttpRequest.h"
#include "download/Signature.h"
#include "util/Curl.h"
#include "util/Log.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace {

// Capacities of a task's fields, in UTF-16 units, terminator excluded.
constexpr std::size_t kUrlUnits = 511;
constexpr std::size_t kSaveDirUnits = 259;
constexpr std::size_t kFileNameUnits = 63;

constexpr std::size_t kBlockSize = 512;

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
    task->m_szSignerKey = info.szSignerKey;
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

// A signature is a few dozen bytes; a body past this is no signature.
constexpr std::size_t kMaxSignatureBody = 1024;

// Receives a file's detached signature.
class SignatureFetch : public HttpRequest::Handler {
public:
    // `keepGoing` answers false once the transfer should stop.
    explicit SignatureFetch(std::function<bool()> keepGoing) : m_keepGoing(std::move(keepGoing)) {}

    bool OnResponse(long status, curl_off_t) override {
        m_status = status;
        return IsSuccessStatus(status);
    }
    bool OnBody(const char* data, std::size_t size) override {
        m_tooLong = m_body.size() + size > kMaxSignatureBody;
        if (!m_tooLong) m_body.append(data, size);
        return !m_tooLong;
    }
    bool KeepGoing() override { return m_keepGoing(); }

    // The signature once the whole response arrived; else none, and why.
    std::optional<std::string> Signature(CURLcode code, std::string& reason) const {
        if (m_status != 0 && !IsSuccessStatus(m_status)) {
            reason = fmt::sprintf("签名文件不可用（HTTP %d）", m_status);
        } else if (m_tooLong) {
            reason = fmt::sprintf("签名文件超过%d字节", kMaxSignatureBody);
        } else if (code != CURLE_OK) {
            reason = fmt::sprintf("签名文件下载失败（错误码：%d）", static_cast<int>(code));
        } else {
            return m_body;
        }
        return std::nullopt;
    }

private:
    std::function<bool()> m_keepGoing;
    long m_status = 0;
    std::string m_body;
    bool m_tooLong = false;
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
class FDL::Transfer : public HttpRequest::Handler {
public:
    Transfer(FDL& manager, FTask& task, std::string target)
        : m_manager(manager),
          m_task(task),
          m_target(std::move(target)),
          m_tempPath(m_target + ".fdl") {}

    // The task's end state, or none when the run was terminated meanwhile.
    std::optional<DLState> Run(HttpRequest& request) {
        const CURLcode code = request.Perform(*this);
        if (m_stop == Stop::Terminated || m_manager.IsTerminated()) return std::nullopt;
        if (m_stop == Stop::Failed) return DLS_FAILED;
        if (code != CURLE_OK) return FailWithCode(m_stop == Stop::WriteError ? m_writeError : code);
        if (!m_file.Close()) return FailWithCode(errno);
        if (!m_task.m_szSignerKey.empty()) {
            const std::optional<bool> signedByKey = CheckSignature();
            if (!signedByKey) return std::nullopt;
            if (!*signedByKey) return DLS_FAILED;
        }
        // The old file goes only now that the new one is complete.
        if (PathExists(m_target) && unlink(m_target.c_str()) != 0) {
            WriteLog("删除源文件%s失败！", m_target);
            return DLS_FAILED;
        }
        if (!MoveFileNoReplace(m_tempPath, m_target)) return FailWithCode(errno);
        return DLS_DONE;
    }

    bool OnResponse(long status, curl_off_t) override {
        if (!IsSuccessStatus(status)) {
            LogBadStatus(status);
            return Halt(Stop::Failed);
        }
        m_task.m_nState = DLS_RUNNING;
        if (!m_manager.Notify(&IDLTaskSink::OnTaskBegin, m_task)) return Halt(Stop::Terminated);
        m_task.m_nReceived = 0;
        if (PathExists(m_tempPath) && unlink(m_tempPath.c_str()) != 0) {
            WriteLog("删除临时下载文件%s失败！", m_tempPath);
            return Halt(Stop::Failed);
        }
        if (!m_file.Create(m_tempPath)) {
            WriteLog("打开临时下载文件%s失败！错误码：%d", m_tempPath, errno);
            WriteLog("文件另存目录为：%s", m_task.m_szSaveDir);
            WriteLog("URL为：%s", m_task.m_szURL);
            WriteLog("从URL提取到的文件名为：%s", FileNameFromPath(m_task.m_szURL));
            return Halt(Stop::Failed);
        }
        return true;
    }

    bool OnBody(const char* data, std::size_t size) override {
        for (std::size_t offset = 0; offset < size; offset += kBlockSize) {
            const std::size_t block = std::min(kBlockSize, size - offset);
            m_task.m_nReceived += static_cast<std::int64_t>(block);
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

    bool KeepGoing() override { return !m_manager.IsTerminated(); }

private:
    // Why a handler stopped the transfer.
    enum class Stop { None, Failed, Terminated, WriteError };

    // Whether the complete temporary file carries the task's signature; a
    // file that does not is deleted. None when the run was terminated meanwhile.
    std::optional<bool> CheckSignature() {
        HttpRequest request(SignatureUrl(m_task.m_szURL));
        SignatureFetch fetch([this] { return !m_manager.IsTerminated(); });
        const CURLcode code = request.HasHandle() ? request.Perform(fetch) : CURLE_FAILED_INIT;
        if (m_manager.IsTerminated()) return std::nullopt;
        std::string reason;
        const std::optional<std::string> signature = fetch.Signature(code, reason);
        if (signature && VerifyFileSignature(m_task.m_szSignerKey, m_tempPath, *signature, reason)) {
            return true;
        }
        WriteLog("升级包签名校验失败：%s", reason);
        unlink(m_tempPath.c_str());
        return false;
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
    BufferedFile m_file;
    Stop m_stop = Stop::None;
    int m_writeError = 0;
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
    if (!query.answered) {
        WriteLog("捕获异常, 错误码：%d", static_cast<int>(code));
        return -1;
    }
    return query.size;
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
    HttpRequest request(task.m_szURL);
    if (!request.HasServer()) {
        WriteLog("pConnection为空, 错误码：%d", 0);
        EndTask(task, DLS_FAILED);
        return;
    }
    if (!request.HasHandle()) {
        WriteLog("pSrcFile为空, 错误码：%d", 0);
        EndTask(task, DLS_FAILED);
        return;
    }
    std::optional<DLState> end;
    try {
        end = Transfer(*this, task, std::move(target)).Run(request);
    } catch (const std::exception&) {
        WriteLog("Catch异常 错误码为：%d", errno);
        end = DLS_FAILED;
    }
    if (end) EndTask(task, *end);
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
