#pragma once

// Private to the browser host: which addresses a page may go to, and what a
// refused certificate means.

#include <QUrl>
#include <QWebEngineCertificateError>
#include <string>

#include "browser/detail/PageFailurePanel.h"

// Whether a page's frame may hold `url`: an address of the web (http,
// https), or, in a frame inside a page, a document the engine makes itself
// with nothing fetched (about:, data:, blob:). Nothing else: no file of the
// player's, no program another scheme would start.
bool MayHold(const QUrl& url, bool isMainFrame);

// Whether going from `from` to `to` leaves HTTPS for plain HTTP.
bool LeavesHttps(const QUrl& from, const QUrl& to);

// Whether `url` is a document the engine makes itself, with nothing fetched
// (about:, data:, blob:).
bool MadeByTheEngine(const QUrl& url);

// Whether `url` is a web address (web sockets included) on one of the
// operator's sites (service/OperatorSites.h).
bool OnOperatorSite(const QUrl& url);

// Log that `url`'s origin was kept from a page, once for each origin in a
// run, so that an operator reads there what its pages need: off the
// operator's sites, or plain HTTP asked for by an HTTPS document. `asker`
// names the page or the document that asked.
void RefuseSite(const QUrl& url, const std::string& asker);
void RefusePlainHttp(const QUrl& url, const std::string& asker);
// The same for a caller of window.external from another origin than the
// page's own on the operator's sites.
void RefuseCaller(const QUrl& url, const std::string& asker);

// The scheme, host and port of a web address, as the operator's list would
// name it (a web socket's by its site's); a scheme alone for others, and
// "null", as the web writes it, for an origin of no site.
std::string OriginName(const QUrl& url);

// Whether `a` and `b` have one scheme, host and port.
bool SameOrigin(const QUrl& a, const QUrl& b);

// What the panel says of a page whose certificate the engine refused.
PageFailure CertificateFailure(QWebEngineCertificateError::Type type);

// Why the engine refused a certificate, as the log says it, with the
// engine's error number.
std::string CertificateReason(const QWebEngineCertificateError& error);
