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

// What the panel says of a page whose certificate the engine refused.
PageFailure CertificateFailure(QWebEngineCertificateError::Type type);

// Why the engine refused a certificate, as the log says it, with the
// engine's error number.
std::string CertificateReason(const QWebEngineCertificateError& error);
