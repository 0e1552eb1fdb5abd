/*
 * Drives a GTButton inside a one-colour ParentWnd with messages and real clicks, then reads the
 * parent's grabbed image at one point inside the button, so each expectation is a colour or a
 * size. SetUp creates the parent. Each test then creates the button and gives it pictures, either
 * with SetImages from CImages the caller keeps or with LoadImages from resource ids, which the
 * button owns. Solid red, green and blue pictures stand for the normal, hover and pressed states.
 * A pixel still showing the navy background means no picture was drawn there.
 */
#include "skin/GTButton.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTest>

#include <cstring>
#include <vector>

#include "framework/windows/Paint.h"
#include "support/FrameworkInternals.h"

namespace {

// Every parent pixel the button does not cover shows this colour; kParent below is the same colour
// as a QRgb.
constexpr COLORREF kBackground = RGB(0, 0, 128);

// A parent that paints itself one colour, for the buttons' snapshots.
class ParentWnd : public CWnd {
public:
    BOOL Create() {
        return CreateEx(0, "ParentWnd", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 60), nullptr, 0);
    }

protected:
    // Filling the whole 200 x 60 client on erase lets a blended or hidden button be compared
    // against an exact background.
    BOOL OnEraseBkgnd() {
        CClientDC dc(this);
        dc.FillSolidRect(CRect(0, 0, 200, 60), kBackground);
        return TRUE;
    }

    DECLARE_MESSAGE_MAP();
};

BEGIN_MESSAGE_MAP(ParentWnd, CWnd)
    MessageEntry<WM_ERASEBKGND>(&ParentWnd::OnEraseBkgnd),
END_MESSAGE_MAP()

// A 20 x 10 picture of one straight-alpha colour.
std::unique_ptr<CImage> Picture(BYTE r, BYTE g, BYTE b, BYTE a = 255, int width = 20,
                                int height = 10) {
    // 32 bits per pixel: each pixel is four bytes stored blue, green, red, alpha, with the colour
    // left straight rather than premultiplied.
    auto image = std::make_unique<CImage>();
    image->Create(width, height, 32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const BYTE pixel[4] = {b, g, r, a};
            // Rows are addressed through GetPitch rather than width * 4, so each row is filled at
            // its real start.
            std::memcpy(static_cast<BYTE*>(image->GetBits()) + y * image->GetPitch() + x * 4,
                        pixel, 4);
        }
    }
    return image;
}

class GTButtonTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_parent.Create()); }

    void CreateButton(DWORD style = WS_CHILD | WS_VISIBLE) {
        // The empty rectangle fixes only the position (10, 10); setting pictures resizes the
        // button, so a 20 x 10 picture covers parent x 10 to 29 and y 10 to 19.
        ASSERT_TRUE(m_button.Create("", style, CRect(10, 10, 10, 10), &m_parent, 7));
    }

    // What the parent shows at the middle of the button.
    QRgb Shown() {
        const QImage shot = m_parent.m_hWnd->widget->grab().toImage();
        // (15, 12) lies 5 right of and 2 below the button's top-left corner. The alpha byte is
        // forced to opaque so the result compares with the constants below whatever alpha the grab
        // reports.
        return shot.pixel(15, 12) | 0xFF000000u;
    }

    ParentWnd m_parent;
    GTButton m_button;
    // The caller's pictures: slots filled from them report OwnsImage false, so the button leaves
    // them to these members.
    std::unique_ptr<CImage> m_normal = Picture(255, 0, 0);
    std::unique_ptr<CImage> m_hover = Picture(0, 255, 0);
    std::unique_ptr<CImage> m_pressed = Picture(0, 0, 255);
};

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kParent = 0xFF000080;

// State pictures and their fallbacks.
TEST_F(GTButtonTest, ShowsTheStatePictures) {
    CreateButton();
    ASSERT_TRUE(m_button.SetImages(m_normal.get(), m_hover.get(), m_pressed.get(), 0));
    CRect rect;
    m_button.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(20, 10));  // sized to the normal picture
    EXPECT_EQ(Shown(), kRed);
    // Each state change is expected at the very next grab, without running the event loop in
    // between.
    m_button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(Shown(), kGreen);
    m_button.SendMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(2, 2));
    EXPECT_EQ(Shown(), kBlue);
    m_button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    // The test expects the normal picture again only after the leave.
    m_button.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(Shown(), kRed);
}

TEST_F(GTButtonTest, MissingHoverAndPressedPicturesFallBackToNormal) {
    CreateButton();
    // Null hover and pressed pictures are accepted; those states then draw the normal picture.
    ASSERT_TRUE(m_button.SetImages(m_normal.get(), nullptr, nullptr, 0));
    m_button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(Shown(), kRed);
    m_button.SendMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(2, 2));
    EXPECT_EQ(Shown(), kRed);
}

TEST_F(GTButtonTest, PicturesBlendOverTheParentUnderneath) {
    CreateButton();
    // Alpha 128 over navy: each channel is expected as colour * 128 / 255 plus background * 127 /
    // 255, within 1.
    auto halfWhite = Picture(255, 255, 255, 128);
    ASSERT_TRUE(m_button.SetImages(halfWhite.get(), nullptr, nullptr, 0));
    const QRgb shown = Shown();
    EXPECT_NEAR(qRed(shown), 128, 1);   // 255 * 128 / 255 + 0
    EXPECT_NEAR(qBlue(shown), 191, 1);  // 128 + 128 * 127 / 255
}

TEST_F(GTButtonTest, AnEmptyNormalPictureIsRefused) {
    CreateButton();
    CImage empty;
    // A picture with no bits is refused as the normal picture even when a hover picture is given,
    // and nothing of the call is kept.
    EXPECT_FALSE(m_button.SetImages(&empty, m_hover.get(), nullptr, 0));
    EXPECT_FALSE(m_button.LoadImages(0, 146, 0, 0));  // no such resource
    // The tests read slot 1 of m_pImages as the normal picture and slot 0 as the hover one.
    EXPECT_EQ(m_button.m_pImages[1], nullptr);
}

TEST_F(GTButtonTest, LoadImagesOwnsResourcePictures) {
    CreateButton();
    ASSERT_TRUE(m_button.LoadImages(168, 169, 0, 0));
    EXPECT_TRUE(m_button.OwnsImage(0));
    EXPECT_TRUE(m_button.OwnsImage(1));
    ASSERT_NE(m_button.m_pImages[0], nullptr);
    EXPECT_EQ(m_button.m_pImages[2], nullptr);
    CRect rect;
    m_button.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(18, 18));
    // a failed load keeps what the button had
    EXPECT_FALSE(m_button.LoadImages(0, 146, 0, 0));
    EXPECT_NE(m_button.m_pImages[1], nullptr);
}

// The button deletes exactly the pictures it loaded, whatever the order of
// calls; the caller's pictures outlive it untouched.
TEST_F(GTButtonTest, OwnsWhatItLoadedWhateverTheOrderOfCalls) {
    // A load makes the button own slot 1 and a SetImages with the caller's picture makes it not
    // own it; ownedAfter is the expected OwnsImage(1) after each step.
    struct Step {
        bool load;  // LoadImages from resources, else SetImages with the caller's pictures
        bool ownedAfter;
    };
    const std::vector<std::vector<Step>> sequences = {
        {{true, true}, {false, false}},
        {{false, false}, {true, true}},
        {{true, true}, {false, false}, {true, true}, {false, false}},
    };
    for (const auto& sequence : sequences) {
        auto caller = Picture(255, 0, 0);
        {
            // Local to this block, so its destructor runs before the caller's picture is checked.
            GTButton button;
            ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 10, 10), &m_parent, 8));
            for (const Step& step : sequence) {
                ASSERT_TRUE(step.load ? button.LoadImages(168, 169, 0, 0)
                                      : button.SetImages(caller.get(), nullptr, nullptr, 0));
                EXPECT_EQ(button.OwnsImage(1), step.ownedAfter);
            }
        }
        EXPECT_FALSE(caller->IsNull());
        EXPECT_EQ(caller->GetWidth(), 20);
    }
}

TEST_F(GTButtonTest, ItsOwnLoadedPicturesGivenBackStayItsOwn) {
    CreateButton();
    ASSERT_TRUE(m_button.LoadImages(168, 169, 0, 0));
    CImage* hover = m_button.m_pImages[0];
    CImage* normal = m_button.m_pImages[1];
    // Giving the button back its own loaded pictures keeps them owned, while the caller's pressed
    // picture stays unowned.
    ASSERT_TRUE(m_button.SetImages(normal, hover, m_pressed.get(), 0));
    EXPECT_TRUE(m_button.OwnsImage(0));
    EXPECT_TRUE(m_button.OwnsImage(1));
    EXPECT_FALSE(m_button.OwnsImage(2));
    EXPECT_EQ(m_button.m_pImages[1]->GetWidth(), 18);
}

// Pictures given before the window exists are kept for it.
TEST_F(GTButtonTest, TakesPicturesBeforeItsWindowExists) {
    GTButton button;
    // Before Create both calls succeed, and what they set is kept for the window made afterwards.
    EXPECT_TRUE(button.SetImages(m_normal.get(), nullptr, nullptr, 0));
    EXPECT_TRUE(button.LoadImages(160, 161, 0, 1));
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 10, 10), &m_parent, 9));
    EXPECT_TRUE(button.OwnsImage(1));
}

// A window of the heap whose member image button ends it, as an exit button
// does: nothing of the button or its owner is touched once the click is handled.
class ClosingOwner : public CWnd {
public:
    // Refers to the test's local flag, which outlives this heap object.
    explicit ClosingOwner(bool& deleted) : m_deleted(deleted) {}
    ~ClosingOwner() override { m_deleted = true; }

    BOOL CreateShown() {
        return CreateEx(0, "ClosingOwner", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 60, 40), nullptr,
                        0) &&
               m_exit.Create("", WS_CHILD | WS_VISIBLE, CRect(5, 5, 25, 15), this, 104) &&
               m_exit.LoadImages(168, 169, 0, 0);
    }
    QWidget* ExitWidget() const { return m_exit.m_hWnd->widget; }
    // Deleting itself after its last message ties the owner's life, and that of its member button,
    // to its window.
    void PostNcDestroy() override { delete this; }

protected:
    // Destroying the window from the button's command deletes both owner and button while the
    // click is still being handled.
    void OnExit() { DestroyWindow(); }

private:
    bool& m_deleted;
    GTButton m_exit;

    DECLARE_MESSAGE_MAP();
};

BEGIN_MESSAGE_MAP(ClosingOwner, CWnd)
    CommandEntry(104, &ClosingOwner::OnExit),
END_MESSAGE_MAP()

TEST(GTButtonLifetime, AClickThatDeletesTheButtonWithItsOwnerIsSafe) {
    bool deleted = false;
    auto* owner = new ClosingOwner(deleted);
    ASSERT_TRUE(owner->CreateShown());
    QTest::mouseClick(owner->ExitWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_TRUE(deleted);
}

// The check-box kind latches; a plain button does not.
TEST_F(GTButtonTest, ACheckBoxLatchesOnEveryPress) {
    CreateButton(WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX);
    // An auto-check-box style is expected to become kind 2, with the window's button type turned
    // to owner-draw.
    EXPECT_EQ(m_button.m_nKind, 2);
    EXPECT_EQ(m_button.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    ASSERT_TRUE(m_button.SetImages(m_normal.get(), nullptr, m_pressed.get(), 0));
    // The first press and release latch the pressed picture; the second unlatches back to normal.
    m_button.SendMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(2, 2));
    m_button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(Shown(), kBlue);
    m_button.SendMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(2, 2));
    m_button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(Shown(), kRed);
}

TEST_F(GTButtonTest, APlainButtonDoesNotLatch) {
    CreateButton();
    EXPECT_EQ(m_button.m_nKind, 0);
    ASSERT_TRUE(m_button.SetImages(m_normal.get(), nullptr, m_pressed.get(), 0));
    m_button.SendMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(2, 2));
    m_button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    // No hover picture was given, so the released plain button shows normal red whether or not it
    // counts as hovered.
    EXPECT_EQ(Shown(), kRed);
}

// Blinking alternates the picture with the bare background, hover or not.
TEST_F(GTButtonTest, BlinkingAlternatesPictureAndBackground) {
    CreateButton();
    ASSERT_TRUE(m_button.SetImages(m_normal.get(), m_hover.get(), nullptr, 0));
    EXPECT_EQ(Shown(), kRed);
    // Blinking hides the picture at once, before any timer tick.
    m_button.StartBlink();
    EXPECT_EQ(Shown(), kParent);
    m_button.SendMessage(WM_TIMER, GTButton::kBlinkTimer);
    EXPECT_EQ(Shown(), kRed);
    // The pointer arrives while the picture is shown. The next tick hides it, and the one after
    // shows the hover picture, so blinking follows the current state.
    m_button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    m_button.SendMessage(WM_TIMER, GTButton::kBlinkTimer);
    EXPECT_EQ(Shown(), kParent);
    m_button.SendMessage(WM_TIMER, GTButton::kBlinkTimer);
    EXPECT_EQ(Shown(), kGreen);
}

// An icon-and-caption button sizes itself to icon + gap + caption.
TEST_F(GTButtonTest, ANewCaptionResizesAnIconAndCaptionButton) {
    CreateButton();
    auto icon = Picture(255, 255, 0, 255, 16, 16);
    // Kind 1 is the icon-and-caption kind; with no caption yet the button takes the icon's 16 x 16
    // size.
    ASSERT_TRUE(m_button.SetImages(icon.get(), nullptr, nullptr, 1));
    CRect rect;
    m_button.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(16, 16));  // no caption yet
    // Setting the text alone resizes the button: icon plus a 5-pixel gap plus the text extent in
    // the button's DC. For example, a 40-pixel caption gives 16 + 5 + 40 = 61.
    m_button.SetWindowText("客服专员");
    CClientDC dc(&m_button);
    const CSize text = dc.GetTextExtent("客服专员");
    m_button.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 16 + 5 + text.cx);
    EXPECT_EQ(rect.Height(), std::max(16, text.cy));
    // A shorter caption shrinks the button again, so its size follows each new text.
    m_button.SetWindowText("Anna");
    m_button.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 16 + 5 + dc.GetTextExtent("Anna").cx);
}

}  // namespace
