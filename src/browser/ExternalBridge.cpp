#include "browser/ExternalBridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <array>
#include <variant>

#include "browser/CustomControlSite.h"
#include "browser/ExternalRequest.h"

namespace {

// A proxy, so that any member name reaches GetIDsOfNames; an unknown one
// throws a TypeError, as a call of a missing method does. Ids are kept per
// document, as script engines keep them. A member is a function (a call
// invokes it as method and property get, as script engines call automation
// members) whose primitive value is the property read, so `external.ismc`
// tests true and `external.ismc()` answers true. Arguments travel as JSON:
// anything but a string, a number or a boolean arrives empty, and a call
// the client refuses throws a RangeError the page can catch. The prompt
// is the engine's own, taken before any script of the page runs, and the
// secret stays in this closure: the page sees neither.
constexpr char kScript[] = R"js((function () {
  'use strict';
  const ask = window.prompt;
  const SECRET = '%1', CALL = %2, READ = %3, UNKNOWN = %4;
  const ids = new Map();
  function request(body) {
    const answer = JSON.parse(ask(SECRET, JSON.stringify(body)));
    if (answer.refused !== undefined) throw new RangeError(answer.refused);
    return answer;
  }
  function idOf(name) {
    if (!ids.has(name)) ids.set(name, request({ name }).id);
    return ids.get(name);
  }
  function invoke(id, flags, args) {
    const plain = args.map((arg) => (['string', 'number', 'boolean'].includes(typeof arg) ? arg : null));
    return request({ id, flags, args: plain }).value;
  }
  const external = new Proxy({}, {
    has(target, name) {
      return typeof name === 'string' && idOf(name) !== UNKNOWN;
    },
    get(target, name) {
      if (typeof name !== 'string') return undefined;
      const id = idOf(name);
      if (id === UNKNOWN) throw new TypeError('window.external.' + name + ' is not a member');
      const member = (...args) => invoke(id, CALL, args);
      member[Symbol.toPrimitive] = () => invoke(id, READ, []);
      return member;
    },
  });
  Object.defineProperty(window, 'external', { value: external, enumerable: true });
})();)js";

// 128 bits from the system's generator, as hexadecimal digits.
QString NewSecret() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QString secret;
    for (const quint32 word : words) secret += QString::number(word, 16).rightJustified(8, '0');
    return secret;
}

QJsonObject Perform(IDispatch* external, const MemberLookUp& lookUp) {
    DISPID id = DISPID_UNKNOWN;
    external->GetIDsOfNames(IID_NULL, &lookUp.name, 1, LOCALE_USER_DEFAULT, &id);
    return {{"id", id}};
}

QJsonObject Perform(IDispatch* external, MemberCall& call) {
    DISPPARAMS params{call.args.data(), static_cast<UINT>(call.args.size())};
    VARIANT result;
    external->Invoke(call.id, IID_NULL, LOCALE_USER_DEFAULT, call.flags, &params, &result, nullptr,
                     nullptr);
    // The script object answers true or nothing.
    if (result.vt != VT_BOOL) return {};
    return {{"value", result.boolVal != VARIANT_FALSE}};
}

QJsonObject Perform(IDispatch*, const RefusedCall&) {
    return {{"refused", QString("window.external: an argument is longer than %1 characters")
                            .arg(kMaxArgumentLength)}};
}

QJsonObject Reply(HWND control, ExternalRequest request) {
    IDocHostUIHandler* handler = QueryDocHostUIHandler(GetControlSite(control));
    IDispatch* external = nullptr;
    if (handler != nullptr) handler->GetExternal(&external);
    if (external == nullptr) return {{"id", DISPID_UNKNOWN}};
    QJsonObject reply =
        std::visit([external](auto& decoded) { return Perform(external, decoded); }, request);
    external->Release();
    return reply;
}

}  // namespace

ExternalBridge::ExternalBridge(HWND control) : m_control(control), m_secret(NewSecret()) {}

QWebEngineScript ExternalBridge::Script() const {
    QWebEngineScript script;
    script.setSourceCode(QString::fromLatin1(kScript)
                             .arg(m_secret)
                             .arg(DISPATCH_METHOD | DISPATCH_PROPERTYGET)
                             .arg(DISPATCH_PROPERTYGET)
                             .arg(DISPID_UNKNOWN));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

// What a notification sets off may close the page and this bridge with it,
// so nothing of the bridge is used once the script object has been called.
bool ExternalBridge::Answer(const QString& message, const QString& request, QString* answer) const {
    if (message != m_secret) return false;
    const QJsonObject reply = Reply(m_control, DecodeExternalRequest(request));
    *answer = QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    return true;
}
