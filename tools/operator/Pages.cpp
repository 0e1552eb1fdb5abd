/*
 * Fills embedded page templates. Files are found by name among EmbeddedFiles, and each "{{name}}"
 * place is replaced by its field. RenderPage merges html fields as given with text fields escaped
 * by HtmlEscape, adds the theme style sheet, then fills the named page. A missing file or field
 * throws.
 */
#include "Pages.h"

#include <stdexcept>

#include "EmbeddedFiles.h"

namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";

}  // namespace

std::string_view EmbeddedText(std::string_view name) {
    for (const EmbeddedFile& file : EmbeddedFiles()) {
        // Linear search; the first file with an equal name wins.
        if (file.name == name) return file.content;
    }
    throw std::out_of_range("not embedded: " + std::string(name));
}

std::string FillFields(std::string_view text, const PageFields& fields) {
    std::string filled;
    filled.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t open = text.find(kOpen); open != std::string_view::npos;
         open = text.find(kOpen, pos)) {
        const std::size_t close = text.find(kClose, open + kOpen.size());
        // A "{{" with no later "}}" ends the scan, and the rest, braces included, is copied
        // unchanged below.
        if (close == std::string_view::npos) break;
        // The name is taken verbatim, so "{{ account }}" looks up " account " with its spaces.
        const std::string_view name = text.substr(open + kOpen.size(), close - open - kOpen.size());
        const auto field = fields.find(name);
        if (field == fields.end()) throw std::invalid_argument("no field " + std::string(name));
        // Inserted values are never rescanned: the search resumes in text after the close, so a
        // value holding "{{x}}" stays as it is.
        filled.append(text.substr(pos, open - pos)).append(field->second);
        pos = close + kClose.size();
    }
    filled.append(text.substr(pos));
    return filled;
}

std::string HtmlEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string RenderPage(std::string_view name, const PageFields& text, const PageFields& html) {
    PageFields fields = html;
    // A text field overwrites an html field of the same key, and theme_css overwrites both.
    for (const auto& [key, value] : text) fields[key] = HtmlEscape(value);
    fields["theme_css"] = std::string(EmbeddedText("pages/theme.css"));
    return FillFields(EmbeddedText("pages/" + std::string(name)), fields);
}
