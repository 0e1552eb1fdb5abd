#pragma once

// Private to the browser host: the one web profile of every page.

class QWebEngineProfile;

// A named, persistent profile: cookies, cache and local storage live in
// $XDG_DATA_HOME/vexlin (~/.local/share/vexlin by default) and outlast the
// process, as the embedded browser always kept a player's login. Made on
// first use and kept until the process ends.
QWebEngineProfile* ClientProfile();
