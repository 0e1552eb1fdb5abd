/*
 * Exercises CWndGame against GameServer's pages through the GamePagesTest fixture. The tests cover
 * creation, entering, the button row, the service button's agent name, new-message alerts,
 * start-up windows, the boss key and tray icon, muting, quick links, reloads, window commands,
 * exit and the painted frame. Each test posts notifications or sends commands and hot-key messages
 * to the window. It then reads the recorded tray, flash, shell and message-box calls, the server's
 * load counts and the window state.
 */
#include "ui/WndGame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "GameServer.h"
#include "GameWindowTestBase.h"
#include "notify/NotificationCenter.h"
#include "skin/ImageRoutines.h"
#include "skin/PremultiplyAlpha.h"
#include "support/EventLoopWait.h"
#include "support/FrameworkInternals.h"
#include "support/ScopedEnv.h"
#include "ui/BossKey.h"

namespace {

class GameWindowTest : public GamePagesTest {
protected:
    // The left edges of the buttons, by the caption or name they show.
    static int LeftOf(const CWnd& button) {
        // Screen left edge of the button.
        CRect rect;
        button.GetWindowRect(&rect);
        return rect.left;
    }
    // Reduces the recorded tray calls to their NIM_ codes so the whole sequence can be compared at
    // once.
    std::vector<DWORD> TrayMessages() const {
        std::vector<DWORD> messages;
        for (const auto& call : m_tray.calls) messages.push_back(call.message);
        return messages;
    }
};

// Before any notification the window exists hidden, with its children, the boss dialog and the
// tray data prepared. No tray call has been made and nothing is logged. The minimum track size is
// 800 by 600.
TEST_F(GameWindowTest, IsCreatedHiddenWithItsChildrenAndNoTrayIcon) {
    EXPECT_FALSE(m_game->IsWindowVisible());
    EXPECT_EQ(GetClassLong(m_handle, GCL_STYLE), 0x0B);
    EXPECT_EQ(m_game->m_nBorderLeft, 2);
    EXPECT_EQ(m_game->m_nBorderBottom, 2);
    EXPECT_EQ(m_game->GetDlgItem(CWndGame::IDC_BROWSER), &m_game->m_browser);
    EXPECT_NE(m_game->m_dlgBoss.m_hWnd, nullptr);
    EXPECT_FALSE(m_game->m_dlgBoss.IsWindowVisible());
    EXPECT_FALSE(m_game->m_btnService.IsWindowVisible());
    EXPECT_EQ(m_game->m_btnService.GetWindowText(), "客服专员");
    EXPECT_EQ(m_game->m_nid.hWnd, m_handle);
    EXPECT_EQ(m_game->m_nid.uID, CWndGame::kTrayId);
    EXPECT_TRUE(m_tray.calls.empty());
    EXPECT_EQ(LogLines(), std::vector<std::string>{});
    MINMAXINFO info;
    m_game->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize, CPoint(800, 600));
}

// Entering by hand maximises the window to the work area, so restore is shown in place of
// maximise. The game and server keys and the chat address come from the server's reply, the game
// page loads once, and m_strAutoEntryURL stays empty.
TEST_F(GameWindowTest, EnteringShowsTheGameMaximisedWithTrayIconChatAndPage) {
    Enter();
    EXPECT_TRUE(m_game->IsWindowVisible());
    EXPECT_TRUE(m_game->IsZoomed());
    CRect rect;
    m_game->GetWindowRect(&rect);
    CRect workArea;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &workArea, 0);
    EXPECT_EQ(rect, workArea);
    EXPECT_FALSE(m_game->m_btnMax.IsWindowVisible());
    EXPECT_TRUE(m_game->m_btnRestore.IsWindowVisible());
    EXPECT_STREQ(m_game->m_szGKey, "qv");
    EXPECT_STREQ(m_game->m_szSKey, "7");
    EXPECT_EQ(TrayMessages(), std::vector<DWORD>{NIM_ADD});
    EXPECT_EQ(m_tray.calls[0].tip, "Tidewake");
    EXPECT_NE(m_game->m_dlgChat.m_hWnd, nullptr);
    EXPECT_FALSE(m_game->m_dlgChat.IsWindowVisible());
    EXPECT_EQ(m_game->m_dlgChat.m_strUrl, m_server.Url("/chat"));
    EXPECT_TRUE(RunEventLoopUntil([&] { return m_server.GameLoads() == 1; }));
    EXPECT_TRUE(m_game->m_strAutoEntryURL.empty());
}

// An error reply still creates the chat dialog, with an empty address, and the game page still
// loads.
TEST_F(GameWindowTest, AFailedChatRequestStillEntersTheGame) {
    m_server.SetChatReply(R"({"errno":"7","errmsg":"bad sign"})");
    Enter();
    EXPECT_TRUE(m_game->IsWindowVisible());
    EXPECT_NE(m_game->m_dlgChat.m_hWnd, nullptr);
    EXPECT_EQ(m_game->m_dlgChat.m_strUrl, "");
    EXPECT_TRUE(RunEventLoopUntil([&] { return m_server.GameLoads() == 1; }));
}

// NT_AUTO_ENTER_GAME with 0 carries no address, so the window stays hidden and no tray icon is
// added.
TEST_F(GameWindowTest, AnAutomaticEntryWithoutAnAddressChangesNothing) {
    PostNotification(NT_AUTO_ENTER_GAME, 0);
    EXPECT_FALSE(m_game->IsWindowVisible());
    EXPECT_TRUE(m_game->m_strAutoEntryURL.empty());
    EXPECT_TRUE(m_tray.calls.empty());
}

// Read left to right: service, pay, forum, refresh, official site, boss key,
// each 10 pixels before its right neighbour; the window buttons from the edge.
TEST_F(GameWindowTest, TheButtonRowIsLaidOutFromTheRight) {
    Enter();
    CRect client;
    m_game->GetClientRect(&client);
    // The window buttons sit every 30 pixels from the right edge; maximise and restore share one
    // slot.
    EXPECT_EQ(LeftOf(m_game->m_btnClose), client.right - 30);
    EXPECT_EQ(LeftOf(m_game->m_btnMax), client.right - 60);
    EXPECT_EQ(LeftOf(m_game->m_btnRestore), client.right - 60);
    EXPECT_EQ(LeftOf(m_game->m_btnMin), client.right - 90);
    EXPECT_EQ(LeftOf(m_game->m_btnTray), client.right - 120);
    // Walking right to left, each left edge is the previous one minus the button's width and a
    // 10-pixel gap. With client.right at 1920 and a 60-pixel boss-key button, the first left edge
    // is 1920 - 200 - 70 = 1650.
    int x = client.right - 200;
    const GTButton* row[] = {&m_game->m_btnBossKey, &m_game->m_btnHome, &m_game->m_btnRefresh,
                             &m_game->m_btnForum,   &m_game->m_btnPay,  &m_game->m_btnService};
    for (const GTButton* link : row) {
        CRect rect;
        link->GetWindowRect(&rect);
        x -= rect.Width() + 10;
        EXPECT_EQ(rect.left, x) << link->GetWindowText();
        EXPECT_EQ(rect.top, client.top + 10);
    }
}

// Only the service button takes the name's width; its right edge stays 10 pixels left of pay, and
// the other five buttons keep their places.
TEST_F(GameWindowTest, AnAgentsNameResizesTheServiceButtonAndMovesItAlone) {
    Enter();
    std::map<const GTButton*, int> before;
    const GTButton* others[] = {&m_game->m_btnBossKey, &m_game->m_btnHome, &m_game->m_btnRefresh,
                                &m_game->m_btnForum, &m_game->m_btnPay};
    for (const GTButton* link : others) before[link] = LeftOf(*link);
    // The name as the button shows it: no control or reordering character,
    // and no more than ten characters.
    const struct {
        std::string given;
        std::string name;
    } names[] = {{"小美", "小美"},
                 {"Anna-Maria Stevenson", "Anna-Maria"},
                 {"客服\u202e小美\r\n：请加QQ 12345678 领取补偿", "客服小美：请加QQ "},
                 {"\u2066\u200f\x01\xff小\x7f美\u2069", "小美"}};
    // Bidirectional and control characters, invalid bytes and line breaks are dropped, and then at
    // most ten characters are kept. The third name keeps 客服小美：请加QQ plus the space, which makes
    // ten. The same name is used in the chat's title.
    for (const auto& [given, name] : names) {
        Post(NT_GET_GSNAME, given);
        EXPECT_TRUE(m_game->m_btnService.IsWindowVisible());
        EXPECT_EQ(m_game->m_btnService.GetWindowText(), name);
        EXPECT_EQ(m_game->m_dlgChat.GetWindowText(), name + "正在和您通话");
        CRect service;
        m_game->m_btnService.GetWindowRect(&service);
        EXPECT_EQ(service.right, LeftOf(m_game->m_btnPay) - 10);
        for (const GTButton* link : others) EXPECT_EQ(LeftOf(*link), before[link]);
    }
}

// WM_SIZE with SIZE_MINIMIZED (1) and a zero width or height leaves every child where it was.
TEST_F(GameWindowTest, AZeroSizeChangesNoChildPosition) {
    Enter();
    const int closeLeft = LeftOf(m_game->m_btnClose);
    CRect browser;
    m_game->m_browser.GetWindowRect(&browser);
    m_game->SendMessage(WM_SIZE, 1, MAKELPARAM(0, 600));
    m_game->SendMessage(WM_SIZE, 1, MAKELPARAM(900, 0));
    EXPECT_EQ(LeftOf(m_game->m_btnClose), closeLeft);
    CRect after;
    m_game->m_browser.GetWindowRect(&after);
    EXPECT_EQ(after, browser);
}

// Before the chat exists nothing; with it shown, its taskbar entry flashes
// three times; with it hidden, the service button blinks until clicked. A
// page's news sets either off once a second at most.
TEST_F(GameWindowTest, ANewMessageFlashesTheChatOrBlinksTheServiceButton) {
    // There is no chat before entering, so the news does nothing.
    PostNotification(NT_GET_NEWMSG);
    EXPECT_TRUE(m_flash.calls.empty());
    EXPECT_FALSE(m_game->m_btnService.m_hWnd->timers.contains(GTButton::kBlinkTimer));

    Enter();
    m_game->SendMessage(WM_COMMAND, CWndGame::ID_SERVICE);
    ASSERT_TRUE(m_game->m_dlgChat.IsWindowVisible());
    PostNotification(NT_GET_NEWMSG);
    PostNotification(NT_GET_NEWMSG);
    // Two notifications in a row give a single flash because of the once-a-second limit.
    ASSERT_EQ(m_flash.calls.size(), 1u);
    EXPECT_EQ(m_flash.calls[0].hwnd, m_game->m_dlgChat.m_hWnd);
    EXPECT_EQ(m_flash.calls[0].dwFlags, FLASHW_TRAY);
    EXPECT_EQ(m_flash.calls[0].uCount, 3u);
    EXPECT_FALSE(m_game->m_btnService.m_hWnd->timers.contains(GTButton::kBlinkTimer));

    m_game->SendMessage(WM_COMMAND, CWndGame::ID_SERVICE);
    ASSERT_FALSE(m_game->m_dlgChat.IsWindowVisible());
    // This notification comes within the second of the last flash, so it is dropped and no blink
    // starts.
    PostNotification(NT_GET_NEWMSG);
    EXPECT_FALSE(m_game->m_btnService.m_hWnd->timers.contains(GTButton::kBlinkTimer));
    // After more than a second the next notification gets through; the chat is hidden, so it
    // blinks the service button instead of flashing.
    QTest::qWait(1100);
    PostNotification(NT_GET_NEWMSG);
    EXPECT_EQ(m_flash.calls.size(), 1u);
    EXPECT_TRUE(m_game->m_btnService.m_hWnd->timers.contains(GTButton::kBlinkTimer));
    // Opening the chat stops the blink and leaves the button showing its image.
    m_game->SendMessage(WM_COMMAND, CWndGame::ID_SERVICE);
    EXPECT_FALSE(m_game->m_btnService.m_hWnd->timers.contains(GTButton::kBlinkTimer));
    EXPECT_TRUE(m_game->m_btnService.m_bShowImage);
    EXPECT_TRUE(m_game->m_dlgChat.IsWindowVisible());
}

// Not seen again in the game, the start-up picture and the login page go
// with their windows; a start-up asked for again brings them back.
TEST_F(GameWindowTest, TheStartUpWindowsGoOnceTheGameRunsAndComeBackWhenAskedFor) {
    // Entering destroys the start-up window and its layer and releases the picture. A later
    // NT_START_UP recreates them and loads the login page with the game key qv in its path.
    PostNotification(NT_START_UP);
    CVexlinDlg& startup = m_game->m_dlgStartup;
    ASSERT_TRUE(startup.m_dlgLayer.IsWindowVisible());
    Enter();
    EXPECT_EQ(startup.m_hWnd, nullptr);
    EXPECT_EQ(startup.m_dlgLayer.m_hWnd, nullptr);
    EXPECT_TRUE(startup.m_image.IsNull());

    PostNotification(NT_START_UP);
    EXPECT_TRUE(startup.IsWindowVisible());
    EXPECT_TRUE(startup.m_dlgLayer.IsWindowVisible());
    EXPECT_TRUE(startup.m_dlgLayer.m_btnClose.IsWindowVisible());
    EXPECT_FALSE(startup.m_image.IsNull());
    const QUrl login(QString::fromStdString(m_server.Url("/mini/qv/login.php")));
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return ViewOf(startup.m_dlgLayer.m_browser)->page()->url() == login; }));
}

// While the start-up window is shown, the hot key neither shows the game nor adds a tray icon.
TEST_F(GameWindowTest, TheBossKeyDoesNothingDuringTheLogin) {
    PostNotification(NT_START_UP);
    ASSERT_TRUE(m_game->m_dlgStartup.IsWindowVisible());
    m_game->SendMessage(WM_HOTKEY, BOSS_HOTKEY_ID);
    EXPECT_FALSE(m_game->IsWindowVisible());
    EXPECT_TRUE(m_tray.calls.empty());
}

// Before any entry, the hot key shows the window maximised with a tray icon.
TEST_F(GameWindowTest, TheBossKeyBeforeTheGameShowsTheEmptyWindowWithATrayIcon) {
    m_game->SendMessage(WM_HOTKEY, BOSS_HOTKEY_ID);
    EXPECT_TRUE(m_game->IsWindowVisible());
    EXPECT_TRUE(m_game->IsZoomed());
    EXPECT_EQ(TrayMessages(), std::vector<DWORD>{NIM_ADD});
}

// The hot key hides the game along with the open boss dialog and removes the icon. Pressed again,
// it shows the game and adds the icon back, giving ADD, DELETE, ADD.
TEST_F(GameWindowTest, TheBossKeyHidesAndShowsTheGameWithItsTrayIcon) {
    Enter();
    m_game->SendMessage(WM_COMMAND, CWndGame::ID_BOSS_KEY);
    ASSERT_TRUE(m_game->m_dlgBoss.IsWindowVisible());
    m_game->SendMessage(WM_HOTKEY, BOSS_HOTKEY_ID);
    EXPECT_FALSE(m_game->IsWindowVisible());
    EXPECT_TRUE(m_game->m_bHidden);
    EXPECT_FALSE(m_game->m_dlgBoss.IsWindowVisible());
    EXPECT_TRUE(m_tray.icons.empty());
    m_game->SendMessage(WM_HOTKEY, BOSS_HOTKEY_ID);
    EXPECT_TRUE(m_game->IsWindowVisible());
    EXPECT_FALSE(m_game->m_bHidden);
    EXPECT_EQ(TrayMessages(), (std::vector<DWORD>{NIM_ADD, NIM_DELETE, NIM_ADD}));
}

// Hidden by the tray button the icon stays: the boss key then shows the game
// and keeps the one icon.
TEST_F(GameWindowTest, HiddenToTheTrayTheBossKeyKeepsASingleIcon) {
    // The tray button keeps the icon, so the hot key then modifies that icon rather than adding a
    // second one.
    Enter();
    m_game->SendMessage(WM_COMMAND, CWndGame::ID_HIDE_TO_TRAY);
    EXPECT_FALSE(m_game->IsWindowVisible());
    EXPECT_EQ(m_tray.icons.size(), 1u);
    m_game->SendMessage(WM_HOTKEY, BOSS_HOTKEY_ID);
    EXPECT_TRUE(m_game->IsWindowVisible());
    EXPECT_EQ(TrayMessages(), (std::vector<DWORD>{NIM_ADD, NIM_MODIFY}));
    EXPECT_EQ(m_tray.icons.size(), 1u);
}

// A desktop without a tray: the tray button minimises the game, which the
// taskbar or dock brings back; it is not hidden where nothing could show it.
TEST_F(GameWindowTest, WithoutATrayTheTrayButtonMinimises) {
    m_tray.available = false;
    Enter();
    m_game->SendMessage(WM_COMMAND, CWndGame::ID_HIDE_TO_TRAY);
    EXPECT_TRUE(m_game->IsIconic());
    EXPECT_TRUE(m_game->IsWindowVisible());
    EXPECT_FALSE(m_game->m_bHidden);
    m_game->ShowWindow(SW_RESTORE);
    EXPECT_FALSE(m_game->IsIconic());
}

TEST_F(GameWindowTest, TheChatOpensCentredOverTheGame) {
    Enter();
    CRect game;
    m_game->GetWindowRect(&game);
    CRect chat;
    m_game->m_dlgChat.GetWindowRect(&chat);
    // Centres are compared within one pixel, which allows for halving odd widths.
    EXPECT_NEAR(chat.left + chat.Width() / 2, game.left + game.Width() / 2, 1);
    EXPECT_NEAR(chat.top + chat.Height() / 2, game.top + game.Height() / 2, 1);
}

// The game manager closes the game while the exit question waits: once the
// box returns, nothing of the window that went is touched (AddressSanitizer
// tells), and nothing closes it twice.
TEST_F(GameWindowTest, TheManagersCloseWhileTheExitQuestionWaitsEndsTheGameOnce) {
    Enter();
    m_boxes.answer = IDYES;
    // The close is posted and run while the box waits, so the exit handler resumes after its
    // window has already been destroyed.
    m_boxes.whileShown = [&] {
        m_game->PostMessage(CWndGame::WM_MANAGER_CLOSE);
        RunEventLoopUntil([&] { return !GameAlive(); });
    };
    m_game->SendMessage(WM_COMMAND, CWndGame::ID_EXIT);
    EXPECT_FALSE(GameAlive());
    EXPECT_EQ(m_boxes.calls.size(), 1u);
}

// A hidden game is a silent one; shown again, each page has the sound it had.
TEST_F(GameWindowTest, HiddenEveryPageIsMutedAndShownEachGetsItsSoundBack) {
    Enter();
    QWebEnginePage* game = ViewOf(m_game->m_browser)->page();
    QWebEnginePage* chat = ViewOf(m_game->m_dlgChat.m_browser)->page();
    // The chat's own mute must survive the round trip: showing the game restores each page's
    // earlier state rather than unmuting every page.
    chat->setAudioMuted(true);  // muted before: stays muted
    // Both ways of hiding are tried in turn, and each is undone by the hot key before the next.
    for (const UINT hide : {UINT(CWndGame::ID_HIDE_TO_TRAY), UINT(WM_HOTKEY)}) {
        SCOPED_TRACE(hide == WM_HOTKEY ? "boss key" : "tray");
        if (hide == WM_HOTKEY) {
            m_game->SendMessage(WM_HOTKEY, BOSS_HOTKEY_ID);
        } else {
            m_game->SendMessage(WM_COMMAND, hide);
        }
        ASSERT_FALSE(m_game->IsWindowVisible());
        EXPECT_TRUE(game->isAudioMuted());
        EXPECT_TRUE(chat->isAudioMuted());
        m_game->SendMessage(WM_HOTKEY, BOSS_HOTKEY_ID);
        ASSERT_TRUE(m_game->IsWindowVisible());
        EXPECT_FALSE(game->isAudioMuted());
        EXPECT_TRUE(chat->isAudioMuted());
    }
}

TEST_F(GameWindowTest, ATrayClickTogglesTheWindow) {
    Enter();
    // A right click is left unhandled and returns 0. A left click returns 1 and toggles the
    // window, which comes back maximised; there is one icon throughout.
    EXPECT_EQ(m_game->SendMessage(CWndGame::WM_TRAY_NOTIFY, CWndGame::kTrayId, WM_RBUTTONDOWN), 0);
    EXPECT_TRUE(m_game->IsWindowVisible());
    EXPECT_EQ(m_game->SendMessage(CWndGame::WM_TRAY_NOTIFY, CWndGame::kTrayId, WM_LBUTTONDOWN), 1);
    EXPECT_FALSE(m_game->IsWindowVisible());
    EXPECT_EQ(m_game->SendMessage(CWndGame::WM_TRAY_NOTIFY, CWndGame::kTrayId, WM_LBUTTONDOWN), 1);
    EXPECT_TRUE(m_game->IsWindowVisible());
    EXPECT_TRUE(m_game->IsZoomed());
    EXPECT_EQ(m_tray.icons.size(), 1u);
}

// Home opens the server root, the forum link a fixed path, and pay the order page with gkey qv and
// skey 7 from the entry. Each opens maximised through the shell.
TEST_F(GameWindowTest, TheQuickLinksOpenTheOperatorsPagesWithTheSkey) {
    Enter();
    for (const UINT id : {CWndGame::ID_HOME, CWndGame::ID_FORUM, CWndGame::ID_PAY}) {
        m_game->SendMessage(WM_COMMAND, id);
    }
    ASSERT_EQ(m_shell.calls.size(), 3u);
    EXPECT_EQ(m_shell.calls[0].file, m_server.Url());
    EXPECT_EQ(m_shell.calls[1].file, m_server.Url("/forum-1050-1051-1.html"));
    EXPECT_EQ(m_shell.calls[2].file, m_server.Url("/order.html?gkey=qv&skey=7"));
    for (const auto& call : m_shell.calls) {
        EXPECT_EQ(call.operation, "open");
        EXPECT_EQ(call.showCommand, SW_SHOWMAXIMIZED);
    }
}

TEST_F(GameWindowTest, RefreshAndF5ReloadTheGamePage) {
    Enter();
    // The first load is awaited before refreshing, so a count of 2 can only come from the refresh.
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_server.GameLoads() == 1; }));
    m_game->SendMessage(WM_COMMAND, CWndGame::ID_REFRESH);
    ASSERT_TRUE(RunEventLoopUntil([&] { return m_server.GameLoads() == 2; }));
    // F5 with the focus in the page.
    m_game->m_browser.SetFocus();
    // F5 is dispatched as a key-down to the browser child, which has the focus.
    framework::DispatchInputMessage(m_game->m_browser.m_hWnd, WM_KEYDOWN, VK_F5, 1);
    EXPECT_TRUE(RunEventLoopUntil([&] { return m_server.GameLoads() == 3; }));
}

// The system commands keep exactly one of maximise and restore shown.
TEST_F(GameWindowTest, SystemCommandsSwapMaximiseAndRestore) {
    Enter();
    m_game->SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_FALSE(m_game->IsZoomed());
    EXPECT_TRUE(m_game->m_btnMax.IsWindowVisible());
    EXPECT_FALSE(m_game->m_btnRestore.IsWindowVisible());
    m_game->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    EXPECT_TRUE(m_game->IsZoomed());
    EXPECT_FALSE(m_game->m_btnMax.IsWindowVisible());
    EXPECT_TRUE(m_game->m_btnRestore.IsWindowVisible());
    CRect rect;
    m_game->GetWindowRect(&rect);
    CRect workArea;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &workArea, 0);
    EXPECT_EQ(rect, workArea);
}

// Asked, "no" keeps the game; anything else closes it.
TEST_F(GameWindowTest, ExitAsksAndClosesUnlessTheAnswerIsNo) {
    Enter();
    m_boxes.answer = IDNO;
    m_game->SendMessage(WM_COMMAND, CWndGame::ID_EXIT);
    ASSERT_EQ(m_boxes.calls.size(), 1u);
    EXPECT_EQ(m_boxes.calls[0].text, "您确定要退出游戏吗？");
    EXPECT_EQ(m_boxes.calls[0].caption, "提示");
    EXPECT_EQ(m_boxes.calls[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    // Pending events run first, so a close wrongly queued after "no" would show up before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(GameAlive());
    m_boxes.answer = IDYES;
    m_game->SendMessage(WM_COMMAND, CWndGame::ID_EXIT);
    // After "yes" the window goes later, so the loop waits. The icon is removed, and nothing is
    // opened in the shell.
    EXPECT_TRUE(RunEventLoopUntil([&] { return !GameAlive(); }));
    EXPECT_TRUE(m_tray.icons.empty());
    EXPECT_TRUE(m_shell.calls.empty());  // a game entered by hand ends with the client
}

TEST_F(GameWindowTest, ClosingAnAutomaticEntryHandsTheGameToTheSystemBrowser) {
    // An automatic entry remembers the game address; closing the window opens that address in the
    // shell and removes the icon.
    Enter(NT_AUTO_ENTER_GAME);
    EXPECT_EQ(m_game->m_strAutoEntryURL, GameUrl());
    m_game->SendMessage(WM_CLOSE);
    EXPECT_FALSE(GameAlive());
    ASSERT_EQ(m_shell.calls.size(), 1u);
    EXPECT_EQ(m_shell.calls[0].file, GameUrl());
    EXPECT_TRUE(m_tray.icons.empty());
}

// The frame at 1920 x 1080: a ring of 0x101010 and the caption strip of the
// left piece, the middle piece tiled from its end, and the right piece.
TEST_F(GameWindowTest, PaintsTheRingAndTheCaptionStrip) {
    m_game->SetWindowPos(nullptr, 0, 0, 1920, 1080, SWP_NOZORDER);
    m_game->ShowWindow(SW_SHOW);
    // The grab covers the whole 1920 by 1080 frame; the ring points sample each border edge.
    const QImage shot = m_game->m_hWnd->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(1920, 1080));
    for (const QPoint ring : {QPoint(0, 0), QPoint(1, 500), QPoint(1919, 500), QPoint(960, 1079),
                              QPoint(960, 1)}) {
        EXPECT_EQ(shot.pixel(ring) & 0xFFFFFF, 0x101010u) << ring.x() << "," << ring.y();
    }
    // What a piece shows at (x, y) of the strip: its pixel over the ring colour.
    const auto expected = [](UINT id, int x, int y) {
        CImage piece;
        LoadPngResource(&piece, id);
        PremultiplyAlpha(&piece);
        // Rows are GetPitch bytes apart and each pixel takes 4 bytes, with channel 3 as alpha and
        // channel 2 passed as red.
        const auto* pixel = static_cast<const BYTE*>(piece.GetBits()) + y * piece.GetPitch() + x * 4;
        // The premultiplied channel plus the ring's 16 weighted by transparency: alpha 255 adds 0,
        // alpha 0 adds 16.
        const auto over = [&](int channel) { return pixel[channel] + 16 * (255 - pixel[3]) / 255; };
        return qRgb(over(2), over(1), over(0));
    };
    // Points clear of the logo, the buttons and the page.
    const struct {
        int x;
        int y;
        UINT piece;
        int pieceX;
    } samples[] = {{200, 12, 150, 198},  {200, 34, 150, 198},    {700, 34, 151, (700 - 274) % 46},
                   {1000, 20, 151, (1000 - 274) % 46}, {1760, 12, 152, 1760 - 1646},
                   {1917, 30, 152, 271}};
    for (const auto& s : samples) {
        // The strip starts 2 pixels down, so the piece row is y - 2. The middle piece is tiled
        // every 46 pixels from x 274, so x 700 reads column (700 - 274) % 46 = 12; the right piece
        // starts at 1646, so x 1917 reads column 271.
        const QRgb want = expected(s.piece, s.pieceX, s.y - 2);
        const QRgb got = shot.pixel(s.x, s.y);
        // A tolerance of 2 per channel absorbs rounding differences between this blend and the
        // painted one.
        EXPECT_NEAR(qRed(got), qRed(want), 2) << s.x << "," << s.y;
        EXPECT_NEAR(qGreen(got), qGreen(want), 2) << s.x << "," << s.y;
        EXPECT_NEAR(qBlue(got), qBlue(want), 2) << s.x << "," << s.y;
    }
}

}  // namespace
