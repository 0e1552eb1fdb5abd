#pragma once

// Private to the browser host: the operator's sites, held to on every request
// of every page of the profile.

#include <QWebEngineUrlRequestInterceptor>

// Blocks, before it leaves, every request of the pages, their frames and
// workers (documents, scripts, pictures, XHR and fetch, web sockets, the
// redirects they lead to) for an address off the operator's sites, or for
// plain HTTP from an HTTPS document. What the engine makes itself (about:,
// data:, blob:) fetches nothing and passes.
class SiteGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};
