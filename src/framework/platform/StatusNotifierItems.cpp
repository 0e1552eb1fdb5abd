/*
 * Publishes each tray icon as a StatusNotifierItem on the session bus. Set makes one Item per
 * window and id on a bus connection of its own, registers it with the watcher that
 * StatusNotifierPanel reports, and refreshes its pictures and tip. PanelChanged registers every
 * item again with each new holder of the watcher's name. Shown combines the panel's word on a host
 * with the item's own registration answer into yes, no or not yet known. Clicks go out through the
 * activated callback; changed runs whenever any of these answers may have moved.
 */
#include "framework/platform/detail/StatusNotifierItems.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QImage>
#include <QObject>
#include <QtEndian>

namespace {

// The same path on every connection, since each item has a connection of its own.
constexpr char kItemPath[] = "/StatusNotifierItem";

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

// The field order fixes the bus signature: (iiay) for a picture and (sa(iiay)ss) for the tool tip.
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

// Renders the icon at four sides; the image's own size is used, because a pixmap may come out
// smaller than asked. Null images are skipped, so an empty icon gives an empty list.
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
            // ARGB32 holds each pixel as a host-order 0xAARRGGBB word; swapping to big-endian lays
            // the bytes out A, R, G, B, so 0xFF102030 becomes FF 10 20 30.
            for (int x = 0; x < image.width(); ++x) out[x] = qToBigEndian(line[x]);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

}  // namespace

Q_DECLARE_METATYPE(SniPixmap)
Q_DECLARE_METATYPE(SniToolTip)

namespace framework {

// One icon's item, on a bus connection of its own: when the icon goes, the
// connection goes, and the watcher drops the item as it does for a program
// that ended. It knows whether the watcher it last registered with took it.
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
    // A distinct connection name opens a separate connection with its own unique bus name, which
    // the watcher ties to this item alone.
    Item(const QString& connectionName, std::function<void()> activated,
         std::function<void()> answered)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)),
          m_activated(std::move(activated)),
          m_answered(std::move(answered)) {
        m_bus.registerObject(kItemPath, this,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                 QDBusConnection::ExportAllProperties);
    }

    // Closing the connection releases its unique name, and that is what makes the watcher drop the
    // item.
    ~Item() override {
        m_bus.unregisterObject(kItemPath);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    // Title and tool tip both come from the one tip; the three signals tell hosts to read the
    // properties again.
    void Set(const QIcon& icon, const QString& tip) {
        m_pixmaps = PixmapsOf(icon);
        m_tip = tip;
        Q_EMIT NewIcon();
        Q_EMIT NewTitle();
        Q_EMIT NewToolTip();
    }

    // Tells a watcher, by its unique name, of the item once: so that no
    // other program that takes the watcher's name later gets the call.
    void RegisterWith(const QString& watcher) {
        if (watcher == m_watcher) return;
        m_watcher = watcher;
        // Until the new watcher answers, Taken and so Shown say "not known".
        m_taken.reset();
        QDBusMessage call = QDBusMessage::createMethodCall(
            watcher, kStatusNotifierWatcherPath, kStatusNotifierWatcher,
            "RegisterStatusNotifierItem");
        // The item is named by the connection's unique name; the watcher then finds it at
        // kItemPath.
        call << m_bus.baseService();
        // Parented to the item, so a call still pending when the item goes is dropped with it.
        auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, this,
                         [this, watcher](QDBusPendingCallWatcher* finished) {
                             finished->deleteLater();
                             // Answers from a watcher replaced since the call count for nothing.
                             if (watcher != m_watcher) return;
                             // Any error reply counts as a refusal.
                             m_taken = !finished->isError();
                             m_answered();
                         });
    }

    // Whether the watcher it last registered with took it; nothing until it
    // answered, or while it was never told.
    std::optional<bool> Taken() const { return m_taken; }

    QString Category() const { return "ApplicationStatus"; }
    QString Id() const { return QCoreApplication::applicationName(); }
    QString Title() const { return m_tip; }
    QString Status() const { return "Active"; }
    int WindowId() const { return 0; }
    // With no icon name, hosts draw IconPixmap; the Menu path says the item has no menu.
    QString IconName() const { return {}; }
    SniPixmaps IconPixmap() const { return m_pixmaps; }
    SniToolTip ToolTip() const { return SniToolTip{{}, {}, m_tip, {}}; }
    bool ItemIsMenu() const { return false; }
    QDBusObjectPath Menu() const { return QDBusObjectPath("/NO_DBUSMENU"); }

public Q_SLOTS:
    // Only a primary click does anything; the other actions are accepted and ignored.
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
    std::function<void()> m_answered;
    SniPixmaps m_pixmaps;
    QString m_tip;
    QString m_watcher;
    std::optional<bool> m_taken;
};

StatusNotifierItems::StatusNotifierItems(std::function<void(HWND, UINT)> activated,
                                         std::function<void()> changed)
    : m_activated(std::move(activated)),
      m_changed(std::move(changed)),
      m_panel([this] { PanelChanged(); }) {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
}

StatusNotifierItems::~StatusNotifierItems() = default;

void StatusNotifierItems::Set(HWND hWnd, UINT id, const QIcon& icon, const QString& tip) {
    // The first Set for a key makes an empty slot here, filled just below.
    auto& item = m_items[{hWnd, id}];
    if (item == nullptr) {
        item = std::make_unique<Item>(
            QString("vexlin-tray-%1").arg(++m_connections),
            [this, hWnd, id] { m_activated(hWnd, id); }, [this] { m_changed(); });
        const std::optional<QString> watcher = m_panel.Watcher();
        // While the watcher is not known yet, or has no owner, the item waits; PanelChanged
        // registers it once an owner appears.
        if (watcher && !watcher->isEmpty()) item->RegisterWith(*watcher);
    }
    item->Set(icon, tip);
}

// Destroying the Item closes its connection, which takes it off the panel.
void StatusNotifierItems::Remove(HWND hWnd, UINT id) { m_items.erase({hWnd, id}); }

// An unknown key, or a no from either side, gives false; two yeses give true. Anything else, such
// as a host present but a registration not yet answered, gives nullopt.
std::optional<bool> StatusNotifierItems::Shown(HWND hWnd, UINT id) const {
    const auto found = m_items.find({hWnd, id});
    if (found == m_items.end()) return false;
    const std::optional<bool> host = m_panel.Host();
    const std::optional<bool> taken = found->second->Taken();
    if (host == false || taken == false) return false;
    if (host && taken) return true;
    return std::nullopt;
}

// Every new holder of the watcher's name is told of every item.
void StatusNotifierItems::PanelChanged() {
    const std::optional<QString> watcher = m_panel.Watcher();
    if (watcher && !watcher->isEmpty()) {
        for (auto& [key, item] : m_items) item->RegisterWith(*watcher);
    }
    // Runs even without a watcher, so the tray can show its own icons again when the panel goes.
    m_changed();
}

}  // namespace framework

#include "StatusNotifierItems.moc"
