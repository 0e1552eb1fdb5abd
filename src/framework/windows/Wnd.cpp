/*
 * Emulates platform-style windows on toolkit widgets: each window's state is a heap object whose
 * address is its handle, held in a set of live handles and owning one widget. CreateEx builds that
 * state, publishes the handle and sends WM_CREATE. From then on, SendMessage runs WindowProc,
 * which tries OnCommand or the class's message-map chain and falls back to DefWindowProc.
 * DestroyWindow tears down children first, notifies the destroy listeners, retires the widget and
 * timers, and keeps the emptied state so its address is never handed out again. The live set and
 * the class table are used on the UI thread; only m_hWnd is also read from other threads, by
 * PostMessage.
 */
#include "framework/windows/Wnd.h"

#include <QGuiApplication>
#include <QScreen>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "framework/drawing/detail/IconHandle.h"
#include "framework/windows/WinApp.h"
#include "framework/windows/detail/PostedMessages.h"
#include "framework/windows/detail/WindowHandle.h"
#include "framework/windows/detail/WindowHints.h"
#include "framework/windows/detail/WindowWidget.h"

namespace {

// Live handles. Touched on the UI thread only.
std::set<HWND>& LiveWindows() {
    // A function-local static, built on first use, so no other static's initialisation order can
    // reach it before it exists.
    static std::set<HWND> windows;
    return windows;
}

// The states of destroyed windows, emptied. A handle is the address of its
// state: keeping the address taken means no later window gets it, so a stale
// handle (a queued message, a timer, a hot key, a page) never reaches another
// window.
std::vector<std::unique_ptr<HWND__>>& RetiredHandles() {
    // Grows by one entry per destroyed window and is never shrunk, so every retired address stays
    // allocated until exit.
    static std::vector<std::unique_ptr<HWND__>> handles;
    return handles;
}

// Takes ownership of a state that CreateEx allocated with new. The reset drops its contents;
// whether a handle is retired is decided by IsLiveWindow, not by what the state holds.
void RetireHandle(HWND state) {
    *state = HWND__{};
    RetiredHandles().emplace_back(state);
}

// Callbacks added by OnWindowDestroyed; DestroyWindow runs each one with the handle while it is
// still live, so caches keyed by handle can drop it. None is ever removed.
std::vector<std::function<void(HWND)>>& DestroyListeners() {
    static std::vector<std::function<void(HWND)>> listeners;
    return listeners;
}

// The message the UI thread is handling now, innermost first; it lives on the
// stack of WindowProc, since a handler may delete the window's object.
thread_local const MSG* t_currentMsg = nullptr;

// Scoped swap of t_currentMsg that restores the outer message on exit. If a WM_CREATE handler
// calls SetWindowText, WM_SETTEXT is current during that call, and WM_CREATE is current again
// afterwards, so Default() in OnCreate answers for WM_CREATE.
class CurrentMessage {
public:
    explicit CurrentMessage(const MSG* msg) : m_saved(std::exchange(t_currentMsg, msg)) {}
    ~CurrentMessage() { t_currentMsg = m_saved; }
    CurrentMessage(const CurrentMessage&) = delete;
    CurrentMessage& operator=(const CurrentMessage&) = delete;

private:
    // The message that was current before this scope; null when the scope is the outermost one.
    const MSG* m_saved;
};

// Class styles of the registered window classes, by name.
std::map<std::string, DWORD>& RegisteredClasses() {
    static std::map<std::string, DWORD> classes;
    return classes;
}

// Top-level means no WS_CHILD; an owned popup has a parent handle and is still top-level.
bool IsTopLevel(const HWND__& state) { return (state.style & WS_CHILD) == 0; }

// Owned windows stay above their owner, as the platform keeps them; a window
// manager that ignores the owner hint, or none at all, would not.
void RaiseOwnedWindows(HWND owner) {
    for (HWND other : LiveWindows()) {
        // Only visible top-level windows owned by this one are raised. RaiseWindow repeats this
        // for each of them, so windows owned by an owned window end above it in turn.
        if (other->parent == owner && IsTopLevel(*other) && other->widget->isVisible()) {
            framework::RaiseWindow(other);
        }
    }
}

// The rect is in the parent's client coordinates for a child and in screen coordinates for a
// top-level window, which matches how widget geometry is interpreted in each case.
void ApplyGeometry(HWND__& state) {
    state.widget->setGeometry(state.rect.left, state.rect.top, state.rect.Width(),
                              state.rect.Height());
}

}  // namespace

namespace framework {

// A destroyed handle is erased from the set before it is retired, so it answers false here for
// good.
bool IsLiveWindow(HWND hWnd) { return hWnd != nullptr && LiveWindows().contains(hWnd); }

// The owner is raised first and its owned windows after it, so they stay above it.
void RaiseWindow(HWND hWnd) {
    hWnd->widget->raise();
    if (IsTopLevel(*hWnd)) RaiseOwnedWindows(hWnd);
}

void OnWindowDestroyed(std::function<void(HWND)> forget) {
    DestroyListeners().push_back(std::move(forget));
}

// A linear scan over top-level windows only, so a child's widget is never matched by a native id.
HWND WindowOfNativeId(WId nativeId) {
    for (HWND hWnd : LiveWindows()) {
        if (IsTopLevel(*hWnd) && hWnd->widget->internalWinId() == nativeId) return hWnd;
    }
    return nullptr;
}

// A linear scan; null for a widget that belongs to no live window, such as one already retired.
HWND WindowOfWidget(const QWidget* widget) {
    for (HWND hWnd : LiveWindows()) {
        if (hWnd->widget == widget) return hWnd;
    }
    return nullptr;
}

// Offers an input message to PreTranslateMessage of the target and then of each window up the
// parent chain; for top-level windows that chain includes owners. Any other message ends the loop
// at once. A key in an edit inside a dialog inside a frame reaches the edit, then the dialog, and
// stops there; a mouse message climbs to the top.
bool PreTranslateInput(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool isKey = message >= WM_KEYFIRST && message <= WM_KEYLAST;
    const bool isInput = isKey || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
    MSG msg{hWnd, message, wParam, lParam};
    // Liveness is checked before each step because a PreTranslateMessage handler may destroy
    // windows on the chain.
    for (HWND target = hWnd; isInput && IsLiveWindow(target); target = target->parent) {
        if (target->wnd->PreTranslateMessage(&msg)) return true;
        // A dialog handles the keys of its controls itself, as the dialog
        // manager does: what it leaves goes to the control, not further up.
        if (isKey && IsLiveWindow(target) && target->className == kDialogClass) return false;
    }
    return false;
}

// Checked again because a pre-translator may have destroyed the target while declining the
// message.
void DispatchInputMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (PreTranslateInput(hWnd, message, wParam, lParam)) return;
    if (IsLiveWindow(hWnd)) hWnd->wnd->SendMessage(message, wParam, lParam);
}

}  // namespace framework

// As the last member declared in the class, it is destroyed before the class's other members and
// before ~CWnd, so WM_DESTROY reaches the derived handlers. ~CWnd then finds m_hWnd null.
framework::DestroyWindowFirst::~DestroyWindowFirst() { m_wnd->DestroyWindowOfDyingObject(); }

CWnd::CWnd() = default;

// For a class without the macro, the window goes here, after the derived part is gone, so
// WindowProc's virtual calls resolve only to CWnd's.
CWnd::~CWnd() { DestroyWindowOfDyingObject(); }

// The flag is set first so that DestroyWindow skips PostNcDestroy, which could otherwise delete an
// object already being destroyed.
void CWnd::DestroyWindowOfDyingObject() {
    m_bObjectDying = true;
    if (m_hWnd != nullptr) DestroyWindow();
}

void CWnd::SetHandle(HWND hWnd) {
    // The release store pairs with the acquire load in PostMessage, while UI-thread code keeps
    // reading the field as a plain pointer.
    std::atomic_ref(m_hWnd).store(hWnd, std::memory_order_release);
}

// Null both for a null handle and for a destroyed one.
CWnd* CWnd::FromHandle(HWND hWnd) { return framework::IsLiveWindow(hWnd) ? hWnd->wnd : nullptr; }

BOOL CWnd::Create(const std::string& className, const std::string& windowName, DWORD style,
                  const CRect& rect, CWnd* parent, UINT id) {
    return CreateEx(0, className, windowName, style, rect, parent, id);
}

// The order matters. PreCreateWindow may edit cs; the state is built hidden; the handle is
// published and registered before PreSubclassWindow and WM_CREATE, so handlers can use m_hWnd and
// FromHandle; the window is shown only after creation succeeds.
BOOL CWnd::CreateEx(DWORD exStyle, const std::string& className, const std::string& windowName,
                    DWORD style, const CRect& rect, CWnd* parent, UINT id, void* param) {
    // One window per object: a second one would be orphaned.
    if (m_hWnd != nullptr) return FALSE;
    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hwndParent = parent != nullptr ? parent->m_hWnd : nullptr;
    cs.id = id;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.Width();
    cs.cy = rect.Height();
    cs.style = style;
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    if (!PreCreateWindow(cs)) return FALSE;

    auto* state = new HWND__();
    state->wnd = this;
    state->parent = cs.hwndParent;
    state->id = cs.id;
    // Kept hidden here so that the ShowWindow call below sees a change from hidden to shown and
    // sends WM_SHOWWINDOW after WM_CREATE.
    state->style = cs.style & ~WS_VISIBLE;
    state->exStyle = cs.dwExStyle;
    state->className = cs.lpszClass;
    const auto registered = RegisteredClasses().find(cs.lpszClass);
    // An unregistered class name leaves classStyle at its default.
    if (registered != RegisteredClasses().end()) state->classStyle = registered->second;
    state->text = cs.lpszName;
    // Negative sizes clamp to zero: x 10 with cx -5 gives left 10, right 10.
    state->rect = CRect(cs.x, cs.y, cs.x + std::max(cs.cx, 0), cs.y + std::max(cs.cy, 0));
    state->widget = framework::CreateWindowWidget(state);
    if (IsTopLevel(*state)) state->widget->setWindowTitle(QString::fromStdString(state->text));
    ApplyGeometry(*state);
    // The class hint applies only to top-level windows of a registered class.
    state->classHint = registered != RegisteredClasses().end() && IsTopLevel(*state);
    if (state->classHint) framework::ApplyWindowClassHint(state);

    SetHandle(state);
    LiveWindows().insert(state);
    PreSubclassWindow();

    // If WM_CREATE answers -1, the full teardown runs, including WM_DESTROY and PostNcDestroy,
    // before FALSE is returned.
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    // Uses cs.style as PreCreateWindow left it, not the style argument.
    if ((cs.style & WS_VISIBLE) != 0) ShowWindow(SW_SHOW);
    return TRUE;
}

// The window is created first and the control hosted in it; if hosting fails, the window is
// destroyed, which also runs PostNcDestroy.
BOOL CWnd::CreateControl(const std::string& clsid, const std::string& windowName, DWORD style,
                         const CRect& rect, CWnd* parent, UINT id) {
    if (!CreateEx(0, clsid, windowName, style, rect, parent, id)) return FALSE;
    if (framework::HostControl(m_hWnd, clsid)) return TRUE;
    DestroyWindow();
    return FALSE;
}

// The previous object's handle is cleared, so its later calls do nothing and its destructor leaves
// the window alone. WM_CREATE is not sent again.
BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!framework::IsLiveWindow(hWnd) || m_hWnd != nullptr) return FALSE;
    hWnd->wnd->SetHandle(nullptr);
    hWnd->wnd = this;
    SetHandle(hWnd);
    PreSubclassWindow();
    return TRUE;
}

// The destroying flag stops re-entry, for example a WM_DESTROY handler calling DestroyWindow
// again. objectDying is read before any handler runs.
BOOL CWnd::DestroyWindow() {
    if (!framework::IsLiveWindow(m_hWnd) || m_hWnd->destroying) return FALSE;
    HWND state = m_hWnd;
    state->destroying = true;
    const bool objectDying = m_bObjectDying;
    SendMessage(WM_DESTROY);
    // Children and owned windows go before their parent, as the platform destroys them.
    std::vector<HWND> children;
    // A snapshot is taken because each child's destruction erases it from the set being walked;
    // parent links include owned top-level windows.
    for (HWND other : LiveWindows()) {
        if (other->parent == state) children.push_back(other);
    }
    // A child's handlers may destroy a sibling: each is looked at when its turn comes.
    for (HWND child : children) {
        if (framework::IsLiveWindow(child)) child->wnd->DestroyWindow();
    }
    SendMessage(WM_NCDESTROY);
    // Listeners run while the handle is still live and its fields intact.
    for (const auto& forget : DestroyListeners()) forget(state);
    if (framework::CaptureWindow() == state) ReleaseCapture();
    LiveWindows().erase(state);
    // Timers are handed to RetireTimer rather than deleted, as the one that fired may still be
    // signalling.
    for (auto& [id, timer] : state->timers) framework::RetireTimer(std::move(timer));
    // The toolkit may be inside one of this widget's own events: let it go later.
    framework::RetireWindowWidget(state->widget);
    // Retired only after the widget is given up, since the reset drops the state's contents.
    RetireHandle(state);
    SetHandle(nullptr);
    // Destroying the main window ends the event loop.
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == this) {
        PostQuitMessage(0);
    }
    // Last step: PostNcDestroy may delete the object, and nothing after it touches a member.
    if (!objectDying) PostNcDestroy();
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Without a window, no handler runs and the answer is 0.
    if (m_hWnd == nullptr) return 0;
    return WindowProc(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Read once: the UI thread may destroy the window meanwhile. A handle is
    // never reused, so a post to one destroyed since is dropped on arrival.
    HWND hWnd = std::atomic_ref(m_hWnd).load(std::memory_order_acquire);
    if (hWnd == nullptr) return FALSE;
    framework::PostWindowMessage(hWnd, message, wParam, lParam);
    return TRUE;
}

// Nothing here touches the object after the handler ran: it may have
// destroyed the window and deleted the object.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // msg lives on this frame for the whole dispatch, including any nested SendMessage calls, so
    // Default() can read it.
    const MSG msg{m_hWnd, message, wParam, lParam};
    const CurrentMessage current(&msg);
    LRESULT result = 0;
    // WM_COMMAND goes through the virtual OnCommand so overrides see commands first; when handled,
    // result stays 0.
    const bool handled = message == WM_COMMAND
                             ? OnCommand(wParam, lParam) != FALSE
                             : DispatchThroughMap(message, wParam, lParam, result);
    return handled ? result : DefWindowProc(message, wParam, lParam);
}

// Walks the class's own map and then each base map; the first entry matching both message and id
// wins, so a derived entry hides a base one. For WM_COMMAND the id is LOWORD(wParam), so wParam
// 0x00010065 looks for id 0x65; any other message needs an entry with id 0.
bool CWnd::DispatchThroughMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const UINT id = message == WM_COMMAND ? LOWORD(wParam) : 0;
    for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
        for (const MessageMapEntry& entry : map->entries) {
            if (entry.message == message && entry.id == id) {
                result = entry.call(*this, wParam, lParam);
                return true;
            }
        }
    }
    return false;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    LRESULT ignored = 0;
    return DispatchThroughMap(WM_COMMAND, wParam, lParam, ignored) ? TRUE : FALSE;
}

// Defaults: consume nothing, allow any creation, and do nothing on subclassing or after
// destruction.
BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }
void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}

const MessageMap* CWnd::GetThisMessageMap() {
    // CWnd's map is empty and ends every chain, since its base is null.
    static const MessageMap map{nullptr, {}};
    return &map;
}

const MessageMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

// Outside any WindowProc it answers 0. The On... handlers below ignore their own arguments and
// pass the raw parameters of the current message.
LRESULT CWnd::Default() {
    if (t_currentMsg == nullptr) return 0;
    return DefWindowProc(t_currentMsg->message, t_currentMsg->wParam, t_currentMsg->lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // Closing destroys the window unless a handler took WM_CLOSE.
            DestroyWindow();
            return 0;
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETTEXT:
            // lParam must point to a std::string, as SetWindowText passes it.
            m_hWnd->text = *reinterpret_cast<const std::string*>(lParam);
            if (m_hWnd->edit != nullptr) m_hWnd->edit->setText(QString::fromStdString(m_hWnd->text));
            // A top-level window's text is its title on the taskbar.
            if (IsTopLevel(*m_hWnd)) m_hWnd->widget->setWindowTitle(QString::fromStdString(m_hWnd->text));
            m_hWnd->widget->update();
            return TRUE;
        case WM_SETICON: {
            // The toolkit has one icon per window: the large one shows.
            HICON& slot = wParam == ICON_BIG ? m_hWnd->bigIcon : m_hWnd->smallIcon;
            HICON previous = std::exchange(slot, reinterpret_cast<HICON>(lParam));
            if (wParam == ICON_BIG && slot != nullptr) m_hWnd->widget->setWindowIcon(slot->icon);
            return reinterpret_cast<LRESULT>(previous);
        }
        case WM_SYSCOMMAND:
            // The low four bits are masked off as the platform defines. SC_CLOSE is posted, so the
            // close runs after the current handler returns.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    PostMessage(WM_CLOSE);
                    break;
                case SC_MINIMIZE:
                    ShowWindow(SW_MINIMIZE);
                    break;
                case SC_MAXIMIZE:
                    ShowWindow(SW_SHOWMAXIMIZED);
                    break;
                case SC_RESTORE:
                    ShowWindow(SW_RESTORE);
                    break;
                default:
                    break;
            }
            return 0;
        default:
            return 0;
    }
}

// Each forwards to Default(), so a derived handler that calls its base gets the platform behaviour
// for the message being handled.
int CWnd::OnCreate(CREATESTRUCT*) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnActivate(UINT, HWND, BOOL) { Default(); }
BOOL CWnd::OnEraseBkgnd() { return static_cast<BOOL>(Default()); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
BOOL CWnd::OnSetCursor(UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }

// Returns the previous visibility, ancestors included. The zoomed and iconic flags change before
// WM_SHOWWINDOW, which is sent only when visibility flips; if its handler destroys the window, the
// function returns at once.
BOOL CWnd::ShowWindow(int command) {
    HWND state = m_hWnd;
    if (state == nullptr) return FALSE;
    const BOOL wasVisible = IsWindowVisible();
    const bool show = command != SW_HIDE;
    switch (command) {
        case SW_SHOWMAXIMIZED:
            state->zoomed = true;
            state->iconic = false;
            break;
        // Minimising leaves zoomed set, so IsZoomed stays true while the window is iconic.
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            state->iconic = true;
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            state->zoomed = false;
            state->iconic = false;
            break;
        default:
            break;
    }
    if (show != (wasVisible != FALSE)) SendMessage(WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!framework::IsLiveWindow(state)) return wasVisible;
    if (show) {
        state->style |= WS_VISIBLE;
    } else {
        state->style &= ~WS_VISIBLE;
    }
    state->widget->setVisible(show);
    // Set after setVisible, so an iconic window is shown minimised rather than normal.
    if (state->iconic && show) state->widget->showMinimized();
    if (show && IsTopLevel(*state)) {
        // Shown, a top-level window comes to the front and takes the focus,
        // but for the commands that say not to.
        if (command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !state->iconic) {
            state->widget->raise();
            state->widget->activateWindow();
        }
        RaiseOwnedWindows(state);
        // An owned top-level window is kept off the taskbar.
        if (state->parent != nullptr) framework::KeepOffTheTaskbar(state);
    }
    return wasVisible;
}

// Climbs only through WS_CHILD links, so an owner's visibility is never consulted. A child with
// WS_VISIBLE inside a hidden top-level window answers FALSE; no window answers FALSE.
BOOL CWnd::IsWindowVisible() const {
    for (HWND w = m_hWnd; w != nullptr; w = (w->style & WS_CHILD) ? w->parent : nullptr) {
        if ((w->style & WS_VISIBLE) == 0) return FALSE;
    }
    return m_hWnd != nullptr ? TRUE : FALSE;
}

BOOL CWnd::IsZoomed() const { return m_hWnd != nullptr && m_hWnd->zoomed ? TRUE : FALSE; }
BOOL CWnd::IsIconic() const { return m_hWnd != nullptr && m_hWnd->iconic ? TRUE : FALSE; }

// Returns whether the window was disabled before the call.
BOOL CWnd::EnableWindow(BOOL enable) {
    if (m_hWnd == nullptr) return FALSE;
    const BOOL wasDisabled = (m_hWnd->style & WS_DISABLED) != 0 ? TRUE : FALSE;
    if (enable) {
        m_hWnd->style &= ~WS_DISABLED;
    } else {
        m_hWnd->style |= WS_DISABLED;
    }
    m_hWnd->widget->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    return m_hWnd != nullptr && (m_hWnd->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

// The rect is stored and applied before any message is sent. cx and cy clamp at zero, and only a
// null insertAfter changes stacking, by raising. Moving to (10,20) with SWP_NOSIZE sends WM_MOVE
// but no WM_SIZE.
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    HWND state = m_hWnd;
    if (state == nullptr) return FALSE;
    const CRect old = state->rect;
    CRect next = old;
    if ((flags & SWP_NOMOVE) == 0) next = CRect(CPoint(x, y), next.Size());
    if ((flags & SWP_NOSIZE) == 0)
        next = CRect(next.TopLeft(), CSize(std::max(cx, 0), std::max(cy, 0)));
    state->rect = next;
    ApplyGeometry(*state);
    if ((flags & SWP_NOZORDER) == 0 && insertAfter == nullptr) framework::RaiseWindow(state);
    // Each message below may end the window; the rest is then skipped.
    if ((flags & SWP_SHOWWINDOW) != 0) ShowWindow(SW_SHOW);
    if ((flags & SWP_HIDEWINDOW) != 0 && framework::IsLiveWindow(state)) ShowWindow(SW_HIDE);
    if (next.TopLeft() != old.TopLeft() && framework::IsLiveWindow(state)) {
        SendMessage(WM_MOVE, 0, MAKELPARAM(next.left, next.top));
    }
    if (next.Size() != old.Size() && framework::IsLiveWindow(state)) {
        // wParam is 2 while zoomed, the platform's maximised size type, and 0 otherwise.
        SendMessage(WM_SIZE, state->zoomed ? 2 : 0, MAKELPARAM(next.Width(), next.Height()));
    }
    return TRUE;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
    // repaint is ignored; SWP_NOZORDER keeps the stacking as it is.
    SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER);
}

void CWnd::MoveWindow(const CRect& rect, BOOL repaint) {
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint);
}

void CWnd::GetWindowRect(CRect* rect) const {
    if (m_hWnd == nullptr) {
        *rect = CRect();
        return;
    }
    *rect = m_hWnd->rect;
    // A child's rect is relative to its parent's client area, so it is shifted by the parent's
    // screen origin.
    if (!IsTopLevel(*m_hWnd) && m_hWnd->parent != nullptr)
        m_hWnd->parent->wnd->ClientToScreen(rect);
}

void CWnd::GetClientRect(CRect* rect) const {
    *rect = m_hWnd != nullptr ? CRect(CPoint(), m_hWnd->rect.Size()) : CRect();
}

void CWnd::ClientToScreen(CPoint* point) const {
    // Adds each rect's offset, from this window up to its top-level window. A top-level window at
    // (100,50) holding a child at (10,5) maps the child's (1,1) to (111,56).
    for (HWND w = m_hWnd; w != nullptr; w = IsTopLevel(*w) ? nullptr : w->parent) {
        point->x += w->rect.left;
        point->y += w->rect.top;
    }
}

void CWnd::ClientToScreen(CRect* rect) const {
    CPoint origin;
    ClientToScreen(&origin);
    rect->OffsetRect(origin.x, origin.y);
}

void CWnd::ScreenToClient(CPoint* point) const {
    CPoint origin;
    // The client origin on screen is found once and subtracted.
    ClientToScreen(&origin);
    point->x -= origin.x;
    point->y -= origin.y;
}

void CWnd::ScreenToClient(CRect* rect) const {
    CPoint origin;
    ClientToScreen(&origin);
    rect->OffsetRect(-origin.x, -origin.y);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    if (m_hWnd == nullptr) return;
    CRect area;
    CWnd* owner = alternateOwner != nullptr ? alternateOwner : GetParent();
    // Centred over the owner when it is visible, otherwise over the primary screen's available
    // area. An area 1920 wide and a window 400 wide give left 760.
    if (owner != nullptr && owner->IsWindowVisible()) {
        owner->GetWindowRect(&area);
    } else {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The toolkit's right and bottom are inclusive, hence the +1 to get exclusive edges.
        area = CRect(screen.left(), screen.top(), screen.right() + 1, screen.bottom() + 1);
    }
    CRect own;
    GetWindowRect(&own);
    CPoint topLeft(area.left + (area.Width() - own.Width()) / 2,
                   area.top + (area.Height() - own.Height()) / 2);
    // A child's position is screen-based up to here and is converted to its parent's client
    // coordinates.
    if (!IsTopLevel(*m_hWnd)) GetParent()->ScreenToClient(&topLeft);
    SetWindowPos(nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CWnd::BringWindowToTop() {
    if (m_hWnd == nullptr) return;
    framework::RaiseWindow(m_hWnd);
    if (IsTopLevel(*m_hWnd)) m_hWnd->widget->activateWindow();
}

void CWnd::SetWindowText(const std::string& text) {
    // Goes through WM_SETTEXT so a handler can see or take the change; the string is passed by
    // address for the duration of the call.
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&text));
}

std::string CWnd::GetWindowText() const { return m_hWnd != nullptr ? m_hWnd->text : std::string(); }

DWORD CWnd::GetStyle() const { return m_hWnd != nullptr ? m_hWnd->style : 0; }
DWORD CWnd::GetExStyle() const { return m_hWnd != nullptr ? m_hWnd->exStyle : 0; }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    if (m_hWnd == nullptr) return FALSE;
    const DWORD old = m_hWnd->style;
    // Only the stored style word changes; TRUE when any bit differs afterwards.
    m_hWnd->style = (old & ~remove) | add;
    return old != m_hWnd->style ? TRUE : FALSE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
    if (m_hWnd == nullptr) return FALSE;
    const DWORD old = m_hWnd->exStyle;
    m_hWnd->exStyle = (old & ~remove) | add;
    return old != m_hWnd->exStyle ? TRUE : FALSE;
}

UINT CWnd::GetDlgCtrlID() const { return m_hWnd != nullptr ? m_hWnd->id : 0; }

CWnd* CWnd::GetParent() const {
    // For a top-level window this is its owner, when the owner is live.
    return m_hWnd != nullptr && m_hWnd->parent != nullptr ? FromHandle(m_hWnd->parent) : nullptr;
}

CWnd* CWnd::GetDlgItem(UINT id) const {
    if (m_hWnd == nullptr) return nullptr;
    for (HWND other : LiveWindows()) {
        // Only WS_CHILD windows count, so owned popups with the same id are skipped; with
        // duplicate ids, the set's order decides which is returned.
        if (other->parent == m_hWnd && other->id == id && !IsTopLevel(*other)) return other->wnd;
    }
    return nullptr;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
    if (m_hWnd == nullptr) return 0;
    // Reusing an id restarts the existing timer with the new interval and keeps its single
    // connection.
    auto& timer = m_hWnd->timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        HWND hWnd = m_hWnd;
        // Captures the handle, not the object, so a timeout after destruction finds no live window
        // and does nothing.
        QObject::connect(timer.get(), &QTimer::timeout, [hWnd, id] {
            if (framework::IsLiveWindow(hWnd)) hWnd->wnd->SendMessage(WM_TIMER, id, 0);
        });
    }
    timer->start(static_cast<int>(elapse));
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    if (m_hWnd == nullptr) return FALSE;
    const auto found = m_hWnd->timers.find(id);
    if (found == m_hWnd->timers.end()) return FALSE;
    // OnTimer may kill its own timer while the timer is signalling.
    framework::RetireTimer(std::move(found->second));
    m_hWnd->timers.erase(found);
    return TRUE;
}

// Climbs from wnd through child links only, so an owned window is not a descendant, and wnd equal
// to this answers FALSE.
BOOL CWnd::IsChild(const CWnd* wnd) const {
    for (HWND w = wnd != nullptr ? wnd->m_hWnd : nullptr; w != nullptr && !IsTopLevel(*w);
         w = w->parent) {
        if (w->parent == m_hWnd) return TRUE;
    }
    return FALSE;
}

LONG_PTR CWnd::SetWindowLong(int index, LONG_PTR value) {
    if (m_hWnd == nullptr) return 0;
    switch (index) {
        case GWL_STYLE:
            // Stores the raw value and returns the previous one; the widget is not touched.
            return std::exchange(m_hWnd->style, static_cast<DWORD>(value));
        case GWL_EXSTYLE:
            return std::exchange(m_hWnd->exStyle, static_cast<DWORD>(value));
        case GWL_HWNDPARENT: {
            // Only dropping the owner is supported: the window stands alone.
            HWND previous = m_hWnd->parent;
            // Answers 0, changing nothing, for a nonzero value or for a child window.
            if (value != 0 || !IsTopLevel(*m_hWnd)) return 0;
            m_hWnd->parent = nullptr;
            const bool visible = m_hWnd->widget->isVisible();
            const Qt::WindowFlags flags = m_hWnd->widget->windowFlags() & ~Qt::WindowType_Mask;
            // A reparented widget is hidden, so visibility is restored afterwards and the geometry
            // applied again.
            m_hWnd->widget->setParent(nullptr, flags | Qt::Window);
            ApplyGeometry(*m_hWnd);
            m_hWnd->widget->setVisible(visible);
            return reinterpret_cast<LONG_PTR>(previous);
        }
        default:
            return 0;
    }
}

BOOL AfxRegisterClass(const WNDCLASS* windowClass) {
    if (windowClass == nullptr || windowClass->lpszClassName.empty()) return FALSE;
    // try_emplace keeps the first registration's style; registering the same name again returns
    // TRUE and changes nothing.
    RegisteredClasses().try_emplace(windowClass->lpszClassName, windowClass->style);
    return TRUE;
}

LONG_PTR GetClassLong(HWND hWnd, int index) {
    // The class style is copied into each window at creation, so SetClassLong changes only this
    // window's copy.
    if (!framework::IsLiveWindow(hWnd) || index != GCL_STYLE) return 0;
    return hWnd->classStyle;
}

LONG_PTR SetClassLong(HWND hWnd, int index, LONG_PTR value) {
    if (!framework::IsLiveWindow(hWnd) || index != GCL_STYLE) return 0;
    return std::exchange(hWnd->classStyle, static_cast<DWORD>(value));
}

BOOL CWnd::RedrawWindow(const CRect*, void*, UINT flags) {
    if (m_hWnd == nullptr) return FALSE;
    // The rect and region are ignored. RDW_UPDATENOW paints at once, RDW_INVALIDATE only
    // schedules, and neither flag does nothing.
    if ((flags & RDW_UPDATENOW) != 0) {
        m_hWnd->widget->repaint();
    } else if ((flags & RDW_INVALIDATE) != 0) {
        m_hWnd->widget->update();
    }
    return TRUE;
}

void CWnd::Invalidate(BOOL) {
    // Schedules a paint; the erase argument is ignored.
    if (m_hWnd != nullptr) m_hWnd->widget->update();
}

void CWnd::UpdateWindow() {
    // Paints at once rather than scheduling.
    if (m_hWnd != nullptr) m_hWnd->widget->repaint();
}
