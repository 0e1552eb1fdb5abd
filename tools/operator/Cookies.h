#pragma once

#include <httplib.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The value of the cookie `name` the request carries, or an empty string.
std::string CookieValue(const httplib::Request& request, std::string_view name);

// A Set-Cookie value for the whole site, out of the page scripts' reach. With
// a maximum age the browser keeps it that long; without, until it closes.
std::string SetCookieValue(std::string_view name, std::string_view value,
                           std::optional<std::chrono::seconds> maxAge);
