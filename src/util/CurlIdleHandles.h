#pragma once

#include <curl/curl.h>

// The easy handles a thread is done with, kept with their open connections so
// that its next request to the same host reuses one (no new connection, no
// new TLS handshake). Each thread has its own; they end with it.

// An idle handle of this thread, reset to libcurl's defaults, or a new one
// (null when none can be made).
CURL* TakeIdleCurlHandle();

// Keeps `handle` for this thread's next request.
void KeepIdleCurlHandle(CURL* handle);
