/*
 * A loopback server is started only to take a port, and it stops on return, so the URL names a
 * port nothing listens on.
 */
#include "support/ClosedPort.h"

#include "support/LoopbackServer.h"

std::string ClosedPortUrl() {
    const LoopbackServer closed;
    return closed.Url("/");
}
