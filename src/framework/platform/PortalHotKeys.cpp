#include "framework/platform/detail/PortalHotKeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <utility>

#include "framework/platform/detail/KeySymbols.h"
#include "framework/toolkit/Toolkit.h"
#include "framework/windows/detail/PostedMessages.h"
#include "util/Log.h"

namespace {

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kShortcutsInterface[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
constexpr char kSessionInterface[] = "org.freedesktop.portal.Session";
// How long the desktop may take (it may be asking the player) before the
// player is told that it has not answered; an answer that comes later counts.
constexpr int kPatienceMs = 5000;

// One shortcut as the portal passes it: its id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcutList = QList<PortalShortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Triggers compared as the desktop may write them back: "Ctrl+Alt+Z" for
// "CTRL+ALT+z".
bool SameTrigger(const std::string& reported, const std::string& wanted) {
    const auto normal = [](const std::string& text) {
        return QString::fromStdString(text).remove(' ').toUpper();
    };
    return normal(reported) == normal(wanted);
}

}  // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace framework {

class PortalHotKeys::Client : public QObject {
    Q_OBJECT

public:
    explicit Client(IHotKeyService& grabs) : m_grabs(grabs) {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcutList>();
        if (!SessionBusKnown() || !Bus().isConnected()) {
            Unavailable("没有会话总线");
            return;
        }
        Bus().connect(kService, kPath, kShortcutsInterface, "Activated", this,
                      SLOT(OnActivated(QDBusMessage)));
        Bus().connect(kService, kPath, kShortcutsInterface, "ShortcutsChanged", this,
                      SLOT(OnShortcutsChanged(QDBusMessage)));
        QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath,
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QString(kShortcutsInterface) << QString("version");
        Await(get, [this](const QDBusMessage& reply) {
            if (reply.type() == QDBusMessage::ErrorMessage) {
                Unavailable(reply.errorMessage().toStdString());
                return;
            }
            const uint version =
                qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant().toUInt();
            WriteLog("全局快捷键门户可用（版本 %u）", version);
            m_state = Portal::Offered;
            for (auto& [key, binding] : m_bindings) StartSession(binding);
        });
    }

    ~Client() override {
        while (!m_bindings.empty()) {
            const Key key = m_bindings.begin()->first;
            Unbind(key.first, key.second);
        }
    }

    BOOL Bind(HWND hWnd, int id, UINT modifiers, UINT virtualKey, const std::string& description) {
        const std::string wanted = ShortcutTrigger(modifiers, virtualKey);
        if (wanted.empty() || m_bindings.contains({hWnd, id})) return FALSE;
        Binding& binding = m_bindings[{hWnd, id}];
        binding.hWnd = hWnd;
        binding.id = id;
        binding.modifiers = modifiers;
        binding.virtualKey = virtualKey;
        binding.description = description;
        binding.wanted = wanted;
        binding.patience = std::make_unique<QTimer>();
        binding.patience->setSingleShot(true);
        QObject::connect(binding.patience.get(), &QTimer::timeout, this,
                         [this, key = Key{hWnd, id}] { Impatient(key); });
        binding.patience->start(kPatienceMs);
        if (m_state == Portal::Offered) StartSession(binding);
        if (m_state == Portal::Unavailable) Grab(binding);
        return TRUE;
    }

    BOOL Unbind(HWND hWnd, int id) {
        const auto found = m_bindings.find({hWnd, id});
        if (found == m_bindings.end()) return FALSE;
        Binding& binding = found->second;
        if (binding.grabbed) m_grabs.UnregisterHotKey(hWnd, id);
        if (!binding.request.isEmpty()) Close(binding.request, kRequestInterface);
        if (!binding.session.isEmpty()) Close(binding.session, kSessionInterface);
        m_bindings.erase(found);
        return TRUE;
    }

    BOOL GetBinding(HWND hWnd, int id, HOTKEYBINDING* result) const {
        const auto found = m_bindings.find({hWnd, id});
        if (found == m_bindings.end()) return FALSE;
        if (result != nullptr) *result = found->second.state;
        return TRUE;
    }

public Q_SLOTS:
    // A request's answer: (u response, a{sv} results).
    void OnResponse(const QDBusMessage& message) {
        const auto found = m_requests.find(message.path());
        if (found == m_requests.end()) return;
        const auto [key, step] = found->second;
        m_requests.erase(found);
        const auto binding = m_bindings.find(key);
        if (binding == m_bindings.end() || binding->second.request != message.path()) return;
        binding->second.request.clear();
        const uint response = message.arguments().value(0).toUInt();
        const QVariantMap results = qdbus_cast<QVariantMap>(message.arguments().value(1));
        if (step == Step::CreateSession) {
            SessionAnswered(binding->second, response, results);
        } else {
            BindAnswered(binding->second, response, results);
        }
    }

    // (o session_handle, s shortcut_id, t timestamp, a{sv} options)
    void OnActivated(const QDBusMessage& message) {
        Binding* binding = BySession(message.arguments().value(0));
        if (binding == nullptr || binding->state.state != HKB_BOUND) return;
        WriteLog("全局快捷键门户：“%s”按下", binding->description);
        PostWindowMessage(binding->hWnd, WM_HOTKEY, static_cast<WPARAM>(binding->id),
                          MAKELPARAM(static_cast<int>(binding->modifiers),
                                     static_cast<int>(binding->virtualKey)));
    }

    // (o session_handle, a(sa{sv}) shortcuts): the player changed the trigger.
    void OnShortcutsChanged(const QDBusMessage& message) {
        Binding* binding = BySession(message.arguments().value(0));
        if (binding == nullptr) return;
        const std::string trigger =
            TriggerOf(qdbus_cast<PortalShortcutList>(message.arguments().value(1)));
        WriteLog("全局快捷键门户：“%s”改为 %s", binding->description, trigger);
        Answer(*binding, HKB_BOUND, trigger);
    }

private:
    using Key = std::pair<HWND, int>;
    enum class Portal { Unknown, Offered, Unavailable };
    enum class Step { CreateSession, BindShortcuts };

    struct Binding {
        HWND hWnd = nullptr;
        int id = 0;
        UINT modifiers = 0;
        UINT virtualKey = 0;
        std::string description;
        std::string wanted;  // the preferred trigger, in the portal's syntax
        HOTKEYBINDING state{HKB_PENDING, {}};
        QString session;  // the session's handle, once the portal made it
        QString request;  // the request whose answer is awaited
        bool grabbed = false;
        std::unique_ptr<QTimer> patience;
    };

    static QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

    QString ShortcutId(const Binding& binding) const {
        return QString("hotkey-%1").arg(binding.id);
    }

    // Calls `call` and hands its reply (or error) to `done` on the UI thread.
    void Await(const QDBusMessage& call, std::function<void(const QDBusMessage&)> done) {
        auto* watcher = new QDBusPendingCallWatcher(Bus().asyncCall(call), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                         [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                             finished->deleteLater();
                             done(finished->reply());
                         });
    }

    // A request of the portal: its answer comes as the Response signal of an
    // object whose path the caller's name and `token` make, listened to
    // before the call so that no answer can be missed.
    void Request(Binding& binding, Step step, QDBusMessage call, const QString& token) {
        QString sender = Bus().baseService().mid(1);
        sender.replace('.', '_');
        binding.request = QString("%1/request/%2/%3").arg(kPath, sender, token);
        Listen(binding.request, {binding.hWnd, binding.id}, step);
        Await(call, [this, key = Key{binding.hWnd, binding.id}, step,
                     expected = binding.request](const QDBusMessage& reply) {
            const auto found = m_bindings.find(key);
            if (found == m_bindings.end() || found->second.request != expected) return;
            if (reply.type() == QDBusMessage::ErrorMessage) {
                found->second.request.clear();
                CallFailed(found->second, reply.errorMessage().toStdString());
                return;
            }
            // A portal older than its handle tokens answers on a path of its own.
            const QString handle = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
            if (!handle.isEmpty() && handle != expected) {
                m_requests.erase(expected);
                found->second.request = handle;
                Listen(handle, key, step);
            }
        });
    }

    void Listen(const QString& request, const Key& key, Step step) {
        m_requests[request] = {key, step};
        Bus().connect(kService, request, kRequestInterface, "Response", this,
                      SLOT(OnResponse(QDBusMessage)));
    }

    // Handles are the portal's for as long as the connection lasts: a token
    // is never used twice in the process.
    static QString NewToken() {
        static int tokens = 0;
        return QString("vexlin%1").arg(++tokens);
    }

    void StartSession(Binding& binding) {
        if (!binding.session.isEmpty() || !binding.request.isEmpty() || binding.grabbed) return;
        const QString sessionToken = NewToken();
        const QString token = NewToken();
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kShortcutsInterface, "CreateSession");
        call << QVariantMap{{"handle_token", token}, {"session_handle_token", sessionToken}};
        Request(binding, Step::CreateSession, call, token);
    }

    void SessionAnswered(Binding& binding, uint response, const QVariantMap& results) {
        if (response != 0) {
            WriteLog("全局快捷键门户拒绝建立会话（应答 %u）", response);
            Answer(binding, HKB_REFUSED, {});
            return;
        }
        binding.session = results.value("session_handle").toString();
        WriteLog("全局快捷键门户建立了会话 %s", binding.session.toStdString());
        const QString token = NewToken();
        const PortalShortcutList shortcuts{
            {ShortcutId(binding),
             {{"description", QString::fromStdString(binding.description)},
              {"preferred_trigger", QString::fromStdString(binding.wanted)}}}};
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kShortcutsInterface, "BindShortcuts");
        call << QVariant::fromValue(QDBusObjectPath(binding.session))
             << QVariant::fromValue(shortcuts) << QString() << QVariantMap{{"handle_token", token}};
        Request(binding, Step::BindShortcuts, call, token);
    }

    void BindAnswered(Binding& binding, uint response, const QVariantMap& results) {
        if (response != 0) {
            WriteLog("全局快捷键门户拒绝绑定“%s”（应答 %u）", binding.description, response);
            Answer(binding, HKB_REFUSED, {});
            return;
        }
        const std::string trigger =
            TriggerOf(qdbus_cast<PortalShortcutList>(results.value("shortcuts")));
        if (SameTrigger(trigger, binding.wanted)) {
            WriteLog("全局快捷键门户绑定了“%s”：%s", binding.description, trigger);
        } else {
            WriteLog("全局快捷键门户绑定了“%s”：%s（请求的是 %s）", binding.description, trigger,
                     binding.wanted);
        }
        Answer(binding, HKB_BOUND, trigger);
    }

    // The portal's method call itself failed: it cannot serve this key.
    void CallFailed(Binding& binding, const std::string& error) {
        WriteLog("全局快捷键门户出错：%s；“%s”改用 X11 按键抓取", error, binding.description);
        Grab(binding);
    }

    std::string TriggerOf(const PortalShortcutList& shortcuts) const {
        for (const PortalShortcut& shortcut : shortcuts) {
            if (shortcut.id.startsWith("hotkey-")) {
                return shortcut.properties.value("trigger_description").toString().toStdString();
            }
        }
        return {};
    }

    Binding* BySession(const QVariant& session) {
        const QString path = qdbus_cast<QDBusObjectPath>(session).path();
        for (auto& [key, binding] : m_bindings) {
            if (!path.isEmpty() && binding.session == path) return &binding;
        }
        return nullptr;
    }

    void Unavailable(const std::string& reason) {
        WriteLog("全局快捷键门户不可用（%s），热键改用 X11 按键抓取", reason);
        m_state = Portal::Unavailable;
        for (auto& [key, binding] : m_bindings) Grab(binding);
    }

    void Grab(Binding& binding) {
        if (binding.grabbed) return;
        binding.grabbed = m_grabs.RegisterHotKey(binding.hWnd, binding.id, binding.modifiers,
                                                 binding.virtualKey) != FALSE;
        Answer(binding, HKB_UNAVAILABLE, {});
    }

    void Impatient(const Key& key) {
        const auto found = m_bindings.find(key);
        if (found == m_bindings.end() || found->second.state.state != HKB_PENDING) return;
        WriteLog("全局快捷键门户 %d 秒内没有回应“%s”的绑定", kPatienceMs / 1000,
                 found->second.description);
        Answer(found->second, HKB_NO_ANSWER, {});
    }

    void Answer(Binding& binding, DWORD state, const std::string& trigger) {
        binding.state = HOTKEYBINDING{state, trigger};
        binding.patience->stop();
        PostWindowMessage(binding.hWnd, WM_HOTKEYBINDING, static_cast<WPARAM>(binding.id),
                          static_cast<LPARAM>(state));
    }

    void Close(const QString& path, const char* interface) {
        Bus().disconnect(kService, path, kRequestInterface, "Response", this,
                         SLOT(OnResponse(QDBusMessage)));
        m_requests.erase(path);
        Bus().asyncCall(QDBusMessage::createMethodCall(kService, path, interface, "Close"));
    }

    IHotKeyService& m_grabs;
    Portal m_state = Portal::Unknown;
    std::map<Key, Binding> m_bindings;
    std::map<QString, std::pair<Key, Step>> m_requests;
};

PortalHotKeys::PortalHotKeys(IHotKeyService& grabs) : m_client(std::make_unique<Client>(grabs)) {}
PortalHotKeys::~PortalHotKeys() = default;

BOOL PortalHotKeys::Bind(HWND hWnd, int id, UINT modifiers, UINT virtualKey,
                         const std::string& description) {
    return m_client->Bind(hWnd, id, modifiers, virtualKey, description);
}

BOOL PortalHotKeys::Unbind(HWND hWnd, int id) { return m_client->Unbind(hWnd, id); }

BOOL PortalHotKeys::GetBinding(HWND hWnd, int id, HOTKEYBINDING* binding) const {
    return m_client->GetBinding(hWnd, id, binding);
}

}  // namespace framework

#include "PortalHotKeys.moc"
