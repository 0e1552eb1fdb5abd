#pragma once

// Private to the browser host: window.external in the pages of one browser.

class BrowserPage;

// Gives every document and frame of `page` a window.external from the start
// of the document. Each member access and call is a synchronous request to
// the client's own URL scheme, answered on the UI thread by the script object
// the page's site hands out: the page's script waits until GetIDsOfNames and
// Invoke have run, and with them everything the notifications set off.
void InstallExternalBridge(BrowserPage* page);
