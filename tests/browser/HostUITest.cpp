/*
 * Shows what the host UI handler changes by comparing the client's browser with the same browser
 * built under a plain COccManager. Under the client's site a right-click opens no popup and a tall
 * page shows no scroll bars. Under the plain site the engine's own menu and scroll bars appear,
 * and window.external has no ismc.
 */
#include <QApplication>
#include <QTest>
#include <QWebEngineContextMenuRequest>

#include "BrowserTest.h"
#include "framework/windows/Occ.h"

namespace {

// The same browser under a plain site shows what the host UI handler turns off.
class HostUITest : public BrowserTest {
protected:
    void RecreateWithPlainSite() {
        // Static, so the manager outlives every browser built under it, whichever test made it.
        static COccManager plain;
        COccManager* client = AfxGetOccManager();
        m_browser.DestroyWindow();
        // The plain manager is swapped in only around Create, then the client's is put back, so
        // later windows get the client's sites again.
        AfxEnableControlContainer(&plain);
        ASSERT_TRUE(
            m_browser.Create("", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 480, 360), &m_host, 100));
        AfxEnableControlContainer(client);
    }

    // Right-clicks the page until the engine asks for a menu: it drops the
    // first clicks that come soon after a page has loaded.
    bool RightClick() {
        QWebEngineView* view = ViewOf(m_browser);
        const auto asked = [&] { return view->lastContextMenuRequest() != nullptr; };
        return WaitFor([&] {
            // Each try clicks at (40, 40) on the focus proxy, where the engine takes input, and
            // waits up to 500 ms for it to record a request.
            QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, QPoint(40, 40));
            return QTest::qWaitFor(asked, 500);
        });
    }

    int ScrollBarWidth() {
        // The window's inner size minus the document element's client size is the room the scroll
        // bars take; 0 means none is shown.
        return Run("window.innerWidth - document.documentElement.clientWidth").toInt();
    }
    int ScrollBarHeight() {
        return Run("window.innerHeight - document.documentElement.clientHeight").toInt();
    }
};

TEST_F(HostUITest, ARightClickShowsNoContextMenu) {
    ASSERT_TRUE(Load("/blank"));
    ASSERT_TRUE(RightClick());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(HostUITest, ARightClickUnderAPlainSiteShowsTheEnginesMenu) {
    RecreateWithPlainSite();
    ASSERT_TRUE(Load("/blank"));
    ASSERT_TRUE(RightClick());
    EXPECT_NE(QApplication::activePopupWidget(), nullptr);
    while (QWidget* menu = QApplication::activePopupWidget()) menu->close();
}

TEST_F(HostUITest, ALargePageHasNoScrollBars) {
    ASSERT_TRUE(Load("/tall"));
    EXPECT_EQ(ScrollBarWidth(), 0);
    EXPECT_EQ(ScrollBarHeight(), 0);
}

TEST_F(HostUITest, ALargePageUnderAPlainSiteHasScrollBars) {
    RecreateWithPlainSite();
    ASSERT_TRUE(Load("/tall"));
    EXPECT_GT(ScrollBarWidth(), 0);
    EXPECT_GT(ScrollBarHeight(), 0);
}

TEST_F(HostUITest, APlainSiteGivesPagesNoScriptObject) {
    RecreateWithPlainSite();
    ASSERT_TRUE(Load("/blank"));
    EXPECT_EQ(Run("typeof window.external.ismc"), QVariant("undefined"));
}

}  // namespace
