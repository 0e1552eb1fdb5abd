#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "support/EventLoopWait.h"

// The desktop's global-shortcuts portal on the test's private session bus
// (the suite runs under dbus-run-session): Debian's real portal frontend,
// pointed at a portal description of its own, and the project's stand-in for
// the desktop's side of it (tests/desktop/portal-backend.py), which answers
// as told and writes down what it saw. VEXLIN_DESKTOP_STANDINS names the
// folder of both.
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
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CURRENT_DESKTOP", "test");
        environment.insert("XDG_DESKTOP_PORTAL_DIR", withShortcuts ? standIns : m_noPortals.path());
        m_frontend.setProcessEnvironment(environment);
        m_frontend.start("/usr/libexec/xdg-desktop-portal", {"-r"});
        m_ready = (m_ready || !withShortcuts) && Owned(kFrontend);
    }

    ~PortalDesktop() {
        for (QProcess* process : {&m_frontend, &m_backend}) {
            process->kill();
            process->waitForFinished();
        }
        RunEventLoopUntil([] { return !Bus().interface()->isServiceRegistered(kFrontend); }, 5000);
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

    // What the stand-in saw, one JSON object a line.
    QByteArray Record() const {
        QFile file(m_record);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    static QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

    static bool Owned(const char* name) {
        return RunEventLoopUntil(
            [name] { return Bus().interface()->isServiceRegistered(name).value(); }, 10000);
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
    QProcess m_frontend;
    bool m_ready = false;
};
