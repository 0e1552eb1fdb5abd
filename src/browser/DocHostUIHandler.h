#pragma once

#include "browser/Automation.h"

// DOCHOSTUIINFO flags.
inline constexpr DWORD DOCHOSTUIFLAG_NO3DBORDER = 0x04;
inline constexpr DWORD DOCHOSTUIFLAG_SCROLL_NO = 0x08;
inline constexpr DWORD DOCHOSTUIDBLCLK_DEFAULT = 0;

// What the host asks of the browser's user interface.
struct DOCHOSTUIINFO {
    ULONG cbSize = sizeof(DOCHOSTUIINFO);
    DWORD dwFlags = 0;
    DWORD dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
};

// The host's say over a hosted browser's user interface: the browser asks
// its site for it as it sets up each view and as the page calls for a menu
// or for window.external.
class IDocHostUIHandler {
public:
    // S_OK when the host has dealt with the menu, so the browser shows none.
    virtual HRESULT ShowContextMenu(const CPoint& screenPoint) = 0;
    virtual HRESULT GetHostInfo(DOCHOSTUIINFO* pInfo) = 0;
    // The object pages see as window.external, with a reference added for the caller.
    virtual HRESULT GetExternal(IDispatch** ppDispatch) = 0;

protected:
    ~IDocHostUIHandler() = default;
};
