/*
 * Draws the client's own panel over a browser window whose page cannot be shown: a gradient
 * background, and a centred card with a title, the failure's detail, either advice or a live
 * countdown to the next automatic try, and a try-now button. Show records the failure and the
 * optional time of the next try, then calls Cover. Cover creates the child window on first use,
 * sizes it to the browser and raises it. A one-second timer repaints the countdown only while a
 * next try is known. The button's hover state follows the mouse, and a click on it clears the
 * countdown and calls m_tryNow.
 */
#include "browser/detail/PageFailurePanel.h"

#include <fmt/format.h>

#include <algorithm>

#include "browser/detail/PageRecovery.h"
#include "framework/windows/Paint.h"

namespace {

constexpr UINT_PTR kCountdownTimer = 1;
// The card's size is fixed, and the rectangles below are relative to its top-left corner; Offset
// moves them onto the card for painting and hit-testing. The button, 120 to 240 across a 360-wide
// card, and the 80-pixel rule both sit centred.
constexpr CSize kCard(360, 176);
constexpr CRect kTitle(0, 22, 360, 50);
constexpr CRect kRule(140, 57, 220, 58);
constexpr CRect kDetail(0, 66, 360, 86);
constexpr CRect kCountdown(0, 90, 360, 108);
constexpr CRect kButton(120, 124, 240, 156);

// The pictures' night sea: navy, teal, gold and ivory.
constexpr COLORREF kSeaTop = RGB(10, 30, 52);
constexpr COLORREF kSeaBottom = RGB(3, 9, 18);
constexpr COLORREF kPlate = RGB(6, 18, 33);
constexpr COLORREF kTeal = RGB(44, 164, 174);
constexpr COLORREF kGold = RGB(216, 174, 90);
constexpr COLORREF kGoldDark = RGB(160, 118, 46);
constexpr COLORREF kGoldLight = RGB(248, 222, 150);
constexpr COLORREF kIvory = RGB(244, 234, 208);
constexpr COLORREF kMuted = RGB(118, 150, 164);
constexpr COLORREF kButtonText = RGB(42, 26, 4);

const char* DetailText(PageFailure failure) {
    switch (failure) {
        case PageFailure::NoRenderer:
            return "浏览组件没能启动，系统更新后请重新启动客户端。";
        case PageFailure::NoSandbox:
            return "系统不允许浏览组件的安全沙盒启动，请联系电脑管理员。";
        case PageFailure::UntrustedCertificate:
            return "网站的安全证书未通过验证，已停止访问。";
        case PageFailure::CertificateOutOfDate:
            return "网站的安全证书已过期或尚未生效，已停止访问。";
        case PageFailure::InsecureRedirect:
            return "网站要求转到不加密的地址，已停止访问。";
    }
    return "";
}

// What the player may do about a failure not tried again by itself; empty
// for the others.
const char* AdviceText(PageFailure failure) {
    switch (failure) {
        case PageFailure::UntrustedCertificate:
        case PageFailure::InsecureRedirect:
            return "请确认网络连接安全可靠后重试。";
        case PageFailure::CertificateOutOfDate:
            return "请检查电脑的日期和时间是否正确。";
        case PageFailure::NoRenderer:
        case PageFailure::NoSandbox:
            break;
    }
    return "";
}

// Rounds the time left up to whole seconds, so 0.2 s left reads as 1 s. Only a time that has come
// or passed, or no time at all, reads as retrying. For 125 s left, 125 / 60 gives 2 minutes and
// 125 % 60 gives 5 seconds, padded to 05.
std::string CountdownText(std::optional<std::chrono::steady_clock::time_point> nextTry) {
    using std::chrono::ceil;
    using std::chrono::seconds;
    const long long left = nextTry ? ceil<seconds>(*nextTry - RecoveryNow()).count() : 0;
    if (left <= 0) return "正在重试…";
    if (left < 60) return fmt::format("{} 秒后自动重试", left);
    return fmt::format("{} 分 {:02} 秒后自动重试", left / 60, left % 60);
}

// Blends each channel linearly, step steps of the way from a to b, with integer division
// truncating toward zero. std::max keeps a zero step count from dividing by zero. Halfway from 10
// to 3 over 100 steps: 10 + (-7 * 50) / 100 = 10 - 3 = 7.
COLORREF Mix(COLORREF a, COLORREF b, int step, int steps) {
    const auto channel = [&](int x, int y) { return x + (y - x) * step / std::max(1, steps); };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}

CRect Offset(CRect rect, CPoint by) {
    rect.OffsetRect(by.x, by.y);
    return rect;
}

void DrawLine(CDC* dc, const std::string& text, CRect box, COLORREF colour, int size) {
    CFont font(CFont::GetStockGuiFont()->Family(), size);
    // The previous font is put back before returning, so the device context never holds the local
    // font after it is destroyed.
    CFont* previous = dc->SelectObject(&font);
    dc->SetTextColor(colour);
    dc->DrawText(text, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SelectObject(previous);
}

}  // namespace

BEGIN_MESSAGE_MAP(CPageFailurePanel, CWnd)
    MessageEntry<WM_PAINT>(&CPageFailurePanel::OnPaint),
    MessageEntry<WM_ERASEBKGND>(&CPageFailurePanel::OnEraseBkgnd),
    MessageEntry<WM_TIMER>(&CPageFailurePanel::OnTimer),
    MessageEntry<WM_MOUSEMOVE>(&CPageFailurePanel::OnMouseMove),
    MessageEntry<WM_MOUSELEAVE>(&CPageFailurePanel::OnMouseLeave),
    MessageEntry<WM_LBUTTONUP>(&CPageFailurePanel::OnLButtonUp),
END_MESSAGE_MAP()

void CPageFailurePanel::Show(HWND control, PageFailure failure,
                             std::chrono::steady_clock::time_point nextTry) {
    m_failure = failure;
    m_nextTry = nextTry;
    Cover(control);
    // A countdown runs only when there is a next try, and the timer repaints each second so the
    // seconds tick. No timer is set when Cover could not make the window.
    if (m_hWnd != nullptr) SetTimer(kCountdownTimer, 1000);
}

void CPageFailurePanel::Show(HWND control, PageFailure failure) {
    m_failure = failure;
    m_nextTry.reset();
    Cover(control);
    // Without a next try the panel shows advice or the retrying text, which needs no repainting,
    // so any timer left from an earlier Show is stopped.
    if (m_hWnd != nullptr) KillTimer(kCountdownTimer);
}

void CPageFailurePanel::Cover(HWND control) {
    CWnd* browser = CWnd::FromHandle(control);
    if (browser == nullptr) return;
    CRect rect;
    browser->GetClientRect(&rect);
    // The panel is created lazily, as a hidden child of the browser window, on the first Show. If
    // creation fails, nothing is shown and the next Show tries again.
    if (m_hWnd == nullptr && !Create("", "", WS_CHILD, rect, browser, 0)) return;
    // Sizing on every Show covers a browser that was resized while the panel was hidden.
    Fit(rect);
    ShowWindow(SW_SHOW);
    // Above the engine's view, which fills the same window.
    BringWindowToTop();
    Invalidate();
}

void CPageFailurePanel::Hide() {
    if (m_hWnd == nullptr) return;
    KillTimer(kCountdownTimer);
    ShowWindow(SW_HIDE);
}

void CPageFailurePanel::Fit(const CRect& rect) {
    if (m_hWnd != nullptr) MoveWindow(rect);
}

std::vector<std::string> CPageFailurePanel::Text() const {
    const std::string advice = AdviceText(m_failure);
    // Returns four lines in the order OnPaint draws them: title, detail, advice or countdown, and
    // button label. A failure with advice never shows the countdown; of the failures listed,
    // NoRenderer and NoSandbox are the ones that show it.
    return {"页面暂时无法显示", DetailText(m_failure),
            advice.empty() ? CountdownText(m_nextTry) : advice, "立即重试"};
}

CRect CPageFailurePanel::CardRect() const {
    CRect client;
    GetClientRect(&client);
    // Centres the card: in an 800 by 600 client the corner lands at (220, 212). A client smaller
    // than the card gives a negative offset, and the card is clipped.
    const CPoint corner(client.left + (client.Width() - kCard.cx) / 2,
                        client.top + (client.Height() - kCard.cy) / 2);
    return CRect(corner.x, corner.y, corner.x + kCard.cx, corner.y + kCard.cy);
}

CRect CPageFailurePanel::TryNowRect() const { return Offset(kButton, CardRect().TopLeft()); }

void CPageFailurePanel::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Paints the vertical gradient from kSeaTop to kSeaBottom as one-pixel rows, each blended by
    // its distance from the top.
    for (int y = client.top; y < client.bottom; ++y) {
        dc.FillSolidRect(CRect(client.left, y, client.right, y + 1),
                         Mix(kSeaTop, kSeaBottom, y - client.top, client.Height()));
    }
    const CRect card = CardRect();
    // Filling the whole card in dark gold and then the plate one pixel inside it leaves a
    // one-pixel gold frame. A two-pixel teal band tops the plate.
    dc.FillSolidRect(card, kGoldDark);
    CRect plate = card;
    plate.DeflateRect(1, 1);
    dc.FillSolidRect(plate, kPlate);
    dc.FillSolidRect(CRect(plate.left, plate.top, plate.right, plate.top + 2), kTeal);
    dc.FillSolidRect(Offset(kRule, card.TopLeft()), kGoldDark);
    dc.SetBkMode(TRANSPARENT);
    const std::vector<std::string> text = Text();
    DrawLine(&dc, text[0], Offset(kTitle, card.TopLeft()), kGoldLight, 20);
    DrawLine(&dc, text[1], Offset(kDetail, card.TopLeft()), kIvory, 13);
    DrawLine(&dc, text[2], Offset(kCountdown, card.TopLeft()), kMuted, 12);
    const CRect button = TryNowRect();
    dc.FillSolidRect(button, kGoldLight);
    CRect face = button;
    face.DeflateRect(1, 1);
    // When hot, the face takes the border's colour, so the hovered button reads as one lighter
    // block.
    dc.FillSolidRect(face, m_buttonHot ? kGoldLight : kGold);
    DrawLine(&dc, text[3], face, kButtonText, 14);
}

void CPageFailurePanel::OnTimer(UINT_PTR id) {
    if (id == kCountdownTimer) Invalidate();
}

void CPageFailurePanel::OnMouseMove(UINT, CPoint point) {
    SetButtonHot(TryNowRect().PtInRect(point));
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    track.dwHoverTime = HOVER_DEFAULT;
    // WM_MOUSELEAVE comes once per tracking request, so tracking is asked for again on every move;
    // that keeps OnMouseLeave able to clear the hover.
    TrackMouseEvent(&track);
}

void CPageFailurePanel::OnMouseLeave() { SetButtonHot(false); }

void CPageFailurePanel::OnLButtonUp(UINT, CPoint point) {
    // Acts only on a release inside the button, and only when a try-now callback is set. m_nextTry
    // is cleared first, so the repaint shows the retrying text even if the callback never calls
    // Show again.
    if (!TryNowRect().PtInRect(point) || !m_tryNow) return;
    m_nextTry.reset();
    Invalidate();
    m_tryNow();
}

void CPageFailurePanel::SetButtonHot(bool hot) {
    // Repaints only when the state changes, since mouse moves arrive continuously.
    if (hot == m_buttonHot) return;
    m_buttonHot = hot;
    Invalidate();
}
