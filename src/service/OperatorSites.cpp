/*
 * Reduces http and https addresses to a lowercase scheme, host and explicit port, refusing any
 * authority holding characters outside a host name or bracketed IPv6 address. OperatorSites turns
 * its list of sites into such origins, with "*." marking a whole domain, and Allows matches a
 * requested origin against them: scheme and port exactly, host exactly or as a subdomain.
 */
#include "service/OperatorSites.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

#include "service/OperatorHosts.h"
#include "util/Text.h"

namespace {

constexpr char kSeparator[] = "://";
constexpr std::string_view kDomainMark = "*.";

bool IsHostCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return std::isalnum(byte) || c == '-' || c == '.' || c == '_';
}

bool IsAddressCharacter(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// A host name, or an IPv6 address in brackets; empty when it is neither.
std::string HostOf(std::string_view text) {
    // "[]" counts as unbracketed, so its bracket characters then fail the host test.
    const bool bracketed = text.size() > 2 && text.front() == '[' && text.back() == ']';
    const std::string_view inner = bracketed ? text.substr(1, text.size() - 2) : text;
    const bool valid = bracketed ? std::all_of(inner.begin(), inner.end(), IsAddressCharacter)
                                 : std::all_of(inner.begin(), inner.end(), IsHostCharacter);
    // The brackets of an IPv6 host stay in the returned text, so "[::1]" compares as "[::1]".
    if (!valid || inner.empty() || inner.front() == '.') return {};
    return LowerCase(text);
}

// A port of 1 to 65535 in decimal digits alone; 0 otherwise.
int PortOf(std::string_view text) {
    int port = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars accepts a leading "-", so that sign is refused here. "080" still reads as 80,
    // while "0" and "65536" give 0.
    const bool digitsOnly = !text.empty() && text.front() != '-' && text.front() != '+';
    if (failed != std::errc() || end != text.data() + text.size() || !digitsOnly) return 0;
    return port >= 1 && port <= 65535 ? port : 0;
}

// Splits "host[:port]"; the port of an IPv6 address follows its bracket.
std::optional<WebOrigin> OriginOfAuthority(const std::string& scheme, std::string_view authority) {
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    // For "[::1]:8080" the last ":" follows the "]", so the port is 8080. For "[::1]" the last ":"
    // lies inside the brackets, so there is no port.
    const bool hasPort = colon != std::string_view::npos &&
                         (bracket == std::string_view::npos || colon > bracket);
    WebOrigin origin{scheme, HostOf(authority.substr(0, hasPort ? colon : authority.size())),
                     scheme == "https" ? 443 : 80};
    if (hasPort) origin.port = PortOf(authority.substr(colon + 1));
    if (origin.host.empty() || origin.port == 0) return std::nullopt;
    return origin;
}

}  // namespace

std::optional<WebOrigin> OriginOf(std::string_view address) {
    const std::string scheme = UrlScheme(address);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    // Skips the scheme and the three characters of "://". std::size counts the array's terminator,
    // hence the minus one.
    const std::string_view rest = address.substr(scheme.size() + std::size(kSeparator) - 1);
    // The authority ends at the first "/", "?" or "#". An "@", "%" or "\" before it is no host
    // character, so such addresses get no origin.
    return OriginOfAuthority(scheme, rest.substr(0, rest.find_first_of("/?#")));
}

std::string OriginText(const WebOrigin& origin) {
    return origin.scheme + kSeparator + origin.host + ":" + std::to_string(origin.port);
}

OperatorSites OperatorSites::Current() {
    std::vector<std::string> sites = {AdminHost(), ResourceHost(), PortalHost(), ApiHost()};
    std::istringstream listed(VEXLIN_OPERATOR_SITES);
    // The build's list is split on white space, one site per word.
    for (std::string site; listed >> site;) sites.push_back(site);
    return OperatorSites(sites);
}

OperatorSites::OperatorSites(const std::vector<std::string>& sites) {
    for (std::string site : sites) {
        const std::size_t host = site.find(kSeparator);
        const bool underDomain =
            host != std::string::npos &&
            std::string_view(site).substr(host + std::size(kSeparator) - 1).starts_with(kDomainMark);
        if (underDomain) site.erase(host + std::size(kSeparator) - 1, kDomainMark.size());
        // An entry that does not parse as an origin is dropped.
        if (const auto origin = OriginOf(site)) m_sites.push_back({*origin, underDomain});
    }
}

bool OperatorSites::Allows(const WebOrigin& origin) const {
    return std::any_of(m_sites.begin(), m_sites.end(), [&](const Site& site) {
        // Scheme and port must match exactly even for a domain entry, so https on 8443 does not
        // match a site on 443.
        if (site.origin.scheme != origin.scheme || site.origin.port != origin.port) return false;
        if (!site.underDomain) return site.origin.host == origin.host;
        const std::string suffix = "." + site.origin.host;
        // For domain "example.com", "a.example.com" matches. "example.com" itself and
        // "badexample.com" do not, since the host must be longer than ".example.com" and end with
        // it.
        return origin.host.size() > suffix.size() && origin.host.ends_with(suffix);
    });
}

bool OperatorSites::AllowsAddress(std::string_view address) const {
    const auto origin = OriginOf(address);
    return origin && Allows(*origin);
}
