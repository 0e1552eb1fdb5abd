#include "framework/toolkit/Toolkit.h"

#include <malloc.h>
#include <unistd.h>

#include <QFileInfo>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <initializer_list>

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

// Gives the engine `flag` unless its flags already hold one of `choices`,
// keeping whatever other flags it was given.
void AddEngineFlag(const QByteArray& flag, std::initializer_list<const char*> choices) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const char* choice : choices) {
        if (flags.contains(choice)) return;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags.isEmpty() ? flags : flags + " ") + flag);
}

}  // namespace

namespace framework {

void PrepareToolkit() {
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
    // The web engine's helpers, started later, read theirs from here.
    SetIfUnset("GLIBC_TUNABLES",
               "glibc.malloc.mmap_threshold=" + QByteArray::number(kOwnMappingFrom));
    if (geteuid() == 0) SetIfUnset("QTWEBENGINE_DISABLE_SANDBOX", "1");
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
    AddEngineFlag("--renderer-process-limit=6", {"--renderer-process-limit", "--single-process"});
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
