#include "browser/detail/ExternalBridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <array>
#include <variant>

#include "browser/CustomControlSite.h"
#include "browser/detail/ExternalRequest.h"

namespace {

// A proxy, so that any member name reaches GetIDsOfNames; an unknown one
// throws a TypeError, as a call of a missing method does. Ids are kept per
// document, as script engines keep them, and so is each member, made once:
// a call costs no new function. A member is a function (a call invokes it
// as method and property get, as script engines call automation
// members) whose primitive value is the property read, so `external.ismc`
// tests true and `external.ismc()` answers true. Arguments travel as JSON:
// anything but a string, a number or a boolean arrives empty, and a call
// the client refuses throws a RangeError the page can catch. The prompt
// is the engine's own, taken before any script of the page runs, and the
// secret stays in this closure: the page sees neither.
// The page may replace any built-in later, so the script takes the ones it
// calls now and reaches nothing else the page can change: requests are
// written by hand from primitives (JSON.stringify of a string or a number
// consults no toJSON), answers are read through their own properties only,
// ids live in an object without a prototype, and the proxy's handler and
// every property descriptor have none either. A page's object passed as an
// argument is never touched, so none of its code runs inside a call.
constexpr char kScript[] = R"js((function () {
  'use strict';
  const ask = window.prompt;
  const stringify = JSON.stringify, parse = JSON.parse;
  const hasOwn = Object.hasOwn, defineProperty = Object.defineProperty;
  const toPrimitive = Symbol.toPrimitive;
  const Refusal = RangeError, NotAMember = TypeError;
  const SECRET = '%1', CALL = %2, READ = %3, UNKNOWN = %4;
  const ids = { __proto__: null }, members = { __proto__: null };
  function own(answer, key) {
    return hasOwn(answer, key) ? answer[key] : undefined;
  }
  function request(text) {
    const answer = parse(ask(SECRET, text));
    if (hasOwn(answer, 'refused')) throw new Refusal(answer.refused);
    return answer;
  }
  function idOf(name) {
    if (!(name in ids)) ids[name] = own(request('{"name":' + stringify(name) + '}'), 'id');
    return ids[name];
  }
  function argument(arg) {
    const type = typeof arg;
    return type === 'string' || type === 'number' || type === 'boolean' ? stringify(arg) : 'null';
  }
  function invoke(id, flags, args) {
    let text = '{"id":' + id + ',"flags":' + flags + ',"args":[';
    for (let i = 0; i < args.length; ++i) text += (i === 0 ? '' : ',') + argument(args[i]);
    return own(request(text + ']}'), 'value');
  }
  const external = new Proxy({}, {
    __proto__: null,
    has(target, name) {
      return typeof name === 'string' && idOf(name) !== UNKNOWN;
    },
    get(target, name) {
      if (typeof name !== 'string') return undefined;
      if (name in members) return members[name];
      const id = idOf(name);
      if (id === UNKNOWN) throw new NotAMember('window.external.' + name + ' is not a member');
      const member = (...args) => invoke(id, CALL, args);
      defineProperty(member, toPrimitive, { __proto__: null, value: () => invoke(id, READ, []) });
      members[name] = member;
      return member;
    },
  });
  defineProperty(window, 'external', { __proto__: null, value: external, enumerable: true });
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

// Every request the client does not carry out gets this one answer, which
// the script throws as a RangeError, whether or not a script object is there.
QJsonObject Refusal() {
    return {{"refused", QString("window.external: a request takes at most %1 arguments of at "
                                "most %2 characters each, and %3 characters in all")
                            .arg(kMaxArguments)
                            .arg(kMaxArgumentLength)
                            .arg(kMaxRequestLength)}};
}

QJsonObject Perform(IDispatch*, const RefusedCall&) { return Refusal(); }

QJsonObject Reply(HWND control, ExternalRequest request) {
    if (std::holds_alternative<RefusedCall>(request)) return Refusal();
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
    // A frame may hold another site's document: only the page itself is
    // the operator's to speak for.
    script.setRunsOnSubFrames(false);
    return script;
}

// What a notification sets off may close the page and this bridge with it,
// so nothing of the bridge is used once the script object has been called.
QString ExternalBridge::Answer(const QString& request) const {
    const QJsonObject reply = Reply(m_control, DecodeExternalRequest(request));
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}
