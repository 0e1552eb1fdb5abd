#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "ClientEnvironment.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace {

// xcb hands replies back in malloc'd memory that the caller owns, so std::free is the deleter.
template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The WM_CLASS (instance, class) of each top-level window on the X server.
std::set<std::pair<std::string, std::string>> WindowClasses() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // A null display name makes xcb use DISPLAY; only the first screen's root is read.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    std::set<std::pair<std::string, std::string>> classes;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // Reads at most 256 32-bit units (1024 bytes) of WM_CLASS, from offset 0, as type STRING,
        // without deleting the property.
        const XcbReply<xcb_get_property_reply_t> property(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_CLASS,
                                                    XCB_ATOM_STRING, 0, 256),
                                   nullptr),
            &std::free);
        // Windows with no WM_CLASS are left out of the set.
        if (!property || xcb_get_property_value_length(property.get()) == 0) continue;
        // Instance name, NUL, class name, NUL.
        const std::string hint(static_cast<const char*>(xcb_get_property_value(property.get())),
                               xcb_get_property_value_length(property.get()));
        const std::size_t separator = hint.find('\0');
        // The class part still ends in its NUL; c_str() cuts it there, so "a\0vexlin\0" gives
        // ("a", "vexlin").
        classes.emplace(hint.substr(0, separator), hint.substr(separator + 1).c_str());
    }
    xcb_disconnect(connection);
    return classes;
}

// Two copies of the client started at once on one desktop, against an
// operator whose update script names this very version.
TEST(TwoClients, RegisterDifferentClassesAndBothRun) {
    LoopbackServer server;
    server.server().Get("/VexlinUpdate.php", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("1.0.0.6", "text/plain");
    });
    TempDir first;
    TempDir second;
    QProcess clients[2];
    // Pointers, since an array of references is not allowed; both folders live to the end of the
    // test.
    const std::filesystem::path* folders[] = {&first.path(), &second.path()};
    for (int i = 0; i < 2; ++i) {
        clients[i].setProcessEnvironment(ClientEnvironment(server));
        clients[i].setWorkingDirectory(QString::fromStdString(folders[i]->string()));
        clients[i].start(VEXLIN_EXECUTABLE, {});
    }
    // Both are started before either is waited for, so they come up at the same time.
    for (QProcess& client : clients) ASSERT_TRUE(client.waitForStarted());
    // Other programs find each client's game window by its instance name; the
    // desktop matches every window, the game's too, to the entry by the class.
    const std::pair<std::string, std::string> expected[] = {
        {"VexlinGameWndClass_XC" + std::to_string(clients[0].processId()), "vexlin"},
        {"VexlinGameWndClass_XC" + std::to_string(clients[1].processId()), "vexlin"}};
    std::set<std::pair<std::string, std::string>> classes;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Refreshed on every poll, so the loop below checks the last snapshot taken.
            classes = WindowClasses();
            return classes.contains(expected[0]) && classes.contains(expected[1]) &&
                   classes.contains({"vexlin", "vexlin"});
        },
        30000));
    // Every top-level window with WM_CLASS counts here, so no other program on this display may
    // show windows of another class.
    for (const auto& [instance, windowClass] : classes) EXPECT_EQ(windowClass, "vexlin") << instance;
    for (QProcess& client : clients) {
        // Neither copy may have quit because the other was already running.
        EXPECT_EQ(client.state(), QProcess::Running);
        client.terminate();
        client.waitForFinished();
    }
}

}  // namespace
