/*
 * Resolves each operator base address from its environment variable when that is set and
 * non-empty, otherwise from the build's macro of the same name, with trailing slashes removed.
 */
#include "service/OperatorHosts.h"

#include <cstdlib>

namespace {

std::string HostFor(const char* variable, const char* compiledIn) {
    const char* overridden = std::getenv(variable);
    std::string host = (overridden != nullptr && *overridden != '\0') ? overridden : compiledIn;
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

}  // namespace

std::string AdminHost() { return HostFor("VEXLIN_ADMIN_HOST", VEXLIN_ADMIN_HOST); }

std::string ResourceHost() { return HostFor("VEXLIN_RESOURCE_HOST", VEXLIN_RESOURCE_HOST); }

std::string PortalHost() { return HostFor("VEXLIN_PORTAL_HOST", VEXLIN_PORTAL_HOST); }

std::string ApiHost() { return HostFor("VEXLIN_API_HOST", VEXLIN_API_HOST); }
