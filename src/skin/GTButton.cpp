/*
 * An owner-drawn button that composes each state's look once and then only copies it. CtlColor,
 * reached through the reflected control-colour message, snapshots the parent's pixels under the
 * button into m_dcBk. For each state that has a picture, it blends the picture over that snapshot
 * and keeps the result in m_dcState. DrawItem picks a state and copies its cache, or copies the
 * bare snapshot while a blink hides the picture. SetImages (borrowed pictures) and LoadImages
 * (owned pictures) both go through UseImages, which drops the caches via ReleaseDrawingResources,
 * premultiplies the pictures and sizes the window, so the next CtlColor recomposes.
 */
#include "skin/GTButton.h"

#include <algorithm>

#include "framework/windows/Paint.h"
#include "skin/ImageRoutines.h"
#include "skin/MemDC.h"
#include "skin/PremultiplyAlpha.h"
#include "skin/TextStyleScope.h"

namespace {

// State indices into m_pImages, m_ownedImages and m_dcState.
constexpr int kHover = 0;
constexpr int kNormal = 1;
constexpr int kPressed = 2;
// Each tick swaps picture and bare background, so one full on-off cycle takes a second.
constexpr UINT kBlinkPeriodMs = 500;

bool HoldsPicture(const CImage* image) { return image != nullptr && !image->IsNull(); }

}  // namespace

GTButton::GTButton() = default;

BEGIN_MESSAGE_MAP(GTButton, CWnd)
    MessageEntry<WM_ERASEBKGND>(&GTButton::OnEraseBkgnd),
    MessageEntry<WM_MOUSELEAVE>(&GTButton::OnMouseLeave),
    MessageEntry<WM_MOUSEMOVE>(&GTButton::OnMouseMove),
    MessageEntry<WM_LBUTTONDOWN>(&GTButton::OnLButtonDown),
    MessageEntry<WM_TIMER>(&GTButton::OnTimer),
    MessageEntry<WM_REFLECT_BASE + WM_CTLCOLOR>(&GTButton::CtlColor),
    MessageEntry<WM_DESTROY>(&GTButton::OnDestroy),
END_MESSAGE_MAP()

void GTButton::PreSubclassWindow() {
    const DWORD style = GetStyle();
    // Kind 2, the latching kind OnLButtonDown toggles, is chosen when both low style bits are set,
    // as BS_AUTOCHECKBOX has them. The style is read before BS_OWNERDRAW is added, which makes
    // DrawItem paint the button.
    m_nKind = (style & 3) == 3 ? 2 : 0;
    ModifyStyle(0, BS_OWNERDRAW);
}

BOOL GTButton::LoadImages(UINT hoverId, UINT normalId, UINT pressedId, int layout) {
    auto load = [](UINT id) {
        auto image = std::make_unique<CImage>();
        // A resource id of 0 or a failed load gives null, and the empty image is freed.
        return id != 0 && LoadPngResource(image.get(), id) ? std::move(image) : nullptr;
    };
    OwnedPictures loaded{load(hoverId), load(normalId), load(pressedId)};
    // Returning here leaves the previous pictures in place; any hover or pressed picture just
    // loaded is deleted with `loaded`.
    if (!loaded[kNormal]) return FALSE;
    // The raw pointers are taken before `loaded` is moved; moving the unique_ptrs does not move
    // the images.
    const Pictures pictures{loaded[kHover].get(), loaded[kNormal].get(), loaded[kPressed].get()};
    return UseImages(pictures, std::move(loaded), layout);
}

BOOL GTButton::SetImages(CImage* normal, CImage* hover, CImage* pressed, int layout) {
    if (!HoldsPicture(normal)) return FALSE;
    const Pictures pictures{hover, normal, pressed};
    // KeepOwned runs before UseImages' release deletes owned pictures, so a picture the button
    // loaded and is handed back survives.
    return UseImages(pictures, KeepOwned(pictures), layout);
}

bool GTButton::OwnsImage(int state) const {
    // Both tests are needed because m_pImages is public and a slot may have been pointed elsewhere
    // after loading.
    return m_ownedImages[state] != nullptr && m_ownedImages[state].get() == m_pImages[state];
}

GTButton::OwnedPictures GTButton::KeepOwned(const Pictures& pictures) {
    OwnedPictures kept;
    // Any owned slot is searched, so a loaded hover picture passed back as the normal one moves to
    // the normal slot. Owned pictures that nobody asked for stay behind and are deleted by
    // ReleaseDrawingResources.
    for (std::size_t state = 0; state < pictures.size(); ++state) {
        for (auto& owned : m_ownedImages) {
            if (owned != nullptr && owned.get() == pictures[state]) kept[state] = std::move(owned);
        }
    }
    return kept;
}

BOOL GTButton::UseImages(const Pictures& pictures, OwnedPictures owned, int layout) {
    m_nLayout = layout;
    // The release deletes only what is still in m_ownedImages and nulls those slots; the loop then
    // overwrites all three.
    ReleaseDrawingResources();
    for (std::size_t state = 0; state < pictures.size(); ++state) {
        m_pImages[state] = pictures[state];
        m_ownedImages[state] = std::move(owned[state]);
        // The alpha is premultiplied in place, borrowed pictures included, so the caller's image
        // changes.
        if (m_pImages[state] != nullptr) PremultiplyAlpha(m_pImages[state]);
    }
    // Layout 0 takes the normal picture's size. Any other layout goes through AutoSize, which also
    // fits the caption; only layout 1 draws the caption and re-sizes when the text changes.
    if (m_nLayout == 0) {
        const CImage* normal = m_pImages[kNormal];
        SetWindowPos(nullptr, 0, 0, normal->GetWidth(), normal->GetHeight(),
                     SWP_NOMOVE | SWP_NOZORDER);
    } else {
        AutoSize();
    }
    return TRUE;
}

void GTButton::ReleaseDrawingResources() {
    // With the snapshot and caches gone, the next CtlColor composes them again from the current
    // pictures.
    m_dcBk.reset();
    for (auto& cache : m_dcState) cache.reset();
    for (std::size_t state = 0; state < m_ownedImages.size(); ++state) {
        if (!m_ownedImages[state]) continue;
        m_ownedImages[state].reset();
        m_pImages[state] = nullptr;
    }
    // The gap returns to 5 on every image change, so a custom gap must be set after SetImages or
    // LoadImages.
    m_nGap = 5;
    m_bShowImage = true;
    KillTimer(kBlinkTimer);
}

std::unique_ptr<GTButton::Surface> GTButton::MakeSurface(CDC* like) const {
    CRect client;
    GetClientRect(&client);
    auto surface = std::make_unique<Surface>();
    // The bitmap is the client's size and is compatible with `like`, so copies between the two
    // contexts are plain BitBlts.
    surface->dc.CreateCompatibleDC(like);
    surface->bitmap.CreateCompatibleBitmap(like, client.Width(), client.Height());
    surface->dc.SelectObject(&surface->bitmap);
    return surface;
}

void GTButton::CaptureBackground(CDC* parentDC) {
    m_dcBk.reset();
    CRect client;
    GetClientRect(&client);
    CRect window;
    GetWindowRect(&window);
    // In the parent's client coordinates, the window's corner is where the button's pixels sit in
    // `parentDC`; without a parent, screen coordinates are used as they are.
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&window);
    m_dcBk = MakeSurface(parentDC);
    m_dcBk->dc.BitBlt(0, 0, client.Width(), client.Height(), parentDC, window.left, window.top,
                      SRCCOPY);
}

HBRUSH GTButton::CtlColor(CDC* dc, UINT) {
    CRect client;
    GetClientRect(&client);
    // Copy-back is off: this is a scratch canvas that is never shown, and its results live on in
    // the state caches.
    CMemDC memory(dc, &client, false);
    if (!m_dcBk) {
        CClientDC parentDC(GetParent());
        CaptureBackground(&parentDC);
    }
    // Each state is composed once. The snapshot is restored, the premultiplied picture is drawn
    // over it, and the result is copied into a new cache.
    for (int state = 0; state < 3; ++state) {
        if (!HoldsPicture(m_pImages[state]) || m_dcState[state]) continue;
        memory.BitBlt(0, 0, client.Width(), client.Height(), &m_dcBk->dc, 0, 0, SRCCOPY);
        m_pImages[state]->Draw(&memory, client.left, client.top);
        m_dcState[state] = MakeSurface(&memory);
        m_dcState[state]->dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    }
    return nullptr;
}

void GTButton::DrawItem(DRAWITEMSTRUCT* drawItem) {
    if (!HoldsPicture(m_pImages[kNormal])) return;
    int state = kNormal;
    // A checked button keeps the pressed look even under the mouse.
    if ((drawItem->itemState & ODS_SELECTED) != 0 || m_bChecked) {
        state = kPressed;
    } else if (m_bHover) {
        state = kHover;
    }
    // With no cache for the chosen state (no hover picture, say), the normal look is drawn.
    if (!m_dcState[state]) state = kNormal;
    // In a blink's off phase only the snapshot shows. Before CtlColor has run, `source` is null
    // and nothing is copied.
    Surface* source = m_bShowImage ? m_dcState[state].get() : m_dcBk.get();
    if (source != nullptr) {
        CRect client;
        GetClientRect(&client);
        drawItem->pDC->BitBlt(0, 0, client.Width(), client.Height(),
                              &source->dc, 0, 0, SRCCOPY);
    }
    if (m_nLayout != 1) return;
    CRect text = drawItem->rcItem;
    // The caption starts after the picture and the gap: a 32-pixel icon with gap 5 puts the text's
    // left edge 37 pixels in, centred in what remains.
    text.left += m_pImages[state]->GetWidth() + m_nGap;
    drawItem->pDC->SetBkMode(TRANSPARENT);
    // -1 means no colour was set, and white is used. A long long keeps -1 apart from every
    // COLORREF value.
    TextStyleScope style(drawItem->pDC, m_crText == -1 ? RGB(255, 255, 255)
                                                       : static_cast<COLORREF>(m_crText));
    drawItem->pDC->DrawText(GetWindowText(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void GTButton::AutoSize() {
    const CImage* normal = m_pImages[kNormal];
    // Example: a 32×32 icon, gap 5 and a caption measuring 60×16 give 97×32.
    int width = HoldsPicture(normal) ? normal->GetWidth() : 0;
    int height = HoldsPicture(normal) ? normal->GetHeight() : 0;
    const std::string text = GetWindowText();
    if (!text.empty()) {
        CClientDC dc(this);
        CRect measured;
        GetClientRect(&measured);
        // DT_CALCRECT only measures: `measured` is resized to the text from the client's top-left
        // and nothing is drawn.
        dc.DrawText(text, &measured, DT_CALCRECT | DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        height = std::max(height, measured.Height());
        width += m_nGap + measured.Width();
    }
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

LRESULT GTButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND hWnd = m_hWnd;
    const LRESULT result = CButton::WindowProc(message, wParam, lParam);
    // The handler may have destroyed the button, and its owner deleted it:
    // the object is only touched while its window still stands.
    if (message == WM_SETTEXT && CWnd::FromHandle(hWnd) == this && m_nLayout == 1) AutoSize();
    return result;
}

void GTButton::Repaint() {
    // No erase is asked for, because DrawItem copies over the whole client area.
    Invalidate(FALSE);
    UpdateWindow();
}

// Claiming the erase keeps the background from being wiped before the cached copy covers it.
BOOL GTButton::OnEraseBkgnd() { return TRUE; }

void GTButton::OnMouseMove(UINT, CPoint) {
    // Hover is set once per entry. TrackMouseEvent asks for one WM_MOUSELEAVE, which clears the
    // flag so the next move arms tracking again.
    if (!m_bHover) {
        m_bHover = true;
        Repaint();
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        track.dwHoverTime = HOVER_DEFAULT;
        TrackMouseEvent(&track);
    }
    Default();
}

void GTButton::OnMouseLeave() {
    m_bHover = false;
    Repaint();
    Default();
}

void GTButton::OnLButtonDown(UINT, CPoint) {
    // Only kind 2 latches; the new state is painted before default processing.
    if (m_nKind == 2) m_bChecked = !m_bChecked;
    Repaint();
    Default();
}

void GTButton::OnTimer(UINT_PTR) {
    m_bShowImage = !m_bShowImage;
    Repaint();
    Default();
}

void GTButton::StartBlink() {
    // Flipping at once makes the first change visible without waiting for a tick. Calling SetTimer
    // with the same id again restarts the period.
    m_bShowImage = !m_bShowImage;
    Invalidate();
    UpdateWindow();
    SetTimer(kBlinkTimer, kBlinkPeriodMs);
}

void GTButton::StopBlink() {
    KillTimer(kBlinkTimer);
    // The picture is shown again, so a stop during an off phase does not leave the button bare.
    m_bShowImage = true;
    Invalidate();
    UpdateWindow();
}

void GTButton::SetChecked() {
    // Only checks; the check is cleared by a click on a kind 2 button.
    m_bChecked = true;
    Invalidate();
    UpdateWindow();
}

void GTButton::OnDestroy() {
    // The release also kills the blink timer, which needs the window handle that still exists
    // here.
    Default();
    ReleaseDrawingResources();
}
