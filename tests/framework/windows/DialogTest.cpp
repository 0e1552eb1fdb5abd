/*
 * Drives dialogs built from registered templates through the real Qt widgets behind their handles.
 * A template is registered under an id, Create builds the window and its controls, DoDataExchange
 * binds member controls, and OnInitDialog runs once. Input goes through QTest so key
 * pre-translation, button commands, owner drawing and hosted controls follow the same paths as the
 * user's input.
 */
#include "framework/windows/Dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "framework/windows/Controls.h"
#include "framework/windows/DialogTemplate.h"
#include "framework/windows/Occ.h"
#include "support/FrameworkInternals.h"

namespace {

// Template id kept apart from kHostedTemplate here and kJournalTemplate in the lifetime tests.
constexpr UINT kTestTemplate = 9001;

// The size and control positions are in dialog units: 100 x 80 for the dialog, an edit 1004 and an
// OK button 1005. It is called from the fixture and from standalone tests, so the template exists
// whichever test runs first.
void RegisterTestTemplate() {
    RegisterDialogTemplate({kTestTemplate, WS_POPUP | WS_VISIBLE, 0, 100, 80, "Test dialog",
                            {{1004, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 60, 12},
                             {1005, "BUTTON", "OK", WS_CHILD | WS_VISIBLE, 10, 30, 40, 14}}});
}

// A dialog that binds its edit by data exchange and swallows F1 in it.
class TestDialog : public CDialog {
public:
    // Bound to control 1004 by DoDataExchange, which is why GetDlgItem(1004) must return this
    // member's address.
    CEdit m_edit;
    // Counts OnInitDialog calls, so a test can check creation initialises exactly once.
    int initCount = 0;
    int clicks = 0;

    BOOL OnInitDialog() override {
        ++initCount;
        return CDialog::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, 1004, m_edit);
    }
    // A key seen here never reaches the focused edit when TRUE is returned. F1 then X leave 'F1x',
    // because F1 writes 'F1' and is swallowed, and only X is typed.
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1) {
            m_edit.SetWindowText("F1");
            return TRUE;
        }
        return CDialog::PreTranslateMessage(msg);
    }

protected:
    void OnButton() { ++clicks; }

    DECLARE_MESSAGE_MAP();
};

// Routes the command from button 1005 to OnButton, which is how a click on the child reaches the
// dialog.
BEGIN_MESSAGE_MAP(TestDialog, CWnd)
    CommandEntry(1005, &TestDialog::OnButton),
END_MESSAGE_MAP()

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestTemplate();
        // ASSERT in SetUp stops the test before any body runs against a dialog without a window.
        ASSERT_TRUE(m_dialog.Create(kTestTemplate));
    }

    // Reaches the QLineEdit behind the bound edit's handle so QTest can type into it.
    QLineEdit* Field() { return m_dialog.m_edit.m_hWnd->edit; }

    TestDialog m_dialog;
};

TEST(DialogUnits, ConvertWithTheDialogFontsBaseUnits) {
    // Both checks agree with x * 6 / 4 and y * 13 / 8: 316 gives 474, 183 gives 297.375 cut to
    // 297, and the template's 100 x 80 gives the 150 x 130 client rect checked below.
    EXPECT_EQ(DialogUnitsToPixelsX(316), 474);
    EXPECT_EQ(DialogUnitsToPixelsY(183), 297);
}

TEST(DialogCreate, AnUnknownTemplateFails) {
    CDialog dialog;
    // An unregistered id fails creation and leaves no handle behind.
    EXPECT_FALSE(dialog.Create(4242));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(DialogTest, CreationBuildsTheTemplateAndInitialisesOnce) {
    EXPECT_EQ(m_dialog.initCount, 1);
    EXPECT_TRUE(m_dialog.IsWindowVisible());
    EXPECT_EQ(m_dialog.GetWindowText(), "Test dialog");
    CRect rect;
    m_dialog.GetClientRect(&rect);
    EXPECT_EQ(rect, CRect(0, 0, 150, 130));
    // The pointer equality shows the member object itself was attached, not a temporary wrapper.
    EXPECT_EQ(m_dialog.GetDlgItem(1004), &m_dialog.m_edit);  // bound by data exchange
    EXPECT_EQ(m_dialog.GetDlgItem(1005)->GetWindowText(), "OK");
}

// A visible template made hidden: built and initialised alike, its window
// never shown (never mapped) until asked.
TEST(DialogCreateHidden, BuildsTheTemplateAndLeavesItHidden) {
    // Not a fixture test, so it registers the template itself.
    RegisterTestTemplate();
    TestDialog dialog;
    ASSERT_TRUE(dialog.CreateHidden(kTestTemplate));
    EXPECT_EQ(dialog.initCount, 1);
    EXPECT_FALSE(dialog.IsWindowVisible());
    // Checks the Qt widget too, since the window must never have been shown, not merely hidden
    // again.
    EXPECT_FALSE(dialog.m_hWnd->widget->isVisible());
    EXPECT_EQ(dialog.GetDlgItem(1004), &dialog.m_edit);
    dialog.ShowWindow(SW_SHOW);
    EXPECT_TRUE(dialog.IsWindowVisible());
}

TEST_F(DialogTest, EscapeAndCloseHideAModelessDialog) {
    // Escape is sent to the edit, which shows the dialog, not the focused control, handles cancel.
    QTest::keyClick(Field(), Qt::Key_Escape);
    EXPECT_FALSE(m_dialog.IsWindowVisible());
    m_dialog.ShowWindow(SW_SHOW);
    m_dialog.SendMessage(WM_CLOSE);
    EXPECT_FALSE(m_dialog.IsWindowVisible());
    EXPECT_NE(m_dialog.m_hWnd, nullptr);  // hidden, not destroyed
}

TEST_F(DialogTest, TheEditsTextIsItsWindowText) {
    m_dialog.m_edit.SetWindowText("Ctrl + Alt + Z");
    EXPECT_EQ(Field()->text().toStdString(), "Ctrl + Alt + Z");
    // setText leaves the cursor at the end, so the typed 'ab' is appended to the text already set.
    QTest::keyClicks(Field(), "ab");
    EXPECT_EQ(m_dialog.m_edit.GetWindowText(), "Ctrl + Alt + Zab");
}

TEST_F(DialogTest, APreTranslatedKeyNeverReachesTheEdit) {
    QTest::keyClick(Field(), Qt::Key_F1);
    QTest::keyClick(Field(), Qt::Key_X);
    EXPECT_EQ(m_dialog.m_edit.GetWindowText(), "F1x");
}

TEST_F(DialogTest, AButtonClickReachesTheParentAsACommand) {
    CWnd* button = m_dialog.GetDlgItem(1005);
    QWidget* widget = button->m_hWnd->widget;
    // (5, 5) lies inside the button, so press and release both land on it.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(m_dialog.clicks, 1);
    // released outside the button: no click
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The release at x = 500 is outside the button, so no command is sent and the count stays at
    // 1.
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(500, 5));
    EXPECT_EQ(m_dialog.clicks, 1);
}

// An owner-drawn check box: pressed state while held, latch on each click.
class RecordingButton : public CButton {
public:
    // The itemState of every DrawItem call, in call order.
    std::vector<UINT> drawnStates;
    // Counts the WM_CTLCOLOR messages reflected back to the button.
    int ctlColors = 0;

    void DrawItem(DRAWITEMSTRUCT* drawItem) override { drawnStates.push_back(drawItem->itemState); }

protected:
    // Returns nullptr, so the button's colours are left as they were.
    HBRUSH CtlColor(CDC*, UINT) {
        ++ctlColors;
        return nullptr;
    }

    DECLARE_MESSAGE_MAP();
};

// The reflected WM_CTLCOLOR arrives as WM_REFLECT_BASE plus the message, so that sum is the key
// mapped here.
BEGIN_MESSAGE_MAP(RecordingButton, CWnd)
    MessageEntry<WM_REFLECT_BASE + WM_CTLCOLOR>(&RecordingButton::CtlColor),
END_MESSAGE_MAP()

TEST_F(DialogTest, AnOwnerDrawnButtonIsDrawnSelectedWhileHeld) {
    RecordingButton button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW | BS_AUTOCHECKBOX,
                              CRect(0, 0, 20, 20), &m_dialog, 118));
    QWidget* widget = button.m_hWnd->widget;
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // grab() forces a paint now, so DrawItem records the state while the button is held.
    widget->grab();
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    widget->grab();
    ASSERT_GE(button.drawnStates.size(), 2u);
    // The draw while held is second to last and shows ODS_SELECTED, and the draw after release
    // shows 0.
    EXPECT_EQ(button.drawnStates[button.drawnStates.size() - 2], ODS_SELECTED);
    EXPECT_EQ(button.drawnStates.back(), 0u);
    // One reflected colour message per draw: equal counts mean every paint asked for colours
    // first.
    EXPECT_EQ(button.ctlColors, static_cast<int>(button.drawnStates.size()));
}

// A hosted control that types into a text field of its own, as a web page does.
constexpr UINT kHostedTemplate = 9003;
// Used as the control class name in the template, so creation calls the factory registered under
// it.
constexpr char kTypingControl[] = "{typing-control}";

TEST(DialogHostedControl, TakesItsOwnEnter) {
    // Enabled before the template is created, so the dialog can host the registered control.
    AfxEnableControlContainer();
    // The factory gives the host's widget a QLineEdit child and has the host forward keys to it.
    RegisterControlClass(kTypingControl, [](HWND host, COleControlSite*) {
        auto* field = new QLineEdit(host->widget);
        framework::ForwardKeys(host, field);
        return true;
    });
    RegisterDialogTemplate({kHostedTemplate, WS_POPUP | WS_VISIBLE, 0, 100, 80, "Hosting",
                            {{1006, kTypingControl, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 80}}});
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(kHostedTemplate));
    auto* field = dialog.GetDlgItem(1006)->m_hWnd->widget->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    int returns = 0;
    QObject::connect(field, &QLineEdit::returnPressed, [&] { ++returns; });
    // Return reaches the field itself, firing returnPressed once instead of acting as the dialog's
    // default button, so the dialog stays shown.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(returns, 1);
    EXPECT_TRUE(dialog.IsWindowVisible());
    // Esc still cancels the dialog, from the control as from anywhere.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(dialog.IsWindowVisible());
}

}  // namespace
