#include "browser/ExternalBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <vector>

#include "browser/CustomControlSite.h"

namespace {

// The longest string a call may pass, in UTF-16 units as scripts count them.
// The only text the script object takes is the customer-service agent's
// name, shown on a button and in the chat window's title: real names take a
// few dozen units, so 256 leaves ample room (characters outside the basic
// plane take two), and a page can no longer put a whole document into a
// caption.
constexpr qsizetype kMaxArgumentLength = 256;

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

VARIANT ToVariant(const QJsonValue& value) {
    VARIANT variant;
    if (value.isString()) {
        variant.vt = VT_BSTR;
        variant.bstrVal = value.toString().toStdString();
    } else if (value.isBool()) {
        variant.vt = VT_BOOL;
        variant.boolVal = value.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (value.isDouble()) {
        variant.vt = VT_R8;
        variant.dblVal = value.toDouble();
    }
    return variant;
}

// Arguments in automation order: the last one first.
std::vector<VARIANT> Arguments(const QJsonArray& values) {
    std::vector<VARIANT> args;
    for (const auto& value : values) args.push_back(ToVariant(value));
    std::reverse(args.begin(), args.end());
    return args;
}

bool AnyTooLong(const QJsonArray& values) {
    return std::any_of(values.begin(), values.end(), [](const QJsonValue& value) {
        return value.toString().size() > kMaxArgumentLength;
    });
}

QJsonObject LookUp(IDispatch* external, const QJsonObject& request) {
    const std::string name = request["name"].toString().toStdString();
    DISPID id = DISPID_UNKNOWN;
    external->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    return {{"id", id}};
}

QJsonObject Call(IDispatch* external, const QJsonObject& request) {
    const QJsonArray values = request["args"].toArray();
    if (AnyTooLong(values)) {
        return {{"refused", QString("window.external: an argument is longer than %1 characters")
                                .arg(kMaxArgumentLength)}};
    }
    std::vector<VARIANT> args = Arguments(values);
    DISPPARAMS params{args.data(), static_cast<UINT>(args.size())};
    VARIANT result;
    external->Invoke(request["id"].toInt(), IID_NULL, LOCALE_USER_DEFAULT,
                     static_cast<WORD>(request["flags"].toInt()), &params, &result, nullptr,
                     nullptr);
    // The script object answers true or nothing.
    if (result.vt != VT_BOOL) return {};
    return {{"value", result.boolVal != VARIANT_FALSE}};
}

// A request is {"name": ...} to look a member up, or {"id": ..., "flags": ...,
// "args": [...]} to invoke one.
QJsonObject Reply(HWND control, const QJsonObject& request) {
    IDocHostUIHandler* handler = QueryDocHostUIHandler(GetControlSite(control));
    IDispatch* external = nullptr;
    if (handler != nullptr) handler->GetExternal(&external);
    if (external == nullptr) return {{"id", DISPID_UNKNOWN}};
    QJsonObject reply =
        request.contains("name") ? LookUp(external, request) : Call(external, request);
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
    const QJsonObject reply = Reply(m_control, QJsonDocument::fromJson(request.toUtf8()).object());
    *answer = QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    return true;
}
