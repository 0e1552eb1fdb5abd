#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <string>

#include "support/EventLoopWait.h"

// The desktop's global-shortcuts portal on the test's private session bus
// (the suite runs under dbus-run-session): Debian's real portal frontend,
// pointed at a portal description of its own, and the project's stand-in for
// the desktop's side of it (tests/desktop/portal-backend.py), which answers
// as told and writes down what it saw. VEXLIN_DESKTOP_STANDINS names the
// folder of both. The frontend is started as a desktop's bus starts it, by
// activation (Debian's service file), so a frontend killed is started again
// by the next call to it.
class PortalDesktop {
public:
    static constexpr char kFrontend[] = "org.freedesktop.portal.Desktop";
    static constexpr char kBackend[] = "org.freedesktop.impl.portal.desktop.vexlintest";

    // `withShortcuts` false: a frontend whose desktop has no global shortcuts
    // (Debian 12's GNOME), and no stand-in.
    explicit PortalDesktop(const QString& record, bool withShortcuts = true) : m_record(record) {
        QFile::remove(record);
        const QString standIns = qEnvironmentVariable("VEXLIN_DESKTOP_STANDINS");
        if (withShortcuts) {
            m_backend.start("/usr/bin/python3",
                            {standIns + "/portal-backend.py", "--record", record});
            m_ready = Owned(kBackend);
        }
        // One started before with another environment goes first.
        KillFrontend();
        m_ready = (m_ready || !withShortcuts) &&
                  SetActivationEnvironment(
                      {{"XDG_CURRENT_DESKTOP", "test"},
                       {"XDG_DESKTOP_PORTAL_DIR", withShortcuts ? standIns : m_noPortals.path()}}) &&
                  Bus().interface()->startService(kFrontend).isValid() && Owned(kFrontend);
    }

    ~PortalDesktop() {
        KillFrontend();
        m_backend.kill();
        m_backend.waitForFinished();
    }

    PortalDesktop(const PortalDesktop&) = delete;
    PortalDesktop& operator=(const PortalDesktop&) = delete;

    bool Ready() const { return m_ready; }

    // How the stand-in answers the next bindings: grant, other, refuse, silent.
    bool SetMode(const QString& mode) {
        return Call("SetMode", {mode}).type() == QDBusMessage::ReplyMessage;
    }

    // One key press as the desktop reports it; answers how many shortcuts fired.
    uint Press() { return Call("Press", {}).arguments().value(0).toUInt(); }

    // The desktop ends every session; `forget` drops what they bound too.
    // Answers how many sessions ended.
    uint CloseSessions(bool forget) {
        return Call("CloseSessions", {forget}).arguments().value(0).toUInt();
    }

    // Ends the frontend as a crash would, and waits until its name is free.
    bool KillFrontend() {
        const QDBusReply<uint> pid = Bus().interface()->servicePid(kFrontend);
        if (pid.isValid()) ::kill(static_cast<pid_t>(pid.value()), SIGKILL);
        return RunEventLoopUntil([] { return !Registered(kFrontend); }, 5000);
    }

    // What the stand-in saw, one JSON object a line.
    QByteArray Record() const {
        QFile file(m_record);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    static QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

    static bool Registered(const char* name) {
        return Bus().interface()->isServiceRegistered(name).value();
    }

    static bool Owned(const char* name) {
        return RunEventLoopUntil([name] { return Registered(name); }, 10000);
    }

    // What the bus gives the programs it starts.
    static bool SetActivationEnvironment(const QMap<QString, QString>& variables) {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "UpdateActivationEnvironment");
        call << QVariant::fromValue(variables);
        return Bus().call(call).type() == QDBusMessage::ReplyMessage;
    }

    static QDBusMessage Call(const char* method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kBackend, "/org/freedesktop/portal/desktop", "org.vexlin.PortalStandIn", method);
        call.setArguments(arguments);
        return Bus().call(call, QDBus::Block, 5000);
    }

    QString m_record;
    QTemporaryDir m_noPortals;
    QProcess m_backend;
    bool m_ready = false;
};
