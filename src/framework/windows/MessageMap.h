#pragma once

#include <functional>
#include <vector>

#include "framework/base/WinConst.h"

class CDC;
class CWnd;
struct CREATESTRUCT;
struct MINMAXINFO;

// One row of a window class's message map: the message (and, for WM_COMMAND,
// the command id) it handles and the typed handler it calls.
struct MessageMapEntry {
    UINT message;
    UINT id;
    std::function<LRESULT(CWnd&, WPARAM, LPARAM)> call;
};

// A class's table of handlers, chained to its base class's table.
struct MessageMap {
    const MessageMap* base;
    std::vector<MessageMapEntry> entries;
};

// How each message's parameters unpack into its handler's arguments. A
// handler has the natural signature of its message; the cast of WPARAM and
// LPARAM happens here and nowhere else.
template <UINT Message>
struct MessageCracker;

#define VEXLIN_CRACKER(message, body)                                  \
    template <>                                                        \
    struct MessageCracker<message> {                                   \
        template <class T, class H>                                    \
        static LRESULT Call(T& w, H h, [[maybe_unused]] WPARAM wParam, \
                            [[maybe_unused]] LPARAM lParam) {          \
            body                                                       \
        }                                                              \
    }

// int OnCreate(CREATESTRUCT* cs)
VEXLIN_CRACKER(WM_CREATE, return (w.*h)(reinterpret_cast<CREATESTRUCT*>(lParam)););
// void OnDestroy()
VEXLIN_CRACKER(WM_DESTROY, (w.*h)(); return 0;);
// void OnClose()
VEXLIN_CRACKER(WM_CLOSE, (w.*h)(); return 0;);
// void OnPaint()
VEXLIN_CRACKER(WM_PAINT, (w.*h)(); return 0;);
// void OnSize(UINT type, int cx, int cy)
VEXLIN_CRACKER(WM_SIZE, (w.*h)(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
               return 0;);
// void OnMove(int x, int y)
VEXLIN_CRACKER(WM_MOVE, (w.*h)(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;);
// void OnTimer(UINT_PTR id)
VEXLIN_CRACKER(WM_TIMER, (w.*h)(static_cast<UINT_PTR>(wParam)); return 0;);
// void OnShowWindow(BOOL show, UINT status)
VEXLIN_CRACKER(WM_SHOWWINDOW, (w.*h)(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
               return 0;);
// void OnActivate(UINT state, HWND other, BOOL minimized)
VEXLIN_CRACKER(WM_ACTIVATE, (w.*h)(LOWORD(wParam), reinterpret_cast<HWND>(lParam),
                                   static_cast<BOOL>(HIWORD(wParam)));
               return 0;);
// BOOL OnEraseBkgnd()
VEXLIN_CRACKER(WM_ERASEBKGND, return (w.*h)(););
// LRESULT OnNcHitTest(CPoint screenPoint)
VEXLIN_CRACKER(WM_NCHITTEST, return (w.*h)(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))););
// BOOL OnSetCursor(UINT hitTest, UINT mouseMessage)
VEXLIN_CRACKER(WM_SETCURSOR, return (w.*h)(LOWORD(lParam), HIWORD(lParam)););
// void OnMouseMove(UINT flags, CPoint point), and the same for the buttons
VEXLIN_CRACKER(WM_MOUSEMOVE, (w.*h)(static_cast<UINT>(wParam),
                                    CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
               return 0;);
VEXLIN_CRACKER(WM_LBUTTONDOWN, (w.*h)(static_cast<UINT>(wParam),
                                      CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
               return 0;);
VEXLIN_CRACKER(WM_LBUTTONUP, (w.*h)(static_cast<UINT>(wParam),
                                    CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
               return 0;);
// void OnMouseLeave()
VEXLIN_CRACKER(WM_MOUSELEAVE, (w.*h)(); return 0;);
// void OnGetMinMaxInfo(MINMAXINFO* info)
VEXLIN_CRACKER(WM_GETMINMAXINFO, (w.*h)(reinterpret_cast<MINMAXINFO*>(lParam)); return 0;);
// HCURSOR OnQueryDragIcon()
VEXLIN_CRACKER(WM_QUERYDRAGICON, return reinterpret_cast<LRESULT>((w.*h)()););
// void OnSysCommand(UINT id, LPARAM lParam)
VEXLIN_CRACKER(WM_SYSCOMMAND, (w.*h)(static_cast<UINT>(wParam), lParam); return 0;);
// LRESULT OnHotKey(int id, UINT modifiers, UINT virtualKey)
VEXLIN_CRACKER(WM_HOTKEY, return (w.*h)(static_cast<int>(wParam), LOWORD(lParam), HIWORD(lParam)););
// void OnKeyDown(UINT virtualKey, UINT repeat, UINT flags)
VEXLIN_CRACKER(WM_KEYDOWN, (w.*h)(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
               return 0;);

// HBRUSH CtlColor(CDC* dc, UINT ctlColor), as a control's parent reflects it back
VEXLIN_CRACKER(WM_REFLECT_BASE + WM_CTLCOLOR,
               return reinterpret_cast<LRESULT>(
                   (w.*h)(reinterpret_cast<CDC*>(wParam), static_cast<UINT>(lParam))););

#undef VEXLIN_CRACKER

// A row for `Message`, calling a handler of `T` with the cracked parameters.
template <UINT Message, class T, class H>
MessageMapEntry MessageEntry(H T::*handler) {
    return {Message, 0, [handler](CWnd& w, WPARAM wParam, LPARAM lParam) {
                return MessageCracker<Message>::Call(static_cast<T&>(w), handler, wParam, lParam);
            }};
}

// A row for a message with no cracker: the handler takes WPARAM and LPARAM
// and answers an LRESULT, as private messages do.
template <class T>
MessageMapEntry RawMessageEntry(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM)) {
    return {message, 0, [handler](CWnd& w, WPARAM wParam, LPARAM lParam) {
                return (static_cast<T&>(w).*handler)(wParam, lParam);
            }};
}

// A row for WM_COMMAND with command `id`: void handler().
template <class T>
MessageMapEntry CommandEntry(UINT id, void (T::*handler)()) {
    return {WM_COMMAND, id, [handler](CWnd& w, WPARAM, LPARAM) {
                (static_cast<T&>(w).*handler)();
                return LRESULT{0};
            }};
}
