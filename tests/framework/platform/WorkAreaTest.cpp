/*
 * Sets _NET_WORKAREA on the root window of the test's X server through a connection of its own,
 * then waits until the toolkit's primary screen reports that area as available. It then checks
 * SystemParametersInfo(SPI_GETWORKAREA) and CSkinFlatPanel::WorkAreaMaximize against that area.
 * DesktopWithPanels removes the property again in its destructor.
 */
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/platform/Platform.h"
#include "skin/SkinFlatPanel.h"

namespace {

// A desktop whose panels take `reserved` off the screen's edges: the work
// area the window manager announces on the root window (_NET_WORKAREA).
class DesktopWithPanels {
public:
    explicit DesktopWithPanels(const QRect& workArea) : m_connection(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_atom = Atom("_NET_WORKAREA");
        const std::array<std::uint32_t, 4> value{
            static_cast<std::uint32_t>(workArea.x()), static_cast<std::uint32_t>(workArea.y()),
            static_cast<std::uint32_t>(workArea.width()),
            static_cast<std::uint32_t>(workArea.height())};
        // Four 32-bit CARDINALs (x, y, width, height), replacing any earlier value.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, m_atom, XCB_ATOM_CARDINAL,
                            32, value.size(), value.data());
        // Flushed so that the request reaches the server before the test starts waiting for the
        // toolkit to notice.
        xcb_flush(m_connection);
    }
    ~DesktopWithPanels() {
        // Deleted so later tests do not see a work area left over from this one.
        xcb_delete_property(m_connection, m_root, m_atom);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }
    DesktopWithPanels(const DesktopWithPanels&) = delete;
    DesktopWithPanels& operator=(const DesktopWithPanels&) = delete;

private:
    xcb_atom_t Atom(const char* name) {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection,
                                  xcb_intern_atom(m_connection, 0, std::strlen(name), name),
                                  nullptr),
            &std::free);
        // The reply is released with std::free, as xcb requires.
        return reply->atom;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_atom = 0;
};

class Panel : public CSkinFlatPanel {
public:
    // Created at (5, 5) with a size of 100 x 80, away from the work area's corner, so that
    // maximising has to move and resize it.
    BOOL Create() { return CreateEx(0, "Panel", "", WS_POPUP, CRect(5, 5, 105, 85), nullptr, 0); }
};

// A panel at the top and one at the left of a 1280 x 800 screen.
TEST(WorkArea, AMaximisedPanelStartsAtTheWorkAreasCorner) {
    // x 40 + width 1240 gives right 1280; y 30 + height 770 gives bottom 800. CRect takes left,
    // top, right, bottom, so the expected rects are (40, 30, 1280, 800).
    const QRect workArea(40, 30, 1240, 770);
    DesktopWithPanels desktop(workArea);
    // The toolkit learns of the property only through its event loop, which qWaitFor runs for up
    // to 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::primaryScreen()->availableGeometry() == workArea; }, 5000));
    CRect reported;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &reported, 0));
    EXPECT_EQ(reported, CRect(40, 30, 1280, 800));
    auto* panel = new Panel();
    ASSERT_TRUE(panel->Create());
    CSkinFlatPanel::WorkAreaMaximize(panel);
    CRect rect;
    panel->GetWindowRect(&rect);
    // Unlike SM_CXMAXIMIZED, the panel gets the work area exactly, with no frame overhang.
    EXPECT_EQ(rect, CRect(40, 30, 1280, 800));
    panel->DestroyWindow();
}

}  // namespace
