#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

#include "support/EventLoopWait.h"

// A panel's tray on the suite's private session bus: the stand-in watcher
// (tests/desktop/status-notifier-watcher.py, in the folder
// VEXLIN_DESKTOP_STANDINS names) from its start to its end, started with
// `options` (--replace, --queue, --no-host). It writes what it saw, one JSON
// object a line, to `record`, which it starts afresh.
class StandInPanel {
public:
    static constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";

    explicit StandInPanel(const std::string& record, const QStringList& options = {})
        : m_record(QString::fromStdString(record)) {
        QFile::remove(m_record);
        m_process.start("/usr/bin/python3",
                        QStringList{qEnvironmentVariable("VEXLIN_DESKTOP_STANDINS") +
                                        "/status-notifier-watcher.py",
                                    "--record", m_record} +
                            options);
    }
    ~StandInPanel() { Stop(); }

    StandInPanel(const StandInPanel&) = delete;
    StandInPanel& operator=(const StandInPanel&) = delete;

    void Stop() {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Whether a watcher holds the name on the bus.
    static bool Held() { return Bus().interface()->isServiceRegistered(kWatcher).value(); }

    // Runs the event loop until the record has `count` lines of `event`
    // ("ready", "queued", "item", "gone", "activate", "host").
    bool AwaitEvent(const char* event, int count = 1) const {
        const QByteArray line = QByteArray("\"event\": \"") + event + '"';
        return RunEventLoopUntil([&] { return Record().count(line) >= count; }, 10000);
    }

    QByteArray Record() const {
        QFile file(m_record);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Through whichever stand-in holds the name: a click on the item it
    // registered last, as the panel passes it on; the item, empty without one.
    static QString Activate() { return Call("ActivateItem", {}).arguments().value(0).toString(); }

    // Its host goes, or comes back.
    static bool SetHost(bool host) {
        return Call("SetHost", {host}).type() == QDBusMessage::ReplyMessage;
    }

private:
    static QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

    // With the event loop running: the item the stand-in calls back lives on
    // this thread.
    static QDBusMessage Call(const char* method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(kWatcher, "/StatusNotifierWatcher",
                                                           "org.vexlin.WatcherStandIn", method);
        call.setArguments(arguments);
        const QDBusPendingCall pending = Bus().asyncCall(call);
        RunEventLoopUntil([&] { return pending.isFinished(); }, 10000);
        return pending.reply();
    }

    QString m_record;
    QProcess m_process;
};
