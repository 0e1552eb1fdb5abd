#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

// Values for the "{{name}}" places of a page, by name.
using PageFields = std::map<std::string, std::string, std::less<>>;

// The embedded file `name` ("pages/login.html"). Throws std::out_of_range for
// a name that was not embedded.
std::string_view EmbeddedText(std::string_view name);

// `text` with each "{{name}}" replaced by that field as it stands. Throws
// std::invalid_argument for a place without a field, so that a page and the
// code filling it cannot drift apart unnoticed.
std::string FillFields(std::string_view text, const PageFields& fields);

// `text` safe as HTML text and as a quoted attribute value.
std::string HtmlEscape(std::string_view text);

// The page pages/<name> filled: every field of `text` HTML-escaped, those of
// `html` as they stand, and the shared style sheet as {{theme_css}}.
std::string RenderPage(std::string_view name, const PageFields& text, const PageFields& html = {});
