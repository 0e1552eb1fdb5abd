#include "framework/platform/detail/StatusNotifierPanel.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <utility>

namespace {

constexpr char kHostRegistered[] = "IsStatusNotifierHostRegistered";

QDBusConnection SessionBus() { return QDBusConnection::sessionBus(); }

}  // namespace

namespace framework {

class StatusNotifierPanel::Follower : public QObject {
    Q_OBJECT

public:
    explicit Follower(std::function<void()> changed)
        : m_changed(std::move(changed)),
          m_owners(kStatusNotifierWatcher, SessionBus(), QDBusServiceWatcher::WatchForOwnerChange) {
        QObject::connect(
            &m_owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { Follow(owner); });
        // From any sender, told apart here: a signal watched by the
        // well-known name would have the bus library ask for its owner and
        // wait for the answer.
        for (const char* signal :
             {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
            SessionBus().connect(QString(), kStatusNotifierWatcherPath, kStatusNotifierWatcher,
                                 signal, this, SLOT(HostChanged(QDBusMessage)));
        }
        AskForOwner();
    }

    std::optional<QString> watcher;
    std::optional<bool> host;

public Q_SLOTS:
    // Hosts come and go one by one: what counts is whether any is left.
    void HostChanged(const QDBusMessage& signal) {
        if (watcher == signal.service()) AskForHost();
    }

private:
    // The owner at the start; a change heard before the answer is newer.
    void AskForOwner() {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "GetNameOwner");
        call << QString(kStatusNotifierWatcher);
        Ask(call, [this](const QDBusMessage& reply) {
            if (watcher) return;
            Follow(reply.type() == QDBusMessage::ReplyMessage
                       ? reply.arguments().value(0).toString()
                       : QString());
        });
    }

    void Follow(const QString& owner) {
        watcher = owner;
        AskForHost();
    }

    // Not known from now until the watcher answers; an answer from a watcher
    // that has gone since counts for nothing.
    void AskForHost() {
        host = watcher->isEmpty() ? std::optional(false) : std::nullopt;
        m_changed();
        if (watcher->isEmpty()) return;
        QDBusMessage get = QDBusMessage::createMethodCall(*watcher, kStatusNotifierWatcherPath,
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QString(kStatusNotifierWatcher) << QString(kHostRegistered);
        Ask(get, [this, asked = *watcher](const QDBusMessage& reply) {
            if (watcher != asked) return;
            host = reply.type() == QDBusMessage::ReplyMessage &&
                   qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant().toBool();
            m_changed();
        });
    }

    void Ask(const QDBusMessage& call, std::function<void(const QDBusMessage&)> answered) {
        auto* pending = new QDBusPendingCallWatcher(SessionBus().asyncCall(call), this);
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, this,
                         [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                             finished->deleteLater();
                             answered(finished->reply());
                         });
    }

    std::function<void()> m_changed;
    QDBusServiceWatcher m_owners;
};

StatusNotifierPanel::StatusNotifierPanel(std::function<void()> changed)
    : m_follower(std::make_unique<Follower>(std::move(changed))) {}

StatusNotifierPanel::~StatusNotifierPanel() = default;

std::optional<QString> StatusNotifierPanel::Watcher() const { return m_follower->watcher; }

std::optional<bool> StatusNotifierPanel::Host() const { return m_follower->host; }

}  // namespace framework

#include "StatusNotifierPanel.moc"
