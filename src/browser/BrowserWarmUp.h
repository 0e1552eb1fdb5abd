#pragma once

#include <string>

// Readies the web engine, and a connection to the origin (scheme, host and
// port) of `address`, for a page that is about to be asked for there: a
// hidden page of the client's profile that asks that host only for the
// site's icon. It goes by itself after a while. An address that is not http
// or https readies the engine alone.
void WarmUpBrowserFor(const std::string& address);
