#include "framework/windows/Paint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <cstring>

#include "framework/windows/Occ.h"
#include "support/EventLoopWait.h"
#include "support/FrameworkInternals.h"

namespace {

constexpr char kFillingControl[] = "{filling-control}";

// Erases in one colour and paints a square of another, so both steps show.
class PaintedWnd : public CWnd {
public:
    COLORREF background = RGB(255, 0, 255);
    // Without, the window leaves what lies under it showing but for its square.
    bool fillsBackground = true;
    std::vector<std::string> journal;

    BOOL CreateTopLevel() {
        return CreateEx(0, "PaintedWnd", "", WS_POPUP, CRect(0, 0, 40, 30), nullptr, 0);
    }

protected:

    BOOL OnEraseBkgnd() {
        journal.push_back("erase");
        if (!fillsBackground) return TRUE;
        CClientDC dc(this);
        dc.FillSolidRect(CRect(0, 0, 40, 30), background);
        return TRUE;
    }
    void OnPaint() {
        journal.push_back("paint");
        CPaintDC dc(this);
        dc.FillSolidRect(CRect(10, 10, 20, 20), RGB(0, 128, 255));
    }

    DECLARE_MESSAGE_MAP();
};

BEGIN_MESSAGE_MAP(PaintedWnd, CWnd)
    MessageEntry<WM_ERASEBKGND>(&PaintedWnd::OnEraseBkgnd),
    MessageEntry<WM_PAINT>(&PaintedWnd::OnPaint),
END_MESSAGE_MAP()

QImage Grab(CWnd& wnd) {
    return wnd.m_hWnd->widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(Painting, EraseThenPaintLandInTheWindow) {
    PaintedWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    wnd.background = RGB(1, 2, 3);
    const QImage shown = Grab(wnd);
    EXPECT_EQ(wnd.journal, (std::vector<std::string>{"erase", "paint"}));
    EXPECT_EQ(shown.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(shown.pixel(15, 15), qRgb(0, 128, 255));
}

// A child that lets its window show through, repainted alone, has the
// toolkit show again what lies under it: the window's last picture serves,
// and the window paints itself anew only when it is updated itself.
TEST(Painting, AChildRepaintedAloneLeavesItsWindowUnpainted) {
    PaintedWnd window;
    ASSERT_TRUE(window.CreateTopLevel());
    PaintedWnd child;
    child.fillsBackground = false;
    ASSERT_TRUE(
        child.Create("PaintedWnd", "", WS_CHILD | WS_VISIBLE, CRect(25, 5, 35, 25), &window, 1));
    window.ShowWindow(SW_SHOW);
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return !window.journal.empty() && !child.journal.empty(); }));
    window.journal.clear();
    child.journal.clear();

    child.UpdateWindow();
    EXPECT_EQ(child.journal, (std::vector<std::string>{"erase", "paint"}));
    EXPECT_TRUE(window.journal.empty());

    window.UpdateWindow();
    EXPECT_EQ(window.journal, (std::vector<std::string>{"erase", "paint"}));
}

// A paint leaves out the children that host a control, which the toolkit
// draws over their window; a hidden one is painted over.
TEST(Painting, APaintLeavesOutTheChildrenThatHostAControl) {
    AfxEnableControlContainer();
    RegisterControlClass(kFillingControl, [](HWND host, COleControlSite*) {
        new QWidget(host->widget);
        return true;
    });
    PaintedWnd window;
    ASSERT_TRUE(window.CreateTopLevel());
    CWnd control;
    ASSERT_TRUE(control.CreateControl(kFillingControl, "", WS_CHILD | WS_VISIBLE,
                                      CRect(12, 12, 18, 18), &window, 1));
    framework::PaintWindow(window.m_hWnd);
    // Erased through a client context, the square painted around the control.
    EXPECT_EQ(window.m_hWnd->backing.pixel(15, 15), qRgb(255, 0, 255));
    EXPECT_EQ(window.m_hWnd->backing.pixel(11, 11), qRgb(0, 128, 255));
    CRect box;
    CPaintDC(&window).GetClipBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 40, 30));

    control.ShowWindow(SW_HIDE);
    framework::PaintWindow(window.m_hWnd);
    EXPECT_EQ(window.m_hWnd->backing.pixel(15, 15), qRgb(0, 128, 255));
}

// A child that hides all under it is repainted alone, as the platform
// repaints a child window: its window, at rest, has let go of its picture and
// is not asked for it.
TEST(Painting, AnOpaqueChildIsRepaintedAloneOverAWindowAtRest) {
    PaintedWnd window;
    ASSERT_TRUE(window.CreateTopLevel());
    PaintedWnd child;
    child.background = RGB(0, 255, 0);
    ASSERT_TRUE(
        child.Create("PaintedWnd", "", WS_CHILD | WS_VISIBLE, CRect(25, 5, 35, 25), &window, 1));
    window.ShowWindow(SW_SHOW);
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return !window.journal.empty() && !child.journal.empty(); }));
    ASSERT_TRUE(RunEventLoopUntil([&] { return window.m_hWnd->backing.isNull(); }));
    window.journal.clear();
    child.journal.clear();

    child.UpdateWindow();
    EXPECT_EQ(child.journal, (std::vector<std::string>{"erase", "paint"}));
    EXPECT_TRUE(window.journal.empty());
    EXPECT_TRUE(window.m_hWnd->backing.isNull());
    const QImage shown = Grab(window);
    EXPECT_EQ(shown.pixel(1, 1), qRgb(255, 0, 255));
    EXPECT_EQ(shown.pixel(30, 15), qRgb(0, 255, 0));
}

// Hidden, a window lets go of its last picture; shown again, it paints anew.
TEST(Painting, AHiddenWindowLetsGoOfItsPictureAndPaintsAnewWhenShown) {
    PaintedWnd window;
    ASSERT_TRUE(window.CreateTopLevel());
    window.ShowWindow(SW_SHOW);
    ASSERT_TRUE(RunEventLoopUntil([&] { return !window.journal.empty(); }));
    ASSERT_FALSE(window.m_hWnd->backing.isNull());
    window.ShowWindow(SW_HIDE);
    EXPECT_TRUE(window.m_hWnd->backing.isNull());
    window.journal.clear();
    window.ShowWindow(SW_SHOW);
    ASSERT_TRUE(RunEventLoopUntil([&] { return !window.journal.empty(); }));
    EXPECT_EQ(window.journal, (std::vector<std::string>{"erase", "paint"}));
    EXPECT_EQ(Grab(window).pixel(15, 15), qRgb(0, 128, 255));
}

TEST(Painting, TheKeyColourOfAColourKeyedWindowIsTransparent) {
    PaintedWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    ASSERT_TRUE(SetLayeredWindowAttributes(&wnd, RGB(255, 0, 255), 255, LWA_COLORKEY | LWA_ALPHA));
    const QImage shown = Grab(wnd);
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(shown.pixel(15, 15), qRgb(0, 128, 255));
    // without a compositor the mask keeps only what is painted
    EXPECT_FALSE(wnd.m_hWnd->widget->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(wnd.m_hWnd->widget->mask().contains(QPoint(15, 15)));
}

TEST(Painting, ALayeredWindowShowsItsPictureWithItsSizeAndShape) {
    PaintedWnd wnd;
    ASSERT_TRUE(wnd.CreateTopLevel());
    CImage picture;
    ASSERT_TRUE(picture.Create(8, 6, 32));
    // an opaque left half, a transparent right half
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 4; ++x) {
            const BYTE pixel[4] = {30, 20, 10, 255};
            std::memcpy(static_cast<BYTE*>(picture.GetBits()) + y * picture.GetPitch() + x * 4,
                        pixel, 4);
        }
    }
    ASSERT_TRUE(UpdateLayeredWindow(&wnd, &picture));
    CRect rect;
    wnd.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(8, 6));
    const QImage shown = Grab(wnd);
    EXPECT_EQ(shown.pixel(1, 1), qRgb(10, 20, 30));
    EXPECT_EQ(qAlpha(shown.pixel(6, 1)), 0);
    EXPECT_TRUE(wnd.journal.empty());  // a layered window does not paint
    EXPECT_FALSE(wnd.m_hWnd->widget->mask().contains(QPoint(6, 1)));
    // The window keeps what it was given, whatever is drawn on the picture later.
    std::memset(picture.GetBits(), 0xFF, 4);
    CDC* dc = picture.GetDC();
    dc->FillSolidRect(CRect(0, 2, 8, 6), RGB(200, 0, 0));
    picture.ReleaseDC();
    const QImage again = Grab(wnd);
    EXPECT_EQ(again.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(again.pixel(1, 4), qRgb(10, 20, 30));
    // Hidden, it keeps its picture all the same.
    wnd.ShowWindow(SW_SHOW);
    wnd.ShowWindow(SW_HIDE);
    EXPECT_EQ(Grab(wnd).pixel(1, 4), qRgb(10, 20, 30));
}

TEST(Painting, LayeringRefusesMissingArguments) {
    PaintedWnd wnd;
    CImage empty;
    EXPECT_FALSE(UpdateLayeredWindow(nullptr, &empty));
    EXPECT_FALSE(UpdateLayeredWindow(&wnd, &empty));
}

}  // namespace
