/*
 * Takes the start through one update pass. OnInitDialog shows the picture and posts
 * ID_CHECK_UPDATE once it is drawn. That registers for the version check's answer, which comes
 * back as ID_CHECK_ANSWERED and either posts NT_START_UP or takes the install lock and queues the
 * setup download. The download worker's callbacks only store counts in atomics and post
 * ID_UPDATE_DOWNLOADED, while the progress timer redraws from those counts on the dialog's thread.
 * OnDownloadFinished installs, or else releases the lock and starts up with a note; OnLater starts
 * up at once, and the worker's end then releases the lock.
 */
#include "ui/DlgUpdate.h"

#include <algorithm>

#include "download/FDL.h"
#include "framework/windows/Paint.h"
#include "notify/NotificationCenter.h"
#include "service/UpdateCheck.h"
#include "service/UpdateKey.h"
#include "skin/ImageRoutines.h"
#include "skin/PremultiplyAlpha.h"
#include "skin/WindowRoutines.h"
#include "util/Log.h"
#include "util/Version.h"

namespace {

// ShowProgress reloads this same resource for every progress frame.
constexpr UINT kUpdatePicture = 109;
// A picture that is not drawn by then (a window never exposed) does not hold
// the update back.
constexpr UINT kMaxWaitForPicture = 2000;
// The progress is drawn anew this often while bytes come.
constexpr UINT kProgressInterval = 250;
// The offer to go to the game comes this many ticks after the first byte.
constexpr int kTicksBeforeLater = 12;

// Both lines reach the login screen's note bar as NT_START_UP's first value.
constexpr char kLaterNote[] = "已暂停更新，下次启动时继续下载。";
constexpr char kStalledNote[] = "更新下载过慢，已暂停，下次启动时继续。";

}  // namespace

BEGIN_MESSAGE_MAP(CDlgUpdate, CDialog)
    MessageEntry<WM_PAINT>(&CDlgUpdate::OnPaint),
    MessageEntry<WM_ERASEBKGND>(&CDlgUpdate::OnEraseBkgnd),
    MessageEntry<WM_TIMER>(&CDlgUpdate::OnTimer),
    MessageEntry<WM_MOUSEMOVE>(&CDlgUpdate::OnMouseMove),
    MessageEntry<WM_LBUTTONUP>(&CDlgUpdate::OnLButtonUp),
    MessageEntry<WM_DESTROY>(&CDlgUpdate::OnDestroy),
END_MESSAGE_MAP()

CDlgUpdate::CDlgUpdate() : CDialog(IDD), m_update(UpdateRootKeys()) {}

void CDlgUpdate::PreSubclassWindow() { RemoveDialogFrame(this); }

BOOL CDlgUpdate::OnInitDialog() {
    CDialog::OnInitDialog();
    // A picture that fails to load leaves the dialog at its own size and unlayered, and OnPaint
    // then draws nothing; the check still goes on.
    if (LoadPngResource(&m_image, kUpdatePicture)) {
        PremultiplyAlpha(&m_image);
        SetWindowPos(nullptr, 0, 0, m_image.GetWidth(), m_image.GetHeight(), SWP_NOMOVE);
        MakeLayeredWindow(this, &m_image);
    }
    // The check, sent at the start, is taken from the message loop once the
    // picture is on the screen, so the player sees it while the check runs.
    PostMessageWhenDrawn(WM_COMMAND, ID_CHECK_UPDATE, 0, kMaxWaitForPicture);
    return TRUE;
}

BOOL CDlgUpdate::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case ID_CHECK_UPDATE:
            OnPictureShown();
            return TRUE;
        case ID_CHECK_ANSWERED:
            OnCheckUpdate();
            return TRUE;
        case ID_UPDATE_DOWNLOADED:
            // lParam is 1 only when OnTaskEnd saw a task that had not failed.
            OnDownloadFinished(lParam != 0);
            return TRUE;
        default:
            return CDialog::OnCommand(wParam, lParam);
    }
}

void CDlgUpdate::OnPaint() {
    CPaintDC dc(this);
    if (!m_image.IsNull()) m_image.Draw(&dc, 0, 0);
}

BOOL CDlgUpdate::OnEraseBkgnd() { return TRUE; }

bool CDlgUpdate::CheckAgain() {
    // m_downloading also stays set for a download left to the game, until OnDownloadFinished
    // clears it.
    if (m_downloading) return false;
    m_playerAsked = true;
    // The layered window may still hold the last progress frame; making it again from m_image
    // shows the plain picture.
    if (!m_image.IsNull()) MakeLayeredWindow(this, &m_image);
    CenterWindow();
    BringWindowToTop();
    ShowWindow(SW_SHOW);
    PostMessageWhenDrawn(WM_COMMAND, ID_CHECK_UPDATE, 0, kMaxWaitForPicture);
    return true;
}

void CDlgUpdate::OnPictureShown() {
    // Told on the check's thread; the dialog lives as long as the telling
    // may come (OnDestroy takes it back).
    WhenUpdateCheckAnswered([this] { PostMessage(WM_COMMAND, ID_CHECK_ANSWERED); });
}

void CDlgUpdate::OnDestroy() {
    WhenUpdateCheckAnswered(nullptr);
    CDialog::OnDestroy();
}

void CDlgUpdate::OnCheckUpdate() {
    ReplyBuffer reply;
    // A missing answer, or any CompareVersion result other than 1, goes straight to the login with
    // no note.
    if (!TakeUpdateCheck(reply) || CompareVersion(kClientVersion, reply.data()) != 1) {
        StartUp();
        return;
    }
    // Without the lock no download starts; a download that cannot start gives the lock back, and
    // PutOffNote supplies the reason.
    if (m_update.Lock()) {
        if (StartDownload(reply.data())) return;
        m_update.Unlock();
    }
    StartUp(m_update.PutOffNote());
}

void CDlgUpdate::StartUp(const std::string& note) {
    // m_note keeps alive the string whose c_str pointer the notification carries; an empty note
    // sends 0, which the game window treats as no note.
    m_note = note;
    PostNotification(NT_START_UP,
                     m_note.empty() ? 0 : reinterpret_cast<std::intptr_t>(m_note.c_str()));
}

bool CDlgUpdate::StartDownload(const std::string& version) {
    // m_playerAsked is set only by CheckAgain and lets Prepare take up an update that was put off.
    const std::optional<SetupDownload> setup = m_update.Prepare(version, m_playerAsked);
    if (!setup) return false;
    DLTaskInfo info;
    info.szURL = setup->address;
    info.szSaveDir = setup->folder;
    info.szFileName = setup->fileName;
    info.bOverwrite = true;
    info.nUserData = -1;
    info.pSink = this;
    info.szSha256 = setup->sha256;
    info.nSize = setup->size;
    info.bResume = setup->resume;
    // These are reset before AddTask because the worker may call OnTaskBegin at once; a count of
    // -1 keeps the timer idle until the first byte.
    m_received = -1;
    m_total = -1;
    m_stalled = false;
    m_ticks = 0;
    m_later = false;
    m_shown = {};
    // An empty frame makes the first ShowProgress count as changed.
    m_frame.Destroy();
    FDL* downloads = FDL::GetInstance();
    try {
        downloads->StartWorker();
        if (downloads->AddTask(&info) != nullptr) {
            m_downloading = true;
            SetTimer(TIMER_PROGRESS, kProgressInterval);
            return true;
        }
    } catch (const CThreadException&) {
        // Neither the worker nor the task: the start goes on without them.
    }
    // This is reached when AddTask gives null or the worker throws, so no worker is left running
    // for a task that never started.
    downloads->StopWorker();
    return false;
}

void CDlgUpdate::OnTaskBegin(IDLTask* task) {
    m_total = task->GetSize();
    m_received = task->GetReceived();
}

void CDlgUpdate::OnTaskProgress(IDLTask* task) { m_received = task->GetReceived(); }

void CDlgUpdate::OnTaskEnd(IDLTask* task) {
    // A null task counts as a failed download, not a stalled one.
    const bool downloaded = task != nullptr && task->GetState() != DLS_FAILED;
    m_stalled = task != nullptr && task->HasStalled();
    // m_stalled is written before the post, so the handler on the dialog's thread reads it.
    PostMessage(WM_COMMAND, ID_UPDATE_DOWNLOADED, downloaded ? 1 : 0);
}

void CDlgUpdate::OnDownloadFinished(bool success) {
    KillTimer(TIMER_PROGRESS);
    FDL::GetInstance()->StopWorker();
    m_downloading = false;
    // The player is in the game already: the file is closed, the lock can go.
    if (m_later) {
        m_update.Unlock();
        return;
    }
    // A successful install posts no NT_START_UP here.
    if (success && m_update.Install()) return;
    m_update.Unlock();
    // A stalled download's note takes precedence over the lock's reason.
    StartUp(m_stalled ? kStalledNote : m_update.PutOffNote());
}

void CDlgUpdate::OnTimer(UINT_PTR id) {
    if (id != TIMER_PROGRESS) {
        Default();
        return;
    }
    // Ticks count only from the first byte, and stop once the player has left for the game.
    if (m_received < 0 || m_later) return;
    ++m_ticks;
    ShowProgress();
}

void CDlgUpdate::ShowProgress() {
    // The copy carries over laterHot, which only OnMouseMove changes.
    UpdateProgress progress = m_shown;
    progress.received = m_received;
    progress.total = m_total;
    progress.laterOffered = m_ticks >= kTicksBeforeLater;
    const bool changed = progress.received != m_shown.received || progress.total != m_shown.total ||
                         progress.laterOffered != m_shown.laterOffered ||
                         progress.laterHot != m_shown.laterHot || m_frame.IsNull();
    m_shown = progress;
    // Each frame is drawn on a freshly loaded picture, because DrawUpdateProgress paints over what
    // it is given.
    if (!changed || !m_frame.LoadPicture(kUpdatePicture)) return;
    PremultiplyAlpha(&m_frame);
    DrawUpdateProgress(m_frame, progress);
    MakeLayeredWindow(this, &m_frame);
}

void CDlgUpdate::OnMouseMove(UINT, CPoint point) {
    const bool hot = m_shown.laterOffered && UpdateLaterButtonRect().PtInRect(point);
    if (hot == m_shown.laterHot) return;
    m_shown.laterHot = hot;
    m_frame.Destroy();  // drawn anew with the button lit or not
    // ShowProgress copies laterHot from m_shown, so its comparison cannot see this change; only
    // the emptied frame makes it redraw.
    ShowProgress();
}

void CDlgUpdate::OnLButtonUp(UINT, CPoint point) {
    if (m_shown.laterOffered && UpdateLaterButtonRect().PtInRect(point)) OnLater();
}

void CDlgUpdate::OnCancel() {
    // Before the offer appears, Esc does nothing.
    if (m_shown.laterOffered) OnLater();
}

void CDlgUpdate::OnLater() {
    // A second click, or Esc after a click, finds m_later already set.
    if (!m_downloading || m_later) return;
    m_later = true;
    KillTimer(TIMER_PROGRESS);
    WriteLog("玩家选择稍后更新，已下载%d字节。", std::max<std::int64_t>(m_received, 0));
    // The cancelled task's OnTaskEnd then reaches OnDownloadFinished with m_later set, and only
    // the lock is released.
    FDL::GetInstance()->CancelTasks();
    StartUp(kLaterNote);
}
