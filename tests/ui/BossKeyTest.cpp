/*
 * Checks the boss-key helpers and the dialog that sets the key. KeyDisplayName and CombinationText
 * turn a stored value into text; the value holds modifier flags in the high 16 bits and a
 * virtual-key code in the low 16. ParseBossKey reads that value back from text. ReadBossKey and
 * SaveBossKey keep it as HotKey in QZConfig.ini, in the executable's folder. RegisterBossKey
 * registers it for the main window under BOSS_HOTKEY_ID. Tests list combinations that registration
 * must refuse in m_hotKeys.taken, then read the results from m_hotKeys.registered, m_boxes.calls
 * and the file.
 */
#include "ui/BossKey.h"

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <string>

#include "framework/windows/WinApp.h"
#include "support/FrameworkInternals.h"
#include "support/LoggingTest.h"
#include "support/RecordingServices.h"
#include "ui/DlgBoss.h"

namespace {

namespace fs = std::filesystem;

// 3 << 16 is 196608; adding 'Z' (90) gives 196698.
constexpr std::uint32_t kCtrlAltZ = 196698;   // (MOD_CONTROL | MOD_ALT) << 16 | 'Z'
// 2 << 16 is 131072; adding VK_F1 (112) gives 131184.
constexpr std::uint32_t kCtrlF1 = 131184;     // MOD_CONTROL << 16 | VK_F1
// 7 << 16 is 458752; adding VK_F5 (116) gives 458868.
constexpr std::uint32_t kAllF5 = 458868;      // (MOD_CONTROL | MOD_ALT | MOD_SHIFT) << 16 | VK_F5

// Each range is probed at its ends: digits, letters, numpad 96 to 105, and F1 to F12 (112 to 123).
// Codes outside the table must give an empty string, for example 0 and 124 (F13, just past F12).
TEST(KeyDisplayName, NamesEveryKeyOfTheTable) {
    const struct {
        UINT key;
        const char* name;
    } cases[] = {
        {'0', "0"},      {'9', "9"},         {'A', "A"},      {'Z', "Z"},       {8, "BackSpace"},
        {9, "Tab"},      {12, "Clear"},      {13, "Enter"},   {19, "Pause"},    {20, "Caplock"},
        {27, "Esc"},     {32, "Space"},      {33, "PageUp"},  {34, "PageDown"}, {35, "End"},
        {36, "Home"},    {37, "Left"},       {38, "Up"},      {39, "Right"},    {40, "Down"},
        {44, "Print"},   {45, "Insert"},     {46, "Delete"},  {96, "Num0"},     {103, "Num7"},
        {105, "Num9"},   {106, "Mutiply"},   {107, "Add"},    {109, "Subtract"}, {110, "Decimal"},
        {111, "Divide"}, {112, "F1"},        {123, "F12"},    {144, "Numlock"}, {145, "SrcLk"},
        {186, ";"},      {187, "="},         {188, ","},      {189, "-"},       {190, "."},
        {191, "/"},      {192, "`"},         {219, "["},      {220, "\\"},      {221, "]"},
        {222, "'"},
        // keys without a name
        {0, ""},         {0x10, ""},         {0x5B, ""},      {108, ""},        {124, ""},
        {0xE5, ""},
    };
    // Streaming c.key into the failure message names the row that failed, since the loop has no
    // SCOPED_TRACE.
    for (const auto& c : cases) EXPECT_EQ(KeyDisplayName(c.key), c.name) << c.key;
}

// Modifiers are written as Ctrl, Alt, Shift in that order, not in the order of their bits (MOD_ALT
// is the lowest). The key's name from KeyDisplayName follows them. A mask with no key therefore
// ends in "Ctrl + ", and 0 gives an empty string.
TEST(CombinationText, NamesTheModifiersInTheOrderCtrlAltShift) {
    const struct {
        std::uint32_t value;
        const char* text;
    } cases[] = {
        {kCtrlAltZ, "Ctrl + Alt + Z"},
        {kCtrlF1, "Ctrl + F1"},
        {kAllF5, "Ctrl + Alt + Shift + F5"},
        {(MOD_CONTROL << 16) | 103, "Ctrl + Num7"},
        {MOD_CONTROL << 16, "Ctrl + "},
        {(MOD_SHIFT << 16) | 106, "Shift + Mutiply"},
        {'Z', "Z"},
        {0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CombinationText(c.value), c.text) << c.value;
}

// Only digits at the very start count, so "131184abc" stops at 'a'. A leading space, a minus sign,
// empty text and letters all give 0. A value past 32 bits, such as 99999999999, is clamped to
// 0xFFFFFFFF.
TEST(ParseBossKey, TakesTheLeadingDecimalDigits) {
    const struct {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"196698", kCtrlAltZ}, {"131184abc", kCtrlF1}, {"", 0},          {"abc", 0},
        {" 196698", 0},        {"-5", 0},              {"99999999999", 0xFFFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseBossKey(c.text), c.value) << c.text;
}

// The settings file beside a stand-in executable, and the main window the
// boss key belongs to.
class BossKeyTest : public LoggingTest {
protected:
    // The settings file is placed in the executable's folder, so putting the executable in the
    // working directory lets Settings and Store reach QZConfig.ini by its relative name.
    void SetUp() override {
        LoggingTest::SetUp();
        m_process.executable = (fs::current_path() / "vexlin").string();
        // RegisterBossKey works on m_app.m_pMainWnd, and the dialog's parent is m_main, so the
        // window must exist before any test body runs.
        ASSERT_TRUE(m_main.CreateEx(0, "MainStandIn", "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
        m_app.m_pMainWnd = &m_main;
    }
    // m_main is declared after m_app, so it is destroyed first; clearing the pointer keeps m_app
    // from holding the address of a destroyed window.
    void TearDown() override { m_app.m_pMainWnd = nullptr; }

    static std::string Settings() { return ReadFileBytes("QZConfig.ini"); }
    // Replaces the whole file with a single HotKey line, using the same CRLF line ends that
    // SaveBossKey writes.
    static void Store(const std::string& value) {
        WriteFileBytes("QZConfig.ini", "[Config]\r\nHotKey=" + value + "\r\n");
    }
    // Looks up the entry keyed by the main window and BOSS_HOTKEY_ID; {0, 0} means that nothing is
    // registered there.
    RecordingHotKeys::Combination Registered() {
        const auto found = m_hotKeys.registered.find({m_main.m_hWnd, BOSS_HOTKEY_ID});
        return found != m_hotKeys.registered.end() ? found->second
                                                   : RecordingHotKeys::Combination{0, 0};
    }

    // m_process supplies the executable path; m_hotKeys and m_boxes hold the registrations and
    // message boxes that were asked for.
    RecordingProcess m_process;
    RecordingHotKeys m_hotKeys;
    RecordingMessageBox m_boxes;
    CWinApp m_app;
    CWnd m_main;
};

// A missing file reads as 0. Saving 0 writes an empty HotKey value, and that value also reads back
// as 0, as does text that starts with no digit.
TEST_F(BossKeyTest, SettingsLiveInQZConfigBesideTheExecutable) {
    EXPECT_EQ(ReadBossKey(), 0u);  // no file
    SaveBossKey(kCtrlAltZ);
    EXPECT_EQ(Settings(), "[Config]\r\nHotKey=196698\r\n");
    EXPECT_EQ(ReadBossKey(), kCtrlAltZ);
    SaveBossKey(0);
    EXPECT_EQ(Settings(), "[Config]\r\nHotKey=\r\n");
    EXPECT_EQ(ReadBossKey(), 0u);
    Store("not a number");
    EXPECT_EQ(ReadBossKey(), 0u);
}

// A second registration replaces the first, leaving one entry. If the new combination is taken,
// the call fails after the old one is already gone, so nothing stays registered.
TEST_F(BossKeyTest, RegisteringReplacesTheMainWindowsHotKey) {
    ASSERT_TRUE(RegisterBossKey(kCtrlAltZ));
    EXPECT_EQ(Registered(), (RecordingHotKeys::Combination{MOD_CONTROL | MOD_ALT, 'Z'}));
    ASSERT_TRUE(RegisterBossKey(kCtrlF1));
    EXPECT_EQ(Registered(), (RecordingHotKeys::Combination{MOD_CONTROL, VK_F1}));
    EXPECT_EQ(m_hotKeys.registered.size(), 1u);
    m_hotKeys.taken.push_back({MOD_CONTROL | MOD_ALT, 'Z'});
    EXPECT_FALSE(RegisterBossKey(kCtrlAltZ));
    EXPECT_TRUE(m_hotKeys.registered.empty());
}

// The dialog as the game window creates it: hidden, with the main window as
// its parent.
class BossDialogTest : public BossKeyTest {
protected:
    // Creating the dialog reads the stored key and registers it, so Store must be called before
    // Open.
    void Open() { ASSERT_TRUE(m_dialog.Create(CDlgBoss::IDD, &m_main)); }
    // The player holds `modifiers` and presses `key` in the dialog's edit.
    void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The key is sent to the QLineEdit inside the edit control, which is where the dialog
        // captures the combination.
        QTest::keyClick(m_dialog.m_editKey.m_hWnd->widget->findChild<QLineEdit*>(), key, modifiers);
    }
    // A press and release at (2, 2) inside the check box toggle it the way a mouse click does.
    void Check() {
        m_dialog.m_chkEnable.SendMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(2, 2));
        m_dialog.m_chkEnable.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    }
    void Confirm() { m_dialog.SendMessage(WM_COMMAND, CDlgBoss::ID_BTN_OK); }

    CDlgBoss m_dialog;
};

// Opening the dialog registers the stored 196698 and shows it as text with the edit enabled.
// m_dwHotKey (the registered value) and m_dwCapturedKey (the value in the edit) start out equal.
TEST_F(BossDialogTest, AStoredKeyIsRegisteredAtCreationAndShown) {
    Store("196698");
    Open();
    EXPECT_FALSE(m_dialog.IsWindowVisible());
    EXPECT_EQ(Registered(), (RecordingHotKeys::Combination{MOD_CONTROL | MOD_ALT, 'Z'}));
    EXPECT_EQ(m_dialog.m_dwHotKey, kCtrlAltZ);
    EXPECT_EQ(m_dialog.m_dwCapturedKey, kCtrlAltZ);
    EXPECT_TRUE(m_dialog.m_chkEnable.m_bChecked);
    EXPECT_TRUE(m_dialog.m_editKey.IsWindowEnabled());
    EXPECT_EQ(m_dialog.m_editKey.GetWindowText(), "Ctrl + Alt + Z");
    CRect rect;
    m_dialog.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(332, 155));
}

// The dialog is destroyed at the end of each round so that the next Open can create it again. No
// file, an empty value and unparsable text all leave the key off. Opening rewrites nothing: a
// missing file stays missing, and an existing file keeps its exact bytes.
TEST_F(BossDialogTest, WithoutAUsableStoredKeyTheBossKeyIsOff) {
    const struct {
        const char* content;  // null: no file
        const char* afterwards;
    } cases[] = {
        {nullptr, nullptr},
        {"[Config]\r\nHotKey=\r\n", "[Config]\r\nHotKey=\r\n"},
        {"[Config]\r\nHotKey=zzz\r\n", "[Config]\r\nHotKey=zzz\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content != nullptr ? c.content : "no file");
        if (c.content != nullptr) WriteFileBytes("QZConfig.ini", c.content);
        Open();
        EXPECT_TRUE(m_hotKeys.registered.empty());
        EXPECT_FALSE(m_dialog.m_chkEnable.m_bChecked);
        EXPECT_FALSE(m_dialog.m_editKey.IsWindowEnabled());
        EXPECT_EQ(m_dialog.m_editKey.GetWindowText(), "");
        EXPECT_EQ(fs::exists("QZConfig.ini"), c.afterwards != nullptr);
        if (c.afterwards != nullptr) {
            EXPECT_EQ(Settings(), c.afterwards);
        }
        m_dialog.DestroyWindow();
    }
}

// When the stored key cannot be registered at creation, it is cleared both in the dialog and in
// the file, which then reads back as 0.
TEST_F(BossDialogTest, AStoredKeyTheSystemRefusesIsErased) {
    Store("196698");
    m_hotKeys.taken.push_back({MOD_CONTROL | MOD_ALT, 'Z'});
    Open();
    EXPECT_EQ(m_dialog.m_dwHotKey, 0u);
    EXPECT_EQ(Settings(), "[Config]\r\nHotKey=\r\n");
    EXPECT_FALSE(m_dialog.m_chkEnable.m_bChecked);
}

// What the edit shows and what the key is worth, for what the player holds.
TEST_F(BossDialogTest, TheTypedCombinationIsShownWithItsValue) {
    Open();
    // The edit is disabled while the box is unchecked, so the key is turned on before typing.
    Check();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {Qt::Key_Z, Qt::NoModifier, "Z", 'Z'},
        {Qt::Key_Control, Qt::ControlModifier, "Ctrl + ", MOD_CONTROL << 16},
        {Qt::Key_F5, Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier,
         "Ctrl + Alt + Shift + F5", kAllF5},
        {Qt::Key_7, Qt::ControlModifier | Qt::KeypadModifier, "Ctrl + Num7",
         (MOD_CONTROL << 16) | 103},
        {Qt::Key_Asterisk, Qt::KeypadModifier, "Mutiply", 106},
        {Qt::Key_Super_L, Qt::ControlModifier, "Ctrl + ", MOD_CONTROL << 16},
        {Qt::Key_Exclam, Qt::ShiftModifier, "Shift + 1", (MOD_SHIFT << 16) | '1'},
    };
    // Each key replaces the previous capture. A modifier key alone gives the mask with no key. The
    // Windows key is dropped, but its Ctrl still counts. The keypad modifier turns 7 into Num7
    // (103) and * into Mutiply (106). Shift+1 is shown as "1", the unshifted key.
    for (const auto& c : cases) {
        Type(c.key, c.modifiers);
        EXPECT_EQ(m_dialog.m_editKey.GetWindowText(), c.text);
        EXPECT_EQ(m_dialog.m_dwCapturedKey, c.value) << c.text;
    }
}

// A bare key and a modifier with no key are each refused with a single MB_OK box; the dialog stays
// visible and nothing is registered. The box list is cleared at the start of each round so every
// refusal is counted on its own.
TEST_F(BossDialogTest, ConfirmingATooSimpleKeyIsRefusedWithTheDialogOpen) {
    Open();
    m_dialog.ShowWindow(SW_SHOW);
    Check();
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Z, Qt::KeyboardModifiers(Qt::NoModifier)},
                                         std::pair{Qt::Key_Control, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        m_boxes.calls.clear();
        Type(key, modifiers);
        Confirm();
        ASSERT_EQ(m_boxes.calls.size(), 1u);
        EXPECT_EQ(m_boxes.calls[0].text, "您设置的老板键过于简单，请使用组合键：Ctrl/Alt/Shift+其他按键。");
        EXPECT_EQ(m_boxes.calls[0].type, MB_OK);
        EXPECT_TRUE(m_dialog.IsWindowVisible());
        EXPECT_TRUE(m_hotKeys.registered.empty());
    }
}

TEST_F(BossDialogTest, AConfirmedCombinationIsRegisteredStoredAndTheDialogCloses) {
    Open();
    m_dialog.ShowWindow(SW_SHOW);
    Check();
    Type(Qt::Key_F5, Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    // Confirming registers the key, saves it and sets m_dwHotKey. The dialog hides after Confirm
    // returns, so that is waited for.
    Confirm();
    EXPECT_EQ(Registered(), (RecordingHotKeys::Combination{MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F5}));
    EXPECT_EQ(Settings(), "[Config]\r\nHotKey=458868\r\n");
    EXPECT_EQ(m_dialog.m_dwHotKey, kAllF5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_dialog.IsWindowVisible(); }, 5000));
    // The same combination again registers and writes nothing more.
    m_hotKeys.registered.clear();
    // The record and the file are cleared first. A second confirm of the value already held in
    // m_dwHotKey then registers nothing and writes nothing.
    fs::remove("QZConfig.ini");
    m_dialog.ShowWindow(SW_SHOW);
    Confirm();
    EXPECT_TRUE(m_hotKeys.registered.empty());
    EXPECT_FALSE(fs::exists("QZConfig.ini"));
}

// A settings file that cannot be written (here its folder is a plain file):
// the player is told, the dialog stays open, and the key works for this run.
TEST_F(BossDialogTest, AKeyThatCannotBeSavedSaysSo) {
    // Because "plain-file" is a file, no path inside it can be opened, so saving to
    // plain-file/QZConfig.ini fails.
    WriteFileBytes("plain-file", "");
    m_process.executable = (fs::current_path() / "plain-file" / "vexlin").string();
    Open();
    m_dialog.ShowWindow(SW_SHOW);
    Check();
    Type(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    Confirm();
    ASSERT_EQ(m_boxes.calls.size(), 1u);
    // The path in the message is the executable's folder (up to and including the last '/')
    // followed by "./QZConfig.ini".
    EXPECT_EQ(m_boxes.calls[0].text, "老板键无法保存：无法写入" + m_process.executable.substr(
                                         0, m_process.executable.rfind('/') + 1) +
                                         "./QZConfig.ini。本次运行中设置有效，下次启动时需要重新设置。");
    EXPECT_EQ(m_boxes.calls[0].type, MB_OK);
    // The key stays registered for this run even though it could not be saved.
    EXPECT_EQ(Registered(), (RecordingHotKeys::Combination{MOD_CONTROL | MOD_ALT, 'Z'}));
    // A short wait shows the dialog does not hide afterwards, unlike after a save that succeeds.
    QTest::qWait(100);
    EXPECT_TRUE(m_dialog.IsWindowVisible());
    // Turned off, the same: the player learns the key would come back.
    Check();
    EXPECT_EQ(m_boxes.calls.size(), 2u);
}

// A combination another program holds: the previous boss key stays the one
// registered, as it stays the one stored.
TEST_F(BossDialogTest, ARefusedCombinationKeepsThePreviousBossKeyWorking) {
    // Opening registers Ctrl+Alt+Z, and only then is Ctrl+F1 marked as taken. After the refused
    // confirm, Ctrl+Alt+Z is registered again, whereas RegisterBossKey on its own leaves nothing
    // registered. The file and m_dwHotKey keep 196698, and no box is shown.
    Store("196698");
    Open();
    m_hotKeys.taken.push_back({MOD_CONTROL, VK_F1});
    Type(Qt::Key_F1, Qt::ControlModifier);
    Confirm();
    EXPECT_EQ(Registered(), (RecordingHotKeys::Combination{MOD_CONTROL | MOD_ALT, 'Z'}));
    EXPECT_EQ(m_dialog.m_dwHotKey, kCtrlAltZ);
    EXPECT_EQ(Settings(), "[Config]\r\nHotKey=196698\r\n");
    EXPECT_TRUE(m_boxes.calls.empty());
}

// Unchecking unregisters the key and saves the empty value at once, without Confirm. The edit
// keeps the combination text, so checking again and confirming registers 196698 once more.
TEST_F(BossDialogTest, UncheckingTurnsTheBossKeyOffAtOnce) {
    Store("196698");
    Open();
    Check();  // unchecks
    EXPECT_FALSE(m_dialog.m_chkEnable.m_bChecked);
    EXPECT_TRUE(m_hotKeys.registered.empty());
    EXPECT_EQ(Settings(), "[Config]\r\nHotKey=\r\n");
    EXPECT_FALSE(m_dialog.m_editKey.IsWindowEnabled());
    EXPECT_EQ(m_dialog.m_editKey.GetWindowText(), "Ctrl + Alt + Z");
    // Checked again and confirmed, the last combination comes back.
    Check();
    Confirm();
    EXPECT_EQ(Registered(), (RecordingHotKeys::Combination{MOD_CONTROL | MOD_ALT, 'Z'}));
    EXPECT_EQ(Settings(), "[Config]\r\nHotKey=196698\r\n");
}

}  // namespace
