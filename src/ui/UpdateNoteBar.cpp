/*
 * Draws the login screen's note line on a rimmed plate, with the note's text on the left and a
 * fixed-width link at the right. Mouse moves light the link and track the pointer's leaving, which
 * unlights it again. A release over the link posts the bar's id to its parent as a command.
 */
#include "ui/UpdateNoteBar.h"

#include "framework/windows/Paint.h"
#include "skin/SkinPlate.h"

namespace {

constexpr char kLink[] = "立即更新";
// The link takes the rightmost 64 pixels of the bar, and the note's text area gives up the same
// width.
constexpr int kLinkWidth = 64;
constexpr int kTextSize = 12;
// A note too long for the bar (a command with a long folder) is drawn
// smaller, down to this, before it is cut.
constexpr int kSmallestTextSize = 10;

constexpr COLORREF kRim = RGB(160, 118, 46);
constexpr COLORREF kPlate = RGB(6, 18, 33);
constexpr COLORREF kText = RGB(140, 172, 182);
constexpr COLORREF kLinkColour = RGB(216, 174, 90);
constexpr COLORREF kLinkHot = RGB(248, 222, 150);

}  // namespace

BEGIN_MESSAGE_MAP(CUpdateNoteBar, CWnd)
    MessageEntry<WM_PAINT>(&CUpdateNoteBar::OnPaint),
    MessageEntry<WM_ERASEBKGND>(&CUpdateNoteBar::OnEraseBkgnd),
    MessageEntry<WM_MOUSEMOVE>(&CUpdateNoteBar::OnMouseMove),
    MessageEntry<WM_MOUSELEAVE>(&CUpdateNoteBar::OnMouseLeave),
    MessageEntry<WM_LBUTTONUP>(&CUpdateNoteBar::OnLButtonUp),
END_MESSAGE_MAP()

BOOL CUpdateNoteBar::Create(const CRect& rect, CWnd* parent, UINT id) {
    // The bar is created without WS_VISIBLE, so it stays hidden until SetNote shows it.
    return CWnd::Create("", "", WS_CHILD, rect, parent, id);
}

void CUpdateNoteBar::SetNote(const std::string& note) {
    m_note = note;
    SetWindowText(note);
    ShowWindow(SW_SHOW);
    Invalidate();
}

CRect CUpdateNoteBar::LinkRect() const {
    CRect client;
    GetClientRect(&client);
    return CRect(client.right - kLinkWidth, client.top, client.right, client.bottom);
}

void CUpdateNoteBar::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CRect text = DrawRimmedPlate(&dc, client, kRim, kPlate);
    text.DeflateRect(8, 0);
    text.right -= kLinkWidth;
    // The note's text area is the plate's inside less 8 pixels on each side and the link; its size
    // is chosen between 12 and 10.
    const int size = FittingSkinLineSize(&dc, m_note, text.Width(), kTextSize, kSmallestTextSize);
    DrawSkinLine(&dc, m_note, text, kText, size, DT_LEFT);
    DrawSkinLine(&dc, kLink, LinkRect(), m_linkHot ? kLinkHot : kLinkColour, kTextSize, DT_CENTER);
}

void CUpdateNoteBar::OnMouseMove(UINT, CPoint point) {
    SetLinkHot(LinkRect().PtInRect(point));
    // Leave tracking is asked for again on each move, so WM_MOUSELEAVE comes and unlights the
    // link.
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    track.dwHoverTime = HOVER_DEFAULT;
    TrackMouseEvent(&track);
}

void CUpdateNoteBar::OnMouseLeave() { SetLinkHot(false); }

void CUpdateNoteBar::OnLButtonUp(UINT, CPoint point) {
    if (!LinkRect().PtInRect(point)) return;
    // The bar's id goes in wParam's low word, with lParam 0.
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_COMMAND, GetDlgCtrlID());
}

void CUpdateNoteBar::SetLinkHot(bool hot) {
    // Only a change of state repaints the bar.
    if (hot == m_linkHot) return;
    m_linkHot = hot;
    Invalidate();
}
