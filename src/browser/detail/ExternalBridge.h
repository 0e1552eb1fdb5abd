#pragma once

// Private to the browser host: window.external in the pages of one browser.

#include <QString>
#include <QWebEngineScript>

#include "framework/base/WinDef.h"

// Gives every document of a page, frames left out, a window.external from
// the start of the document. Each member access and call is a synchronous prompt that
// carries this bridge's secret, answered on the UI thread by the script
// object the site of `control` hands out: the page's script waits until
// GetIDsOfNames and Invoke have run, and with them everything the
// notifications set off. Only the injected script knows the secret, so
// nothing but script reaches the script object, and no other prompt does.
// A frame sandboxed without allow-modals gets no prompts, so its calls fail.
class ExternalBridge {
public:
    explicit ExternalBridge(HWND control);

    // The script that sets up window.external in a document.
    QWebEngineScript Script() const;
    // Whether a prompt with `message` is one of this bridge's calls.
    bool Claims(const QString& message) const { return message == m_secret; }
    // The reply to `request`, a call's prompt's default text. A request over
    // the bounds in ExternalRequest.h is refused before it is parsed.
    QString Answer(const QString& request) const;
    // The reply of a call the client does not answer: nothing, as from a
    // member that gives nothing back.
    static QString Nothing() { return "{}"; }

private:
    HWND m_control;
    QString m_secret;
};
