#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/VexlinApp.h"
#include "framework/platform/Platform.h"
#include "framework/windows/WinApp.h"
#include "service/FolderStart.h"
#include "ui/WndGame.h"
#include "util/Curl.h"
#include "util/ProcessStart.h"
#include "util/Version.h"
#include "util/crash/CrashHandler.h"
#include "util/crash/ExitWatcher.h"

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

// `vexlin --launcher-message TEXT`: the launcher's reason for not starting
// a game, in a box the player sees.
int ShowLauncherMessage(int argc, char** argv, const std::string& text) {
    return RunWithToolkit(argc, argv, [&text] {
        MessageBox(nullptr, text, "潮汐", MB_OK);
        return 0;
    });
}

// The launcher's exit status for a way to the player's folder that someone
// else could change (EX_NOPERM).
constexpr int kUnsafeWay = 77;

// `vexlin --launcher-check FOLDER`: whether the launcher may make the
// player's folder FOLDER (what of it is missing) and write in it; when
// another user could change the way to it, the reason for the player's box
// on standard output.
int CheckForLauncher(const std::string& folder) {
    const FolderChain chain = CheckFolderChain(folder, geteuid(), true);
    if (chain.folder) return 0;
    std::printf("%s\n", UnsafeWayMessage(chain).c_str());
    return kUnsafeWay;
}

// `vexlin --launcher-run FOLDER NAME ARGUMENTS...`: the program NAME of the
// player's folder FOLDER in place of this process, with the arguments, when
// no one else could have put it there (see StartInFolder). Its exit status
// when it did not start: kUnsafeWay, 127 when there is no such file, else
// 126, as a shell has it.
int RunForLauncher(const std::string& folder, const std::string& name, int argc, char** argv) {
    std::string path = folder;
    if (!path.ends_with('/')) path += '/';
    path += name;
    std::vector<char*> arguments{path.data()};
    arguments.insert(arguments.end(), argv, argv + argc);
    arguments.push_back(nullptr);
    const FolderChain chain = StartInFolder(folder, name, arguments.data());
    if (!chain.folder) {
        std::fprintf(stderr, "vexlin: %s\n", UnsafeWayMessage(chain).c_str());
        return kUnsafeWay;
    }
    const int error = errno;
    std::fprintf(stderr, "vexlin: cannot run %s: %s\n", path.c_str(), std::strerror(error));
    return error == ENOENT ? 127 : 126;
}

// A setup program that started this client should have closed the install
// lock it holds; whatever it left open goes, so that the lock is free once
// the setup ends, however long this client runs.
void CloseInheritedInstallLock() {
    const char* named = std::getenv("VEXLIN_INSTALL_LOCK_FD");
    if (named == nullptr) return;
    int descriptor = -1;
    const char* end = named + std::strlen(named);
    const auto [stop, error] = std::from_chars(named, end, descriptor);
    if (error == std::errc() && stop == end && descriptor > STDERR_FILENO) close(descriptor);
    unsetenv("VEXLIN_INSTALL_LOCK_FD");
}

// What the launcher repaired before it started this client, for the log; the
// programs the client starts do not see it.
std::string TakeLauncherRepairs() {
    const char* repairs = std::getenv("VEXLIN_LAUNCHER_REPAIRS");
    std::string taken = repairs != nullptr ? repairs : "";
    unsetenv("VEXLIN_LAUNCHER_REPAIRS");
    return taken;
}

// A setup's download name the client inherited (from a setup that started
// it) belongs to that setup's download: the update passes on only the name the
// operator gives its own, or none.
void DropInheritedSetupName() { unsetenv("VEXLIN_SETUP_NAME"); }

bool Is(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

}  // namespace

int main(int argc, char** argv) {
    // The launcher's own steps, before anything of this process changes the
    // environment the player's copy gets.
    if (argc >= 2 && Is(argv[1], "--launcher-check")) {
        if (argc != 3) {
            std::fprintf(stderr, "vexlin: --launcher-check takes the folder\n");
            return 2;
        }
        return CheckForLauncher(argv[2]);
    }
    if (argc >= 2 && Is(argv[1], "--launcher-run")) {
        if (argc < 4) {
            std::fprintf(stderr, "vexlin: --launcher-run takes the folder and the program\n");
            return 2;
        }
        return RunForLauncher(argv[2], argv[3], argc - 4, argv + 4);
    }
    CloseInheritedInstallLock();
    theApp.m_launcherRepairs = TakeLauncherRepairs();
    DropInheritedSetupName();
    // With the launcher's and the setup's variables for the client taken
    // out, before anything else changes the environment or renames the
    // executable.
    RecordProcessStart();
    // These never start the client. --version is asked of a copy that may be
    // running already: answered before the log, the toolkit or the display
    // are touched.
    if (argc >= 2 && (Is(argv[1], "--version") || Is(argv[1], "--boss-key"))) {
        if (argc > 2) {
            std::fprintf(stderr, "vexlin: %s takes no arguments\n", argv[1]);
            return 2;
        }
        if (Is(argv[1], "--boss-key")) return ToggleRunningGames();
        std::printf("%s\n", kClientVersion);
        return 0;
    }
    if (argc >= 2 && Is(argv[1], "--launcher-message")) {
        if (argc != 3) {
            std::fprintf(stderr, "vexlin: --launcher-message takes the message\n");
            return 2;
        }
        return ShowLauncherMessage(argc, argv, argv[2]);
    }
    // While this is the only thread: the watcher of this client's end (a
    // fork), then the crash handler, before the toolkit and the web engine
    // start.
    StartExitWatcher();
    InstallCrashHandler();
    // The log, the settings, the web profile and the update are the
    // player's alone; the setup program and what it writes inherit this.
    umask(077);
    // libcurl, its shared state and the authorities' file, while this is the only thread.
    InitCurl();
    const int exitCode = AfxWinMain(argc, argv);
    SayEndIsClean();
    return exitCode;
}
