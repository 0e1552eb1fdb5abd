#pragma once

#include <cstdint>
#include <string>

// States of a download task.
enum DLState : std::uint32_t {
    DLS_WAITING = 0,  // queued, not started
    DLS_RUNNING = 1,  // the server accepted the request; the body is being received
    DLS_DONE = 2,     // the target file is complete
    DLS_FAILED = 3,   // the reason is in the log
};

// One download as the download manager's client sees it.
class IDLTask {
public:
    virtual ~IDLTask() = default;

    virtual const std::string& GetURL() const = 0;
    virtual DLState GetState() const = 0;
    virtual std::uint32_t GetReserved() const = 0;
    // Bytes of the body received so far.
    virtual std::int64_t GetReceived() const = 0;
    virtual const std::string& GetSaveDir() const = 0;
    virtual int GetUserData() const = 0;
    // The whole body's size: the one the task was given, else the one the
    // server announced; -1 while neither is known.
    virtual std::int64_t GetSize() const = 0;
    // Whether the task failed because its body came too slowly (see FDL).
    virtual bool HasStalled() const = 0;
};

// Told of a task's progress, on the download manager's worker thread. The
// task is valid during the call only: it is deleted right after OnTaskEnd.
class IDLTaskSink {
public:
    // The server accepted the request (status 200 to 300); the state is already DLS_RUNNING.
    virtual void OnTaskBegin(IDLTask* task) = 0;
    // A block of the body was received and counted, and is about to be written.
    virtual void OnTaskProgress(IDLTask* task) = 0;
    // Once per task, at its end; the state is already DLS_DONE or DLS_FAILED.
    virtual void OnTaskEnd(IDLTask* task) = 0;

protected:
    ~IDLTaskSink() = default;
};

// A caller's description of a download; it may go as soon as AddTask returns.
// The task's fields hold at most 511 (URL), 259 (directory) and 63 (file name)
// UTF-16 units.
struct DLTaskInfo {
    std::string szURL;             // must not be empty
    std::string szSaveDir;         // ends with a separator; empty: the executable's directory
    std::string szFileName;        // empty: the last segment of szURL
    bool bOverwrite = false;       // download even if the file already exists
    int nUserData = 0;             // handed back by GetUserData
    IDLTaskSink* pSink = nullptr;  // not owned; may be none
    // The whole file's size and SHA-256 (64 lowercase hex digits), when known
    // beforehand: a body past the size fails the task, and a file of another
    // size or hash is deleted and fails it. Empty: neither is checked.
    std::string szSha256;
    std::int64_t nSize = 0;
    // With szSha256: what a transfer cut short received stays, in the target
    // path followed by ".part" with the hash beside it in ".part.sha256",
    // for the next task of that hash to ask for the rest.
    bool bResume = false;
};

// The download manager.
class IDLMgr {
public:
    // Needs no initialisation: ignores its arguments and returns true.
    virtual bool Init(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) = 0;
    // Queues a download; none for a missing or unusable record. The task is
    // the manager's and goes after its OnTaskEnd.
    virtual IDLTask* AddTask(const DLTaskInfo* info) = 0;
    // Tasks queued and not yet taken by the worker.
    virtual int GetTaskCount() = 0;
    // The body length the server announces for `url`, or -1.
    virtual std::int64_t GetRemoteFileSize(const std::string& url) = 0;
    virtual void StartWorker() = 0;
    virtual void StopWorker() = 0;
    // Destroys the manager.
    virtual void Release() = 0;

protected:
    ~IDLMgr() = default;
};
