#pragma once

#include <span>
#include <string_view>

// A file of pages/ or setup/ as compiled into the program.
struct EmbeddedFile {
    std::string_view name;  // relative to tools/operator, e.g. "pages/login.html"
    std::string_view content;
};

// Every embedded file; defined in the source EmbedFiles.cmake generates.
std::span<const EmbeddedFile> EmbeddedFiles();
