#pragma once

#include "download/DownloadTypes.h"
#include "framework/drawing/Image.h"
#include "framework/windows/Dialog.h"
#include "service/SelfUpdate.h"
#include "ui/PlatformProcess.h"

// The update picture shown at every start. Once the picture is drawn it
// takes the answer of the version check sent as the client started; when
// that is newer it downloads the setup program beside the executable, moves
// the executable aside, starts the setup program and ends the process.
// Otherwise, and on any failure, it posts NT_START_UP.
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
    void OnCheckUpdate();
    void OnDownloadFinished(bool success);
    // Queues the setup program of `version`; false when it cannot be.
    bool StartDownload(const std::string& version);

    CImage m_image;
    PlatformProcess m_process;
    SelfUpdate m_update;

    DECLARE_MESSAGE_MAP();
};
