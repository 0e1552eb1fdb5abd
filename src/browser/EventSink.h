#pragma once

#include <functional>
#include <string>
#include <vector>

#include "browser/Automation.h"
#include "framework/windows/Wnd.h"

inline constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;

// Which frame of the browser's page a navigation is for: the page itself, or
// a frame inside it, which may hold another site's document.
enum class BrowserFrame { Top, Inner };

// One row of an event sink map: an event of the hosted control with child id
// `controlId`, and the owner's handler it calls with the frame that
// navigates, the address about to be loaded and the flag that refuses the
// navigation.
struct EventSinkEntry {
    UINT controlId;
    DISPID dispid;
    std::function<void(CWnd& owner, BrowserFrame frame, const std::string& url, bool& cancel)> call;
};

// A class's table of event handlers, chained to its base class's table.
struct EventSinkMap {
    const EventSinkMap* base;
    std::vector<EventSinkEntry> entries;
};

// A window that takes the events of the browsers it hosts, the way it takes
// messages: through a static table its class publishes.
class IEventSink {
public:
    virtual const EventSinkMap* GetEventSinkMap() const = 0;

protected:
    ~IEventSink() = default;
};

// A row for control `controlId`'s BeforeNavigate2:
// void OnBeforeNavigate2(BrowserFrame frame, const std::string& url, bool& cancel).
template <class T>
EventSinkEntry BeforeNavigate2Entry(UINT controlId,
                                    void (T::*handler)(BrowserFrame, const std::string&, bool&)) {
    return {controlId, DISPID_BEFORENAVIGATE2,
            [handler](CWnd& owner, BrowserFrame frame, const std::string& url, bool& cancel) {
                (static_cast<T&>(owner).*handler)(frame, url, cancel);
            }};
}

// Raises BeforeNavigate2 of the browser in window `control` to the window
// that hosts it, if that window binds the event. Answers whether a handler
// cancelled the navigation.
bool FireBeforeNavigate2(HWND control, BrowserFrame frame, const std::string& url);
