#include <gtest/gtest.h>

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>

#include "MessageRecorder.h"
#include "framework/drawing/Icon.h"
#include "framework/platform/Platform.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"

namespace {

constexpr UINT kCallback = WM_USER + 113;
constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";

QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

bool WatcherOnBus() { return Bus().interface()->isServiceRegistered(kWatcher).value(); }

// The stand-in panel (tests/desktop/status-notifier-watcher.py) on the
// suite's private session bus, from its start to its end.
class StandInPanel {
public:
    explicit StandInPanel(const std::string& record) : m_record(QString::fromStdString(record)) {
        m_process.start("/usr/bin/python3", {qEnvironmentVariable("VEXLIN_DESKTOP_STANDINS") +
                                                 "/status-notifier-watcher.py",
                                             "--record", m_record});
    }
    ~StandInPanel() { Stop(); }

    void Stop() {
        m_process.kill();
        m_process.waitForFinished();
    }

    QByteArray Record() const {
        QFile file(m_record);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A click on the item it registered last, as the panel passes it on.
    QString Activate() {
        const QDBusMessage reply =
            Bus().call(QDBusMessage::createMethodCall(kWatcher, "/StatusNotifierWatcher",
                                                      "org.vexlin.WatcherStandIn", "ActivateItem"),
                       QDBus::Block, 5000);
        return reply.arguments().value(0).toString();
    }

private:
    QString m_record;
    QProcess m_process;
};

// The real tray service on a desktop whose panel was not there when the
// first icon was added: the toolkit has chosen no item then and keeps to it.
TEST(TrayWatcher, APanelThatComesLaterGetsTheItemAndItsClicks) {
    ASSERT_FALSE(WatcherOnBus());
    MessageRecorder window(kCallback);
    HICON icon = LoadIcon(IDR_MAINFRAME);
    NOTIFYICONDATA data;
    data.hWnd = window.m_hWnd;
    data.uID = 10;
    data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    data.uCallbackMessage = kCallback;
    data.hIcon = icon;
    std::strcpy(data.szTip, "Tidewake");
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
    EXPECT_FALSE(IsTrayAvailable());

    TempDir folder;
    StandInPanel panel((folder.path() / "watcher.jsonl").string());
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return panel.Record().contains("\"event\": \"item\""); }, 10000))
        << panel.Record().toStdString();
    EXPECT_TRUE(IsTrayAvailable());

    ASSERT_FALSE(panel.Activate().isEmpty());
    ASSERT_TRUE(window.WaitFor(1));
    EXPECT_EQ(window.received[0].wParam, 10u);
    EXPECT_EQ(window.received[0].lParam, static_cast<LPARAM>(WM_LBUTTONDOWN));

    // The icon removed, the item goes from the panel.
    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &data));
    EXPECT_TRUE(
        RunEventLoopUntil([&] { return panel.Record().contains("\"event\": \"gone\""); }, 10000));

    // Added again, it comes back; with the panel gone, there is no tray.
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
    EXPECT_TRUE(
        RunEventLoopUntil([&] { return panel.Record().count("\"event\": \"item\"") == 2; }, 10000));
    panel.Stop();
    EXPECT_TRUE(RunEventLoopUntil([] { return IsTrayAvailable() == FALSE; }, 10000));
    Shell_NotifyIcon(NIM_DELETE, &data);
    DestroyIcon(icon);
}

}  // namespace
