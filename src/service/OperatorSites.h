#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The operator's sites: the only origins whose pages, frames and requests the
// web engine may fetch, and the only places a game address may lead.

// An origin as the client compares it: scheme and host in lower case, the
// port always given (the scheme's own when the address names none).
struct WebOrigin {
    std::string scheme;
    std::string host;
    int port = 0;

    friend bool operator==(const WebOrigin&, const WebOrigin&) = default;
};

// The origin of an http or https address. Read strictly: an address with a
// user name, a percent sign, a backslash, white space or any other character
// a host name does not hold before its path has none, since another reader
// of it (the engine) might find another host there.
std::optional<WebOrigin> OriginOf(std::string_view address);

// "https://host:port", as the log names an origin.
std::string OriginText(const WebOrigin& origin);

class OperatorSites {
public:
    // The client's configured hosts (OperatorHosts.h) and the sites the build
    // lists beside them (VEXLIN_OPERATOR_SITES), read now.
    static OperatorSites Current();

    // Sites as "scheme://host[:port]" or "scheme://*.domain[:port]", the
    // second naming every host under the domain (not the domain itself).
    // An entry that is neither counts for nothing.
    explicit OperatorSites(const std::vector<std::string>& sites);

    bool Allows(const WebOrigin& origin) const;
    // Whether `address` is an http or https address on one of the sites.
    bool AllowsAddress(std::string_view address) const;

private:
    struct Site {
        WebOrigin origin;
        // The origin's host is a domain whose hosts are all the operator's.
        bool underDomain = false;
    };

    std::vector<Site> m_sites;
};
