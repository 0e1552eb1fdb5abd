#pragma once

#include <string>

#include "framework/windows/MessageMap.h"

// What a window is created with, as WM_CREATE hands it to OnCreate.
struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HWND hwndParent = nullptr;
    UINT id = 0;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    DWORD style = 0;
    std::string lpszName;
    std::string lpszClass;
    DWORD dwExStyle = 0;
};

struct TRACKMOUSEEVENT {
    DWORD cbSize = sizeof(TRACKMOUSEEVENT);
    DWORD dwFlags = 0;
    HWND hwndTrack = nullptr;
    DWORD dwHoverTime = 0;
};

// A window class as the application registers it; only the name and the
// class style matter here.
struct WNDCLASS {
    UINT style = 0;
    std::string lpszClassName;
};

// Registers a named window class: windows created with that name start with
// its class style. True when registered, or already registered.
BOOL AfxRegisterClass(const WNDCLASS* windowClass);

// GCL_STYLE of the window's class, as this window sees it.
LONG_PTR GetClassLong(HWND hWnd, int index);
LONG_PTR SetClassLong(HWND hWnd, int index, LONG_PTR value);

// Asks for one WM_MOUSELEAVE when the mouse leaves the window.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
BOOL ReleaseCapture();
// A stock cursor by its IDC_ id (the instance is ignored).
HCURSOR LoadCursor(void* instance, UINT id);
// Shows `cursor` over the window that is handling the current mouse message.
HCURSOR SetCursor(HCURSOR cursor);
BOOL GetCursorPos(CPoint* point);

// The sizes a top-level window may take, as WM_GETMINMAXINFO asks for them.
// Only the minimum tracking size is enforced: the window manager's resizing
// never makes the window smaller; the window's own SetWindowPos may.
struct MINMAXINFO {
    CPoint ptReserved;
    CPoint ptMaxSize;
    CPoint ptMaxPosition;
    CPoint ptMinTrackSize;
    CPoint ptMaxTrackSize;
};

// A message as the message pump sees it before dispatch.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class CWnd;

namespace framework {

// The last member of a window class with a message map (DECLARE_MESSAGE_MAP
// puts it there): when the object is destroyed, its window goes first, while
// the object is still whole, so that the class's own WM_DESTROY handlers run
// and find the members declared before it alive.
class DestroyWindowFirst {
public:
    explicit DestroyWindowFirst(CWnd* wnd) : m_wnd(wnd) {}
    ~DestroyWindowFirst();
    DestroyWindowFirst(const DestroyWindowFirst&) = delete;
    DestroyWindowFirst& operator=(const DestroyWindowFirst&) = delete;

private:
    CWnd* m_wnd;
};

}  // namespace framework

// Declares a window class's message map; goes last in the class, after every
// member its handlers use.
#define DECLARE_MESSAGE_MAP()                             \
protected:                                                \
    static const MessageMap* GetThisMessageMap();         \
    const MessageMap* GetMessageMap() const override;     \
                                                          \
private:                                                  \
    framework::DestroyWindowFirst m_destroyWindowFirst{this}

// Defines the message map of `Class`, chained to its base class's: the rows
// (MessageEntry, RawMessageEntry, CommandEntry), each followed by a comma,
// stand between this and END_MESSAGE_MAP().
#define BEGIN_MESSAGE_MAP(Class, Base)                                                   \
    const MessageMap* Class::GetMessageMap() const { return GetThisMessageMap(); }      \
    const MessageMap* Class::GetThisMessageMap() {                                      \
        static const MessageMap map{Base::GetThisMessageMap(), {
#define END_MESSAGE_MAP() \
    }};                   \
    return &map;          \
    }

// A window of the client. It owns one toolkit window; its handle (m_hWnd)
// maps back to the object, and every message reaches WindowProc, which
// dispatches it through the class's message map to an On... handler.
// Messages no handler takes go to DefWindowProc. A handle names one window
// only: once destroyed, it never names another. Operations on an object
// without a window do nothing and answer their neutral value.
class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    // Operations

    BOOL CreateEx(DWORD exStyle, const std::string& className, const std::string& windowName,
                  DWORD style, const CRect& rect, CWnd* parent, UINT id, void* param = nullptr);
    BOOL Create(const std::string& className, const std::string& windowName, DWORD style,
                const CRect& rect, CWnd* parent, UINT id);
    // Creates a hosted control of class id `clsid` as a child window, with a
    // site from the installed control-container manager.
    BOOL CreateControl(const std::string& clsid, const std::string& windowName, DWORD style,
                       const CRect& rect, CWnd* parent, UINT id);
    // Destroys the window and its children (and owned windows), each with
    // every handler run, then calls PostNcDestroy. The object may be gone when
    // it returns.
    BOOL DestroyWindow();
    // Makes this object the one behind an existing window; the object that
    // had it lets go.
    BOOL SubclassWindow(HWND hWnd);
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object behind a live handle, or null.
    static CWnd* FromHandle(HWND hWnd);

    // Calls WindowProc at once, on the calling thread.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queues the message for the UI thread's event loop; safe from any thread.
    // A message for a window destroyed meanwhile is dropped.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Posts the message once the window's picture is on the screen: after its
    // first paint has reached the display server, or after `timeoutMs` should
    // the window not be drawn by then. On the UI thread.
    BOOL PostMessageWhenDrawn(UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs);

    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL IsZoomed() const;
    BOOL IsIconic() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;

    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const CRect& rect, BOOL repaint = TRUE);
    void GetWindowRect(CRect* rect) const;
    void GetClientRect(CRect* rect) const;
    void ClientToScreen(CPoint* point) const;
    void ClientToScreen(CRect* rect) const;
    void ScreenToClient(CPoint* point) const;
    void ScreenToClient(CRect* rect) const;
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void BringWindowToTop();

    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    UINT GetDlgCtrlID() const;
    CWnd* GetParent() const;
    CWnd* GetDlgItem(UINT id) const;

    // Mouse capture: the captured window gets every mouse message as client
    // messages until released.
    CWnd* SetCapture();
    static CWnd* GetCapture();
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetActiveWindow();
    BOOL SetForegroundWindow();
    // True when `wnd` is a descendant of this window.
    BOOL IsChild(const CWnd* wnd) const;

    // GWL_STYLE, GWL_EXSTYLE, or GWL_HWNDPARENT with 0 to drop the owner
    // (the window becomes an independent top-level window).
    LONG_PTR SetWindowLong(int index, LONG_PTR value);

    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);

    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow(const CRect* rect = nullptr, void* region = nullptr,
                      UINT flags = RDW_INVALIDATE);

    // Overridables

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Sees key and mouse messages of this window and its descendants before
    // they are dispatched; true consumes the message.
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Called when a window becomes this object's, before it gets WM_CREATE.
    virtual void PreSubclassWindow();
    // Called after the window is gone; the object may delete itself here.
    // Not called when the window goes because the object is being destroyed.
    virtual void PostNcDestroy();

protected:
    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;

    // The handling the platform gives a message no handler took.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // DefWindowProc of the message being handled now.
    LRESULT Default();

    // Default handlers: a derived class names them in its map to extend them.
    int OnCreate(CREATESTRUCT* cs);
    void OnDestroy();
    void OnClose();
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnShowWindow(BOOL show, UINT status);
    void OnActivate(UINT state, HWND other, BOOL minimized);
    BOOL OnEraseBkgnd();
    LRESULT OnNcHitTest(CPoint point);
    BOOL OnSetCursor(UINT hitTest, UINT mouseMessage);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnGetMinMaxInfo(MINMAXINFO* info);

private:
    friend class framework::DestroyWindowFirst;

    bool DispatchThroughMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Destroys the window of an object that is being destroyed itself.
    void DestroyWindowOfDyingObject();
    // Sets m_hWnd; another thread may be reading it in PostMessage.
    void SetHandle(HWND hWnd);

    bool m_bObjectDying = false;
};
