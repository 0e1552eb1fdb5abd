#pragma once

#include <curl/curl.h>

// What every request of the process shares, whatever its thread: the TLS
// sessions, so that a new connection to a host resumes its session instead of
// a whole handshake, and the resolved names. Made on first use (InitCurl does
// it before any worker thread); each kind is locked on its own.
//
// Connections are not shared here: libcurl does not support one connection
// cache used by threads at once. Each thread keeps its own (see
// CurlIdleHandles.h).
CURLSH* ProcessCurlShare();
