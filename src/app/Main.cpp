#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "app/VexlinApp.h"
#include "framework/platform/Platform.h"
#include "ui/WndGame.h"
#include "util/ProcessStart.h"
#include "util/Version.h"

// The one application object of the process.
CVexlinApp theApp;

namespace {

// `vexlin --boss-key`: the boss key of every client running on the display,
// for a desktop shortcut where key grabs reach a program only while it has
// the focus (Wayland).
int ToggleRunningGames() {
    const int games = SendMessageToClass(CVexlinApp::kGameWindowClassPrefix,
                                         CWndGame::WM_BOSS_KEY_TOGGLE, 0, 0);
    if (games > 0) return 0;
    std::fprintf(stderr, games < 0 ? "vexlin: no X display to find the game on\n"
                                   : "vexlin: no game is running\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything changes the environment or renames the executable.
    RecordProcessStart();
    // Asked of a copy that may be running already: answered before the log,
    // the toolkit or the display are touched.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", kClientVersion);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--boss-key") == 0) return ToggleRunningGames();
    // The log, the settings, the web profile and the update are the
    // player's alone; the setup program and what it writes inherit this.
    umask(077);
    return AfxWinMain(argc, argv);
}
