#include "framework/platform/detail/PortalHotKeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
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
// The waits before a new session once the portal lost one: the first, and
// the longest, which doubling reaches and a session that served that long
// starts over from.
constexpr int kFirstRetryMs = 1000;
constexpr int kLongestRetryMs = 60000;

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

// The desktop's words for the trigger of shortcut `id` in `shortcuts`, or
// nothing when it is not there.
std::optional<std::string> TriggerOf(const PortalShortcutList& shortcuts, const QString& id) {
    const auto found = std::ranges::find(shortcuts, id, &PortalShortcut::id);
    if (found == shortcuts.end()) return std::nullopt;
    return found->properties.value("trigger_description").toString().toStdString();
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
        m_owner.setConnection(Bus());
        m_owner.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        m_owner.addWatchedService(kService);
        QObject::connect(&m_owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
                         [this](const QString&, const QString& before, const QString& after) {
                             OwnerChanged(before, after);
                         });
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
        const Key key{hWnd, id};
        Binding& binding = m_bindings[key];
        binding.hWnd = hWnd;
        binding.id = id;
        binding.modifiers = modifiers;
        binding.virtualKey = virtualKey;
        binding.description = description;
        binding.wanted = wanted;
        binding.patience = Timer([this, key] { Impatient(key); });
        binding.retry = Timer([this, key] { Retry(key); });
        binding.patience->start(kPatienceMs);
        if (m_state == Portal::Offered) StartSession(binding);
        if (m_state == Portal::Unavailable) Answer(binding, HKB_UNAVAILABLE, {});
        return TRUE;
    }

    BOOL Unbind(HWND hWnd, int id) {
        const auto found = m_bindings.find({hWnd, id});
        if (found == m_bindings.end()) return FALSE;
        Binding& binding = found->second;
        Ungrab(binding);
        Release(binding, true);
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
        switch (step) {
            case Step::CreateSession:
                SessionAnswered(binding->second, response, results);
                break;
            case Step::ListShortcuts:
                ListAnswered(binding->second, response, results);
                break;
            case Step::BindShortcuts:
                BindAnswered(binding->second, response, results);
                break;
        }
    }

    // (o session_handle, s shortcut_id, t timestamp, a{sv} options)
    void OnActivated(const QDBusMessage& message) {
        Binding* binding = BySession(PathOf(message.arguments().value(0)));
        if (binding == nullptr || binding->state.state != HKB_BOUND) return;
        WriteLog("全局快捷键门户：“%s”按下", binding->description);
        PostWindowMessage(binding->hWnd, WM_HOTKEY, static_cast<WPARAM>(binding->id),
                          MAKELPARAM(static_cast<int>(binding->modifiers),
                                     static_cast<int>(binding->virtualKey)));
    }

    // (o session_handle, a(sa{sv}) shortcuts): the player changed the trigger.
    void OnShortcutsChanged(const QDBusMessage& message) {
        Binding* binding = BySession(PathOf(message.arguments().value(0)));
        if (binding == nullptr) return;
        const std::string trigger =
            TriggerOf(qdbus_cast<PortalShortcutList>(message.arguments().value(1)),
                      ShortcutId(*binding))
                .value_or("");
        WriteLog("全局快捷键门户：“%s”改为 %s", binding->description, trigger);
        Answer(*binding, HKB_BOUND, trigger);
    }

    // The desktop ended a session (a{sv} details).
    void OnSessionClosed(const QDBusMessage& message) {
        Binding* binding = BySession(message.path());
        if (binding == nullptr) return;
        Release(*binding, false);
        SessionLost(*binding, "关闭了会话");
    }

private:
    using Key = std::pair<HWND, int>;
    enum class Portal { Unknown, Offered, Unavailable };
    enum class Step { CreateSession, ListShortcuts, BindShortcuts };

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
        std::unique_ptr<QTimer> retry;  // the next session, once the portal lost one
        int retryMs = kFirstRetryMs;
        QElapsedTimer served;  // since the session was made
    };

    static QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

    std::unique_ptr<QTimer> Timer(std::function<void()> fire) {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, this, std::move(fire));
        return timer;
    }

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
                Forget(found->second.request);
                found->second.request.clear();
                CallFailed(found->second, reply.errorMessage().toStdString());
                return;
            }
            // A portal older than its handle tokens answers on a path of its own.
            const QString handle = PathOf(reply.arguments().value(0));
            if (!handle.isEmpty() && handle != expected) {
                Forget(expected);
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
        if (!binding.session.isEmpty() || !binding.request.isEmpty()) return;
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
        binding.served.start();
        binding.retry->stop();
        Bus().connect(kService, binding.session, kSessionInterface, "Closed", this,
                      SLOT(OnSessionClosed(QDBusMessage)));
        WriteLog("全局快捷键门户建立了会话 %s", binding.session.toStdString());
        // What the desktop still holds from an earlier session is not bound
        // again: binding may ask the player.
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kShortcutsInterface, "ListShortcuts");
        const QString token = NewToken();
        call << QVariant::fromValue(QDBusObjectPath(binding.session))
             << QVariantMap{{"handle_token", token}};
        Request(binding, Step::ListShortcuts, call, token);
    }

    void ListAnswered(Binding& binding, uint response, const QVariantMap& results) {
        const std::optional<std::string> held =
            TriggerOf(qdbus_cast<PortalShortcutList>(results.value("shortcuts")),
                      ShortcutId(binding));
        if (response != 0 || !held) {
            BindShortcuts(binding);
            return;
        }
        WriteLog("全局快捷键门户仍绑定着“%s”：%s", binding.description, *held);
        Answer(binding, HKB_BOUND, *held);
    }

    void BindShortcuts(Binding& binding) {
        // Asked again after the portal lost it: the desktop may take its time.
        if (binding.state.state == HKB_INTERRUPTED) Answer(binding, HKB_PENDING, {});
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
            TriggerOf(qdbus_cast<PortalShortcutList>(results.value("shortcuts")),
                      ShortcutId(binding))
                .value_or("");
        if (SameTrigger(trigger, binding.wanted)) {
            WriteLog("全局快捷键门户绑定了“%s”：%s", binding.description, trigger);
        } else {
            WriteLog("全局快捷键门户绑定了“%s”：%s（请求的是 %s）", binding.description, trigger,
                     binding.wanted);
        }
        Answer(binding, HKB_BOUND, trigger);
    }

    // The portal's method call itself failed: it cannot serve this key, or,
    // while it is being asked again, is not back yet.
    void CallFailed(Binding& binding, const std::string& error) {
        if (binding.state.state == HKB_INTERRUPTED) {
            Release(binding, true);
            WriteLog("全局快捷键门户仍不可用（%s），%d 秒后再试", error, binding.retryMs / 1000);
            ScheduleRetry(binding);
            return;
        }
        WriteLog("全局快捷键门户出错：%s；“%s”改用 X11 按键抓取", error, binding.description);
        Answer(binding, HKB_UNAVAILABLE, {});
    }

    static QString PathOf(const QVariant& argument) {
        return qdbus_cast<QDBusObjectPath>(argument).path();
    }

    Binding* BySession(const QString& path) {
        for (auto& [key, binding] : m_bindings) {
            if (!path.isEmpty() && binding.session == path) return &binding;
        }
        return nullptr;
    }

    void Unavailable(const std::string& reason) {
        WriteLog("全局快捷键门户不可用（%s），热键改用 X11 按键抓取", reason);
        m_state = Portal::Unavailable;
        for (auto& [key, binding] : m_bindings) Answer(binding, HKB_UNAVAILABLE, {});
    }

    // The portal left the bus (ended, or replaced): every session it made
    // went with it. A new owner may be back before a retry is due.
    void OwnerChanged(const QString& before, const QString& after) {
        if (m_state != Portal::Offered) return;
        for (auto& [key, binding] : m_bindings) {
            if (!before.isEmpty()) {
                Release(binding, false);
                SessionLost(binding, "退出了");
            }
            if (!after.isEmpty() && binding.retry->isActive()) {
                binding.retry->stop();
                StartSession(binding);
            }
        }
    }

    // A key the portal served, or was asked for, is grabbed at once and asked
    // for again in a new session, which starts the portal again where it
    // ended; a no stays a no.
    void SessionLost(Binding& binding, const char* what) {
        const DWORD state = binding.state.state;
        if (state == HKB_REFUSED || state == HKB_UNAVAILABLE) return;
        // A session that served a while was no failure of the portal.
        if (binding.served.isValid() && binding.served.elapsed() >= kLongestRetryMs) {
            binding.retryMs = kFirstRetryMs;
        }
        binding.served.invalidate();
        WriteLog("全局快捷键门户%s；“%s”暂用 X11 按键抓取，%d 秒后重新建立会话", what,
                 binding.description, binding.retryMs / 1000);
        Answer(binding, HKB_INTERRUPTED, {});
        ScheduleRetry(binding);
    }

    void ScheduleRetry(Binding& binding) {
        binding.retry->start(binding.retryMs);
        binding.retryMs = std::min(binding.retryMs * 2, kLongestRetryMs);
    }

    void Retry(const Key& key) {
        const auto found = m_bindings.find(key);
        if (found != m_bindings.end()) StartSession(found->second);
    }

    void Impatient(const Key& key) {
        const auto found = m_bindings.find(key);
        if (found == m_bindings.end() || found->second.state.state != HKB_PENDING) return;
        WriteLog("全局快捷键门户 %d 秒内没有回应“%s”的绑定", kPatienceMs / 1000,
                 found->second.description);
        Answer(found->second, HKB_NO_ANSWER, {});
    }

    // The key is grabbed exactly while the portal cannot serve it.
    void Answer(Binding& binding, DWORD state, const std::string& trigger) {
        binding.state = HOTKEYBINDING{state, trigger};
        if (state == HKB_UNAVAILABLE || state == HKB_INTERRUPTED) {
            Grab(binding);
        } else {
            Ungrab(binding);
        }
        if (state == HKB_PENDING) {
            binding.patience->start(kPatienceMs);
        } else {
            binding.patience->stop();
        }
        PostWindowMessage(binding.hWnd, WM_HOTKEYBINDING, static_cast<WPARAM>(binding.id),
                          static_cast<LPARAM>(state));
    }

    void Grab(Binding& binding) {
        if (binding.grabbed) return;
        binding.grabbed = m_grabs.RegisterHotKey(binding.hWnd, binding.id, binding.modifiers,
                                                 binding.virtualKey) != FALSE;
    }

    void Ungrab(Binding& binding) {
        if (binding.grabbed) m_grabs.UnregisterHotKey(binding.hWnd, binding.id);
        binding.grabbed = false;
    }

    // Lets go of the binding's request and session; `close` asks the portal
    // to close them too, where they did not end on its side.
    void Release(Binding& binding, bool close) {
        for (const auto& [path, interface] :
             {std::pair{binding.request, kRequestInterface}, {binding.session, kSessionInterface}}) {
            if (path.isEmpty()) continue;
            Forget(path);
            if (close) {
                Bus().asyncCall(QDBusMessage::createMethodCall(kService, path, interface, "Close"));
            }
        }
        binding.request.clear();
        binding.session.clear();
    }

    // Stops listening to a request's or session's signals.
    void Forget(const QString& path) {
        Bus().disconnect(kService, path, kRequestInterface, "Response", this,
                         SLOT(OnResponse(QDBusMessage)));
        Bus().disconnect(kService, path, kSessionInterface, "Closed", this,
                         SLOT(OnSessionClosed(QDBusMessage)));
        m_requests.erase(path);
    }

    IHotKeyService& m_grabs;
    Portal m_state = Portal::Unknown;
    std::map<Key, Binding> m_bindings;
    std::map<QString, std::pair<Key, Step>> m_requests;
    QDBusServiceWatcher m_owner;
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
