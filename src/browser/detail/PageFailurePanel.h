#pragma once

// Private to the browser host: what a browser window shows in place of a page
// it cannot show.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/windows/Wnd.h"

// Why a page cannot be shown.
enum class PageFailure {
    NoRenderer,  // its renderer process does not start
    NoSandbox,   // the engine's sandbox, which every renderer runs in, cannot start
    UntrustedCertificate,  // the engine refused the certificate of its site
    CertificateOutOfDate,  // the same, the certificate expired or not yet valid: maybe the clock
    InsecureRedirect,      // its site over HTTPS sent it on to plain HTTP
};

// The client's own panel over the whole browser window, drawn in the look of
// the pictures: what happened in the player's words, how long until the page
// is tried again or what the player may do, and a button that tries it now.
// It needs no renderer.
class CPageFailurePanel : public CWnd {
public:
    // Shows the panel over all of the browser window `control` for `failure`,
    // the next try coming at `nextTry` (RecoveryNow's time).
    void Show(HWND control, PageFailure failure, std::chrono::steady_clock::time_point nextTry);
    // The same for a failure that is tried again only when the player asks.
    void Show(HWND control, PageFailure failure);
    void Hide();
    // Covers `rect` of the browser window, its new size.
    void Fit(const CRect& rect);
    // Called when the player asks for a try now.
    void SetTryNow(std::function<void()> tryNow) { m_tryNow = std::move(tryNow); }

    // The lines the panel says, top to bottom.
    std::vector<std::string> Text() const;
    // Where the button stands, in the panel's coordinates.
    CRect TryNowRect() const;

protected:
    void OnPaint();
    BOOL OnEraseBkgnd() { return TRUE; }
    void OnTimer(UINT_PTR id);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonUp(UINT flags, CPoint point);

private:
    // Shows the panel over all of the browser window `control`.
    void Cover(HWND control);
    CRect CardRect() const;
    void SetButtonHot(bool hot);

    PageFailure m_failure = PageFailure::NoRenderer;
    // None while a try the player asked for runs.
    std::optional<std::chrono::steady_clock::time_point> m_nextTry;
    std::function<void()> m_tryNow;
    bool m_buttonHot = false;

    DECLARE_MESSAGE_MAP();
};
