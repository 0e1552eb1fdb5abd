#pragma once

// Private to the browser host: every request of a page's for more than a
// page (permissions, the screen, files, credentials, downloads) answered,
// and refused, on purpose.

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <string>

// Refuses at once whatever `page` asks the player's machine for: each
// permission (notifications, location, camera, microphone, screen, pointer
// lock), full screen (the engine itself), file system access, a protocol
// handler, a client certificate, a login prompt of a site or of a proxy. Each kind is named in
// the log once a run, with the page's name (`name`, read when it asks) and
// the origin that asked.
void RefuseWhatPagesAsk(QWebEnginePage& page, const std::string& name);

// Cancels every download of the profile's pages, naming the first in the log.
void RefuseDownloads(QWebEngineProfile& profile);

// Logs, once a run for each `kind`, that page `name` was refused it for
// `origin` (its address, where the origin would not tell what it was).
void LogRefusal(const std::string& kind, const std::string& name, const QUrl& origin);
