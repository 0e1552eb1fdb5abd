#pragma once

#include <functional>
#include <string>

// Readies a connection of the web engine to the origin (scheme, host and
// port) of `address`, for a page that is about to be asked for there: a
// hidden page of the client's profile asks that host for the site's icon
// alone, and goes once that request is over (or after a while, or with its
// renderer). Over HTTPS the connection's TLS session is made too. An
// address that is not http or https asks for nothing.
void WarmUpBrowserFor(const std::string& address);

// While the hidden page's request runs: keeps `then`, to be called on this
// thread once that request is over, its connection free for the next page,
// but no later than the request has run by now (a new connection costs
// about as much), and answers true. Otherwise answers false and keeps
// nothing. An empty function, or the next call, takes back the one before.
bool WhenBrowserWarm(std::function<void()> then);
