#include "framework/toolkit/Toolkit.h"

#include <malloc.h>
#include <strings.h>
#include <unistd.h>

#include <QFileInfo>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <initializer_list>

#include "framework/toolkit/EngineSwitches.h"

namespace {

void SetIfUnset(const char* name, const QByteArray& value) {
    if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
}

// Pictures the size of the screen come and go with every frame of an animated
// page. Past this size a block goes back to the system when it is freed; a
// fixed threshold also keeps the allocator from raising it after the first
// such picture and from then on keeping every freed one in the heap.
constexpr int kOwnMappingFrom = 128 * 1024;

framework::DrawingChoice g_drawing;
std::vector<std::string> g_engineNotes;

constexpr char kEngineFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// Remote debugging stays the player's to open; the log says what it lets in.
void NoteRemoteDebugging(const std::string& how) {
    g_engineNotes.push_back("浏览组件的远程调试已打开（" + how +
                            "）：本机任何程序都可以操纵客户端的页面");
}

// The engine's switches on the command line, the words after --webEngineArgs
// (in capitals or not, as the engine finds it), taken out of it.
std::vector<std::string> TakeEngineArguments(int& argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcasecmp(argv[i], "--webEngineArgs") != 0) continue;
        std::vector<std::string> words(argv + i + 1, argv + argc);
        argc = i;
        argv[argc] = nullptr;
        return words;
    }
    return {};
}

// The switches of `words` the engine may have, with a note for each dropped
// and for remote debugging; `source` says where they came from ("来自…").
std::vector<std::string> Sift(const std::vector<std::string>& words, const std::string& source) {
    framework::SiftedSwitches sifted = framework::SiftEngineSwitches(words);
    for (const framework::DroppedSwitch& dropped : sifted.dropped) {
        g_engineNotes.push_back("浏览组件开关 " + dropped.name + " 用于" + dropped.purpose +
                                "，已忽略（" + source + "）");
    }
    if (sifted.remoteDebugging) NoteRemoteDebugging("--remote-debugging-port，" + source);
    return std::move(sifted.kept);
}

// The engine reads its switches from QTWEBENGINE_CHROMIUM_FLAGS and, only
// while that is unset, from the command line: here both go into the
// variable, without those that weaken the engine. The command line's words
// are sifted as the engine would read them back from the variable.
void SettleEngineSwitches(int& argc, char** argv) {
    const std::vector<std::string> arguments = TakeEngineArguments(argc, argv);
    const std::vector<std::string> given =
        framework::SplitEngineFlags(qgetenv(kEngineFlags).toStdString());
    std::vector<std::string> kept = Sift(given, std::string("来自 ") + kEngineFlags);
    const std::vector<std::string> fromArguments =
        Sift(framework::SplitEngineFlags(framework::JoinEngineFlags(arguments)), "来自命令行");
    if (arguments.empty() && kept == given) return;
    kept.insert(kept.end(), fromArguments.begin(), fromArguments.end());
    qputenv(kEngineFlags, QByteArray::fromStdString(framework::JoinEngineFlags(kept)));
}

// The engine runs without its sandbox whenever QTWEBENGINE_DISABLE_SANDBOX
// is set, whatever its value. As root it cannot run with it; for anyone else
// the variable weakens it, and goes.
void SettleEngineSandbox() {
    constexpr char kDisableSandbox[] = "QTWEBENGINE_DISABLE_SANDBOX";
    if (geteuid() == 0) {
        SetIfUnset(kDisableSandbox, "1");
        g_engineNotes.emplace_back("以 root 身份运行：浏览组件的沙盒已关闭");
    } else if (qEnvironmentVariableIsSet(kDisableSandbox)) {
        qunsetenv(kDisableSandbox);
        g_engineNotes.emplace_back(
            "环境变量 QTWEBENGINE_DISABLE_SANDBOX 用于关闭浏览组件的沙盒，已忽略");
    }
}

// Gives the engine `flag` unless its flags already hold one of `choices`,
// keeping whatever other flags it was given.
void AddEngineFlag(const QByteArray& flag, std::initializer_list<const char*> choices) {
    QByteArray flags = qgetenv(kEngineFlags);
    for (const char* choice : choices) {
        if (flags.contains(choice)) return;
    }
    qputenv(kEngineFlags, (flags.isEmpty() ? flags : flags + " ") + flag);
}

}  // namespace

namespace framework {

void PrepareToolkit(int& argc, char** argv) {
    SettleEngineSwitches(argc, argv);
    SettleEngineSandbox();
    if (!qEnvironmentVariableIsEmpty("QTWEBENGINE_REMOTE_DEBUGGING")) {
        NoteRemoteDebugging("QTWEBENGINE_REMOTE_DEBUGGING");
    }
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
    // The web engine's helpers, started later, read theirs from here.
    SetIfUnset("GLIBC_TUNABLES",
               "glibc.malloc.mmap_threshold=" + QByteArray::number(kOwnMappingFrom));
    // The engine sets this for the process as it starts, whatever it was,
    // with the toolkit's threads running by then: set first, here, it makes
    // that write one of the value the variable already has.
    qputenv("force_s3tc_enable", "true");
    // The X11 connection takes a launcher's startup notification id out of
    // the environment once its own thread runs: taken out here instead. The
    // desktop entry asks for no startup notification, and the desktop finds
    // the window by its class.
    qunsetenv("DESKTOP_STARTUP_ID");
    // The engine's own process model gives each page a renderer of its own,
    // so that no other page's end ends the game's. Past a number of renderers
    // it puts new pages into running ones, the game's included; it draws that
    // number from the memory (half of it at 85 MiB a renderer, at least 3),
    // under six on a machine of less than 1 GiB, where the client's own
    // pages would reach it: the login, the game and the chat, each with a
    // second renderer while it moves to another site. Those six are the most
    // the client runs, so the number is set there: it never puts two pages
    // together, and lets no renderer start that the pages would not start
    // anyway.
    AddEngineFlag("--renderer-process-limit=6", {"--renderer-process-limit"});
    g_drawing = DecideDrawing(
        [](const char* name) { return qEnvironmentVariable(name).toStdString(); },
        X11ServerExtensions);
    if (!g_drawing.software) return;
    AddEngineFlag("--disable-gpu", {"--disable-gpu"});
    // The engine hands over finished pictures: composing them through OpenGL
    // would only add a software GL (and its compiler) and a copy of every
    // page's pixels to the process.
    SetIfUnset("QT_XCB_GL_INTEGRATION", "none");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

const DrawingChoice& Drawing() { return g_drawing; }

const std::vector<std::string>& EngineSwitchNotes() { return g_engineNotes; }

// The bus library finds the session bus from its address in the environment
// or at its place in the user's runtime folder; failing both, it launches one.
// Decided once: SettleSessionBus may then give the process an address of its
// own, which names no bus.
bool SessionBusKnown() {
    static const bool known = [] {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        return !runtime.isEmpty() && QFileInfo(runtime + "/bus").exists();
    }();
    return known;
}

void SettleSessionBus() {
    // An address of no known kind fails at once, where the bus library would
    // otherwise launch a bus and wait for it on whichever thread asked first.
    if (!SessionBusKnown()) qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

}  // namespace framework
