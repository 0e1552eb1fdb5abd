#include "browser/ExternalBridge.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <algorithm>
#include <vector>

#include "browser/BrowserPage.h"
#include "browser/CustomControlSite.h"

namespace {

constexpr char kScheme[] = "vexlin";

// The engine takes its schemes only before the toolkit starts, so this runs
// while the program loads. Pages on other origins call it (CORS), https pages
// too (secure), whatever their content security policy says.
const bool kSchemeRegistered = [] {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled | QWebEngineUrlScheme::SecureScheme |
                    QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}();

// A proxy, so that any member name reaches GetIDsOfNames; an unknown one
// throws a TypeError, as a call of a missing method does. Ids are kept per
// document, as script engines keep them. A member is a function (a call
// invokes it as method and property get, as script engines call automation
// members) whose primitive value is the property read, so `external.ismc`
// tests true and `external.ismc()` answers true. Arguments travel as JSON:
// anything but a string, a number or a boolean arrives empty.
constexpr char kScript[] = R"js((function () {
  'use strict';
  const base = '%1://external/%2/';
  const CALL = %3, READ = %4, UNKNOWN = %5;
  const ids = new Map();
  function ask(request) {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', base + request, false);
    xhr.send();
    return JSON.parse(xhr.responseText);
  }
  function idOf(name) {
    if (!ids.has(name)) ids.set(name, ask('names?name=' + encodeURIComponent(name)).id);
    return ids.get(name);
  }
  function invoke(id, flags, args) {
    const plain = args.map((arg) => (['string', 'number', 'boolean'].includes(typeof arg) ? arg : null));
    return ask('invoke?id=' + id + '&flags=' + flags +
               '&args=' + encodeURIComponent(JSON.stringify(plain))).value;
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
std::vector<VARIANT> Arguments(const QString& json) {
    std::vector<VARIANT> args;
    const QJsonArray values = QJsonDocument::fromJson(json.toUtf8()).array();
    for (const auto& value : values) args.push_back(ToVariant(value));
    std::reverse(args.begin(), args.end());
    return args;
}

QJsonObject LookUp(IDispatch* external, const QUrlQuery& query) {
    const std::string name = query.queryItemValue("name", QUrl::FullyDecoded).toStdString();
    DISPID id = DISPID_UNKNOWN;
    external->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    return {{"id", id}};
}

QJsonObject Call(IDispatch* external, const QUrlQuery& query) {
    std::vector<VARIANT> args = Arguments(query.queryItemValue("args", QUrl::FullyDecoded));
    DISPPARAMS params{args.data(), static_cast<UINT>(args.size())};
    VARIANT result;
    external->Invoke(query.queryItemValue("id").toInt(), IID_NULL, LOCALE_USER_DEFAULT,
                     static_cast<WORD>(query.queryItemValue("flags").toUInt()), &params, &result,
                     nullptr, nullptr);
    // The script object answers true or nothing.
    if (result.vt != VT_BOOL) return {};
    return {{"value", result.boolVal != VARIANT_FALSE}};
}

// A request is vexlin://external/<page id>/names?name=... or
// vexlin://external/<page id>/invoke?id=...&flags=...&args=<JSON array>.
QJsonObject Answer(const QUrl& url) {
    const QStringList path = url.path().split('/', Qt::SkipEmptyParts);
    BrowserPage* page = path.size() == 2 ? BrowserPage::FromId(path[0].toInt()) : nullptr;
    IDocHostUIHandler* handler =
        page != nullptr ? QueryDocHostUIHandler(GetControlSite(page->Control())) : nullptr;
    IDispatch* external = nullptr;
    if (handler != nullptr) handler->GetExternal(&external);
    if (external == nullptr) return {{"id", DISPID_UNKNOWN}};
    const QUrlQuery query(url);
    QJsonObject answer = path[1] == "names" ? LookUp(external, query) : Call(external, query);
    external->Release();
    return answer;
}

// Runs on the UI thread while the calling page's script waits for the answer.
class ExternalSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        // What a notification sets off may close the page, and the request with it.
        const QPointer<QWebEngineUrlRequestJob> alive(job);
        const QByteArray body =
            QJsonDocument(Answer(job->requestUrl())).toJson(QJsonDocument::Compact);
        if (alive.isNull()) return;
        auto* device = new QBuffer(job);
        device->setData(body);
        job->reply("application/json", device);
    }
};

}  // namespace

void InstallExternalBridge(BrowserPage* page) {
    QWebEngineProfile* profile = page->profile();
    if (profile->urlSchemeHandler(kScheme) == nullptr) {
        profile->installUrlSchemeHandler(kScheme, new ExternalSchemeHandler(profile));
    }
    QWebEngineScript script;
    script.setSourceCode(QString::fromLatin1(kScript)
                             .arg(kScheme)
                             .arg(page->Id())
                             .arg(DISPATCH_METHOD | DISPATCH_PROPERTYGET)
                             .arg(DISPATCH_PROPERTYGET)
                             .arg(DISPID_UNKNOWN));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    page->scripts().insert(script);
}
