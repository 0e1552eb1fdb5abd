#pragma once

#include <string>

#include "framework/windows/Wnd.h"

// One quiet line on the login screen saying that the update was put off, and
// why, with a link that asks for it now: a click posts WM_COMMAND with the
// bar's id to its parent.
class CUpdateNoteBar : public CWnd {
public:
    // Creates the bar hidden at `rect` of `parent`.
    BOOL Create(const CRect& rect, CWnd* parent, UINT id);
    // Shows the bar with `note`.
    void SetNote(const std::string& note);

    // Where the link stands, in the bar's coordinates.
    CRect LinkRect() const;

protected:
    void OnPaint();
    BOOL OnEraseBkgnd() { return TRUE; }
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonUp(UINT flags, CPoint point);

private:
    void SetLinkHot(bool hot);

    std::string m_note;
    bool m_linkHot = false;

    DECLARE_MESSAGE_MAP();
};
