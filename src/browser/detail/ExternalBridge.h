#pragma once

// Private to the browser host: window.external in the pages of one browser.

#include <QString>
#include <QWebEngineScript>

#include "framework/base/WinDef.h"

// Gives every document and frame of a page a window.external from the start
// of the document. Each member access and call is a synchronous prompt that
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
    // Whether a prompt with `message` is one of this bridge's calls; if so,
    // `answer` receives the reply to `request`, the prompt's default text. A
    // request over the bounds in ExternalRequest.h is refused before it is
    // parsed.
    bool Answer(const QString& message, const QString& request, QString* answer) const;

private:
    HWND m_control;
    QString m_secret;
};
