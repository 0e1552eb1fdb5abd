/*
 * Reads a named cookie from a request's Cookie headers and builds Set-Cookie values that cover the
 * whole site. CookieValue walks each Cookie header in order and returns the first match that
 * FindCookie finds there.
 */
#include "Cookies.h"

namespace {

// Only spaces are trimmed, so "  a=1 " becomes "a=1"; text made only of spaces gives an empty
// view.
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The value of `name` in one Cookie header ("a=1; b=2"), if there.
std::optional<std::string_view> FindCookie(std::string_view header, std::string_view name) {
    // Names must match exactly, case included, and a pair without '=' is skipped. For "a=1; b=2"
    // and the name "b", the first pair fails, the text up to and including ';' is dropped, and "
    // b=2" trims to "b=2", giving "2".
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        const std::string_view pair = Trim(header.substr(0, end));
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            return pair.substr(equals + 1);
        }
        if (end == std::string_view::npos) break;
        header.remove_prefix(end + 1);
    }
    return std::nullopt;
}

}  // namespace

std::string CookieValue(const httplib::Request& request, std::string_view name) {
    const std::size_t headers = request.get_header_value_count("Cookie");
    for (std::size_t i = 0; i < headers; ++i) {
        const std::string header = request.get_header_value("Cookie", i);
        if (const auto value = FindCookie(header, name)) return std::string(*value);
    }
    return {};
}

std::string SetCookieValue(std::string_view name, std::string_view value,
                           std::optional<std::chrono::seconds> maxAge) {
    std::string cookie =
        std::string(name) + "=" + std::string(value) + "; Path=/; HttpOnly; SameSite=Lax";
    if (maxAge) cookie += "; Max-Age=" + std::to_string(maxAge->count());
    return cookie;
}
