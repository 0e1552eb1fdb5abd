#include "framework/platform/detail/StatusNotifierItems.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QObject>
#include <QtEndian>
#include <map>
#include <utility>

#include "framework/toolkit/Toolkit.h"

namespace {

constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kHostRegistered[] = "IsStatusNotifierHostRegistered";

// A picture as the items pass them: width, height, ARGB32 in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using SniPixmaps = QList<SniPixmap>;

// The tool tip: an icon name, pictures, a title and a text.
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

SniPixmaps PixmapsOf(const QIcon& icon) {
    SniPixmaps pixmaps;
    for (const int side : {16, 22, 32, 48}) {
        const QImage image =
            icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) continue;
        SniPixmap pixmap{image.width(), image.height(), {}};
        pixmap.bytes.resize(static_cast<qsizetype>(image.sizeInBytes()));
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            auto* out = reinterpret_cast<quint32*>(pixmap.bytes.data()) + y * image.width();
            for (int x = 0; x < image.width(); ++x) out[x] = qToBigEndian(line[x]);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

QDBusConnection SessionBus() { return QDBusConnection::sessionBus(); }

}  // namespace

Q_DECLARE_METATYPE(SniPixmap)
Q_DECLARE_METATYPE(SniToolTip)

namespace framework {

// One icon's item, on a bus connection of its own: when the icon goes, the
// connection goes, and the watcher drops the item as it does for a program
// that ended.
class StatusNotifierItems::Item : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconName READ IconName)
    Q_PROPERTY(SniPixmaps IconPixmap READ IconPixmap)
    Q_PROPERTY(SniToolTip ToolTip READ ToolTip)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu)

public:
    Item(const QString& connectionName, std::function<void()> activated)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)),
          m_activated(std::move(activated)) {
        m_bus.registerObject(kItemPath, this,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                 QDBusConnection::ExportAllProperties);
    }

    ~Item() override {
        m_bus.unregisterObject(kItemPath);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    void Set(const QIcon& icon, const QString& tip) {
        m_pixmaps = PixmapsOf(icon);
        m_tip = tip;
        Q_EMIT NewIcon();
        Q_EMIT NewTitle();
        Q_EMIT NewToolTip();
    }

    // Tells the watcher of the item; it may answer or not.
    void Register() {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kWatcherService, kWatcherPath, kWatcherService, "RegisterStatusNotifierItem");
        call << m_bus.baseService();
        m_bus.asyncCall(call);
    }

    QString Category() const { return "ApplicationStatus"; }
    QString Id() const { return QCoreApplication::applicationName(); }
    QString Title() const { return m_tip; }
    QString Status() const { return "Active"; }
    int WindowId() const { return 0; }
    QString IconName() const { return {}; }
    SniPixmaps IconPixmap() const { return m_pixmaps; }
    SniToolTip ToolTip() const { return SniToolTip{{}, {}, m_tip, {}}; }
    bool ItemIsMenu() const { return false; }
    QDBusObjectPath Menu() const { return QDBusObjectPath("/NO_DBUSMENU"); }

public Q_SLOTS:
    void Activate(int, int) { m_activated(); }
    void SecondaryActivate(int, int) {}
    void ContextMenu(int, int) {}
    void Scroll(int, const QString&) {}

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    QDBusConnection m_bus;
    std::function<void()> m_activated;
    SniPixmaps m_pixmaps;
    QString m_tip;
};

// Follows the panel's watcher on the bus and keeps the items registered with
// whichever one is there.
class StatusNotifierItems::Watcher : public QObject {
    Q_OBJECT

public:
    Watcher(std::function<void(HWND, UINT)> activated, std::function<void(bool)> changed)
        : m_activated(std::move(activated)),
          m_changed(std::move(changed)),
          m_serviceWatcher(kWatcherService, SessionBus(),
                           QDBusServiceWatcher::WatchForRegistration |
                               QDBusServiceWatcher::WatchForUnregistration) {
        QObject::connect(&m_serviceWatcher, &QDBusServiceWatcher::serviceRegistered, this,
                         [this] { AskForHost(); });
        QObject::connect(&m_serviceWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
                         [this] { Present(false); });
        SessionBus().connect(kWatcherService, kWatcherPath, kWatcherService,
                             "StatusNotifierHostRegistered", this, SLOT(HostRegistered()));
        AskForHost();
    }

    bool present = false;

    void Set(HWND hWnd, UINT id, const QIcon& icon, const QString& tip) {
        auto& item = m_items[{hWnd, id}];
        const bool added = item == nullptr;
        if (added) {
            item = std::make_unique<Item>(QString("vexlin-tray-%1").arg(++m_connections),
                                          [this, hWnd, id] { m_activated(hWnd, id); });
        }
        item->Set(icon, tip);
        if (added && present) item->Register();
    }

    void Remove(HWND hWnd, UINT id) { m_items.erase({hWnd, id}); }

public Q_SLOTS:
    void HostRegistered() { Present(true); }

private:
    void AskForHost() {
        QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QString(kWatcherService) << QString(kHostRegistered);
        auto* call = new QDBusPendingCallWatcher(SessionBus().asyncCall(get), this);
        QObject::connect(call, &QDBusPendingCallWatcher::finished, this,
                         [this](QDBusPendingCallWatcher* finished) {
                             finished->deleteLater();
                             const QDBusMessage reply = finished->reply();
                             if (reply.type() != QDBusMessage::ReplyMessage) return;
                             const QDBusVariant value =
                                 qdbus_cast<QDBusVariant>(reply.arguments().value(0));
                             if (value.variant().toBool()) Present(true);
                         });
    }

    void Present(bool now) {
        if (now == present) return;
        present = now;
        if (present) {
            for (auto& [key, item] : m_items) item->Register();
        }
        m_changed(present);
    }

    std::function<void(HWND, UINT)> m_activated;
    std::function<void(bool)> m_changed;
    QDBusServiceWatcher m_serviceWatcher;
    std::map<std::pair<HWND, UINT>, std::unique_ptr<Item>> m_items;
    int m_connections = 0;
};

StatusNotifierItems::StatusNotifierItems(std::function<void(HWND, UINT)> activated,
                                         std::function<void(bool)> watcherChanged) {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    m_watcher = std::make_unique<Watcher>(std::move(activated), std::move(watcherChanged));
}

StatusNotifierItems::~StatusNotifierItems() = default;

bool StatusNotifierItems::WatcherPresent() const { return m_watcher->present; }

void StatusNotifierItems::Set(HWND hWnd, UINT id, const QIcon& icon, const QString& tip) {
    m_watcher->Set(hWnd, id, icon, tip);
}

void StatusNotifierItems::Remove(HWND hWnd, UINT id) { m_watcher->Remove(hWnd, id); }

bool StatusNotifierHostNow() {
    if (!SessionBusKnown() || !SessionBus().isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QString(kWatcherService) << QString(kHostRegistered);
    const QDBusMessage reply = SessionBus().call(get, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage &&
           qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant().toBool();
}

}  // namespace framework

#include "StatusNotifierItems.moc"
