/*
 * Delivers a hosted browser's BeforeNavigate2 to the window that owns it, by looking up the
 * owner's event sink map for the control's child id and the event, first in the class's own table
 * and then in its bases' tables.
 */
#include "browser/EventSink.h"

namespace {

const EventSinkEntry* FindEntry(const EventSinkMap* map, UINT controlId, DISPID dispid) {
    // The first matching row wins, so a derived class's row hides its base's row for the same
    // control.
    for (; map != nullptr; map = map->base) {
        for (const EventSinkEntry& entry : map->entries) {
            if (entry.controlId == controlId && entry.dispid == dispid) return &entry;
        }
    }
    return nullptr;
}

}  // namespace

bool FireBeforeNavigate2(HWND control, BrowserFrame frame, const std::string& url) {
    CWnd* wnd = CWnd::FromHandle(control);
    CWnd* owner = wnd != nullptr ? wnd->GetParent() : nullptr;
    auto* sink = dynamic_cast<IEventSink*>(owner);
    if (sink == nullptr) return false;
    const EventSinkEntry* entry =
        FindEntry(sink->GetEventSinkMap(), wnd->GetDlgCtrlID(), DISPID_BEFORENAVIGATE2);
    // With no matching row the flag stays false and the navigation goes ahead.
    bool cancel = false;
    if (entry != nullptr) entry->call(*owner, frame, url, cancel);
    return cancel;
}
