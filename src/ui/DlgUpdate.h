#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "download/DownloadTypes.h"
#include "framework/drawing/Image.h"
#include "framework/windows/Dialog.h"
#include "service/SelfUpdate.h"
#include "ui/UpdateProgressPicture.h"

// The update picture shown at every start. Once the picture is drawn it
// waits, the message loop running, for the answer of the version check sent
// as the client started; when that is newer it downloads the setup program
// beside the executable, moves the executable aside, starts the setup program
// and ends the process.
// Otherwise, and on any failure, it posts NT_START_UP.
//
// From the download's first byte the picture shows how much has come, and
// after a few seconds offers to go to the game instead. An update put off
// (by the player, a stalled download, a release that ran twice and did not
// take, a disk too full, a way to the folder others could change) says so to
// the login screen: NT_START_UP's first value is then that line. CheckAgain
// takes up an update the player asks for from there.
class CDlgUpdate : public CDialog, public IDLTaskSink {
public:
    static constexpr UINT IDD = 136;
    static constexpr UINT ID_CHECK_UPDATE = 100;
    static constexpr UINT ID_UPDATE_DOWNLOADED = 101;
    static constexpr UINT ID_CHECK_ANSWERED = 102;
    static constexpr UINT_PTR TIMER_PROGRESS = 100;

    CDlgUpdate();

    // Checks again, shown anew, for the update the player asked for even
    // where it was put off; false, doing nothing, while a download left for
    // the game still winds down.
    bool CheckAgain();

    // IDLTaskSink, on the download worker thread: only note the progress
    // and post the result.
    void OnTaskBegin(IDLTask* task) override;
    void OnTaskProgress(IDLTask* task) override;
    void OnTaskEnd(IDLTask* task) override;

    // Overridables

    void PreSubclassWindow() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Esc takes the offer to go to the game, once it is made.
    void OnCancel() override;

protected:
    void OnPaint();
    BOOL OnEraseBkgnd();
    void OnTimer(UINT_PTR id);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnDestroy();

private:
    // The picture is on the screen: the check's answer is awaited.
    void OnPictureShown();
    void OnCheckUpdate();
    void OnDownloadFinished(bool success);
    // Queues the setup program of `version`; false when it cannot be.
    bool StartDownload(const std::string& version);
    // Shows the progress as it stands, and the offer once it is due.
    void ShowProgress();
    // Leaves the download for the game; its worker lets go of the install
    // lock once it has closed the file.
    void OnLater();
    // Goes on to the login, telling it `note` when the update was put off.
    void StartUp(const std::string& note = {});

    CImage m_image;
    // The picture with the download's progress drawn on it.
    CImage m_frame;
    SelfUpdate m_update;
    // Written by the download's worker, read by the progress timer.
    std::atomic<std::int64_t> m_received = -1;  // -1: no byte yet
    std::atomic<std::int64_t> m_total = -1;
    std::atomic<bool> m_stalled = false;
    bool m_downloading = false;
    bool m_playerAsked = false;
    // The player left the download for the game.
    bool m_later = false;
    UpdateProgress m_shown;
    // Progress timer ticks since the first byte.
    int m_ticks = 0;
    // The line NT_START_UP carries, kept for its delivery.
    std::string m_note;

    DECLARE_MESSAGE_MAP();
};
