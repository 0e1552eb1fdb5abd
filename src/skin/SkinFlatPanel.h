#pragma once

#include "framework/windows/Wnd.h"

// The borderless frame of the game window: it strips the system frame,
// resizes from its own border zones inside the client area, and is dragged by
// any exposed part of its background. Always allocated on the heap: it
// deletes itself once its window is gone.
class CSkinFlatPanel : public CWnd {
public:
    // Edges being dragged.
    enum SizingEdge { kLeft, kTop, kRight, kBottom, kTopLeft, kTopRight, kBottomLeft,
                      kBottomRight, kNone };

    // Operations

    // Places the window at the work area's top-left corner with the
    // maximised work-area size.
    static void WorkAreaMaximize(CWnd* wnd);

    int m_nSizingEdge = kNone;
    int m_nBorderLeft = 0;
    int m_nBorderTop = 0;
    int m_nBorderRight = 0;
    int m_nBorderBottom = 0;

    // Overridables

    // The zone under (x, y), in screen coordinates if `screen`, else client.
    virtual LRESULT HitTestBorder(int x, int y, BOOL screen);
    void PostNcDestroy() override;

protected:
    int OnCreate(CREATESTRUCT* cs);
    BOOL OnEraseBkgnd();
    void OnShowWindow(BOOL show, UINT status);
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnActivate(UINT state, HWND other, BOOL minimized);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    BOOL OnSetCursor(UINT hitTest, UINT mouseMessage);
    LRESULT OnNcHitTest(CPoint point);

private:
    // The client rectangle in the parent's coordinates (the screen's for a
    // top-level window).
    CRect ClientRectInParent() const;

    DECLARE_MESSAGE_MAP();
};
