#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QSystemTrayIcon>
#include <optional>
#include <ostream>
#include <string>

#include "GameWindowTestBase.h"
#include "support/EventLoopWait.h"
#include "support/StandInPanel.h"
#include "support/TempDir.h"
#include "ui/BossKey.h"

// The game window's tray button on the real tray service, on the suite's
// private session bus and the offscreen platform, which has no X11 tray: the
// icon can only be shown by a panel's StatusNotifierWatcher, and the button
// hides the game only while one shows it, whatever became of the panels
// before.

namespace {

// The panels of one history, each writing its own record.
class Panels {
public:
    // A panel with a host, which shows the icon.
    void ShowIcon() {
        first.emplace(m_folder.File("first.jsonl"));
        ASSERT_TRUE(first->AwaitEvent("item"));
        ASSERT_TRUE(RunEventLoopUntil([] { return IsTrayAvailable() == TRUE; }, 10000));
    }

    // Another watcher that takes the name from the first as `options` say;
    // one that queues for it waits in line until the first ends.
    void TakeOver(const QStringList& options) {
        next.emplace(m_folder.File("next.jsonl"), options);
        if (options.contains("--queue")) {
            ASSERT_TRUE(next->AwaitEvent("queued"));
            first->Stop();
        }
        ASSERT_TRUE(next->AwaitEvent("item")) << next->Record().toStdString();
    }

    std::optional<StandInPanel> first;
    std::optional<StandInPanel> next;

private:
    TempDir m_folder;
};

// What became of the panels while the game was on the screen.
struct History {
    const char* name;
    void (*happen)(Panels&);
    bool shown;  // whether a panel shows the icon in the end
};

void PrintTo(const History& history, std::ostream* out) { *out << history.name; }

const History kHistories[] = {
    {"NoPanelAtAll", [](Panels&) {}, false},
    {"ThePanelEnded",
     [](Panels& p) {
         p.ShowIcon();
         p.first->Stop();
     },
     false},
    {"ThePanelsHostWentItsWatcherStays",
     [](Panels& p) {
         p.ShowIcon();
         ASSERT_TRUE(StandInPanel::SetHost(false));
     },
     false},
    {"ReplacedByAWatcherWithoutAHost",
     [](Panels& p) {
         p.ShowIcon();
         p.TakeOver({"--replace", "--no-host"});
     },
     false},
    {"TakenOverByAQueuedWatcherWithoutAHost",
     [](Panels& p) {
         p.ShowIcon();
         p.TakeOver({"--queue", "--no-host"});
     },
     false},
    {"ReplacedByAWatcherWithAHost",
     [](Panels& p) {
         p.ShowIcon();
         p.TakeOver({"--replace"});
     },
     true},
};

class GameTrayTest : public GameWindowTestBase, public ::testing::WithParamInterface<History> {
protected:
    void TearDown() override {
        GameWindowTestBase::TearDown();
        m_panels.reset();
        ASSERT_TRUE(RunEventLoopUntil([] { return !StandInPanel::Held(); }, 10000));
    }

    // The toolkit's own icon stands in for the item once the framework knows
    // that no panel shows it.
    static bool ToolkitIconShown() {
        for (const QSystemTrayIcon* icon : qApp->findChildren<QSystemTrayIcon*>()) {
            if (icon->isVisible()) return true;
        }
        return false;
    }

    std::optional<Panels> m_panels{std::in_place};
};

TEST_P(GameTrayTest, TheTrayButtonHidesTheGameOnlyWhileAPanelShowsItsIcon) {
    ASSERT_FALSE(StandInPanel::Held());
    // The boss key shows the game, never entered, with its tray icon.
    m_game->SendMessage(WM_HOTKEY, BOSS_HOTKEY_ID);
    ASSERT_TRUE(m_game->IsWindowVisible());

    GetParam().happen(*m_panels);
    ASSERT_FALSE(HasFatalFailure());
    const bool shown = GetParam().shown;
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return shown ? IsTrayAvailable() == TRUE : ToolkitIconShown(); }, 10000));

    m_game->SendMessage(WM_COMMAND, CWndGame::ID_HIDE_TO_TRAY);
    EXPECT_EQ(m_game->m_bHidden, shown);
    EXPECT_EQ(m_game->IsWindowVisible() != FALSE, !shown);
    EXPECT_EQ(m_game->IsIconic() != FALSE, !shown);
}

INSTANTIATE_TEST_SUITE_P(Panels, GameTrayTest, ::testing::ValuesIn(kHistories),
                         [](const ::testing::TestParamInfo<History>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
