#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "download/DownloadTypes.h"
#include "download/FSingleton.h"
#include "download/FTask.h"
#include "download/PartialFile.h"
#include "download/Thread.h"

// The download manager: fetches files over HTTP, one task at a time in the
// order they were added, on its worker thread. Each file is received into its
// target path followed by ".fdl" (a resumable task's: ".part", see
// PartialFile) and takes its name only once complete.
// Failures go to the log file.
//
// The task list is guarded by the group lock of the thread group "FDL", which
// exists while the worker runs; before and after, the list is one thread's.
class FDL : public IDLMgr, public CThread, public FSingleton<FDL> {
public:
    FDL();
    ~FDL() override;

    // IDLMgr
    bool Init(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return true; }
    // Refuses, with a log line, a missing record, an empty URL and a task
    // whose URL, directory or file name is longer than the task holds.
    // Throws CThreadException when the worker cannot be told; the task stays queued.
    IDLTask* AddTask(const DLTaskInfo* info) override;
    int GetTaskCount() override;
    // On the caller's thread.
    std::int64_t GetRemoteFileSize(const std::string& url) override;
    // Throws CThreadException.
    void StartWorker() override;
    // Ends the task under way, as failed, within a second (what it received
    // stays for a resumable task), and drops the queued ones, until the
    // worker starts again.
    void CancelTasks();
    // Drops pending commands (their tasks stay queued), asks the worker to
    // quit and waits up to 20 s, then ends it by force; a download still
    // running then ends without OnTaskEnd and leaves its temporary file.
    // From a sink it only asks: the worker quits after the task under way,
    // which ends as usual.
    void StopWorker() override;
    void Release() override;

protected:
    std::uint32_t Execute() override;

private:
    class Transfer;

    void ProcessOneTask();
    void DownloadTask(FTask& task);
    // One request for the task's body, from byte `resumeFrom` of its partial
    // file (a resumable task) or whole. Sets `rangeRefused` when the server
    // had none of that range.
    std::optional<DLState> Fetch(FTask& task, const std::string& target, PartialFile* partial,
                                 std::int64_t resumeFrom, bool& rangeRefused);
    void EndTask(FTask& task, DLState state);
    // Calls `event` on the task's sink; false, without calling, once the run was terminated.
    bool Notify(void (IDLTaskSink::*event)(IDLTask*), FTask& task);

    std::deque<std::unique_ptr<FTask>> m_tasks;
    // Held around every sink call, so that StopWorker can wait for one to finish.
    std::mutex m_sinkLock;
    std::atomic<bool> m_cancelled = false;
};
