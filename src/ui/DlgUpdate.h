#pragma once

#include "download/DownloadTypes.h"
#include "framework/drawing/Image.h"
#include "framework/windows/Dialog.h"
#include "util/FileLock.h"

// The update picture shown at every start. From the message loop it asks the
// update script for the current version; when that is newer it downloads the
// setup program beside the executable, moves the executable aside, starts
// the setup program and ends the process. Otherwise, and on any failure, it
// posts NT_START_UP.
class CDlgUpdate : public CDialog, public IDLTaskSink {
public:
    static constexpr UINT IDD = 136;
    static constexpr UINT ID_CHECK_UPDATE = 100;
    static constexpr UINT ID_UPDATE_DOWNLOADED = 101;

    CDlgUpdate();

    // IDLTaskSink, on the download worker thread: only posts the result.
    void OnTaskBegin(IDLTask*) override {}
    void OnTaskProgress(IDLTask*) override {}
    void OnTaskEnd(IDLTask* task) override;

    // Overridables

    void PreSubclassWindow() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint();
    BOOL OnEraseBkgnd();

private:
    // How an attempt to install ended, short of the process ending.
    enum class InstallFailure { kNone, kSetupNotStarted, kRename };

    void OnCheckUpdate();
    // Takes the install lock for this copy; false, with a log line, when
    // another copy installs or this one should not.
    bool LockInstall();
    void OnDownloadFinished(bool success);
    // Queues the setup program of `version`; false when it cannot be.
    bool StartDownload(const std::string& version);
    // Moves the executable aside, starts the setup program and ends the
    // process; kNone only once the process was told to end.
    InstallFailure Install();

    CImage m_image;
    FileLock m_installLock;

    DECLARE_MESSAGE_MAP();
};
