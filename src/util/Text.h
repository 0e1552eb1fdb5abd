#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// All text is UTF-8; limits inherited from the UTF-16 buffers of the original
// client are counted in UTF-16 units here.

// Length in bytes of the UTF-8 sequence that starts at `text[pos]`; 1 for a
// malformed or cut-short sequence (overlong forms, surrogates and code points
// past U+10FFFF included), so every byte is consumed exactly once.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos);

// Number of UTF-16 units `text` would take. A malformed byte counts as one unit.
std::size_t Utf16Length(std::string_view text);

// The longest prefix of `text` that fits in `maxUnits` UTF-16 units, never
// cutting a character in two.
std::string_view TruncateUtf16(std::string_view text, std::size_t maxUnits);

// `text` without what would change how the text around it reads: control
// characters (C0, DEL, C1), the marks and embeddings that reorder
// bidirectional text, and bytes that are no UTF-8.
std::string WithoutControls(std::string_view text);

// `text` with every byte that cannot stand in an address (control characters,
// space, DEL and bytes of 0x80 and above) written as %XX. Everything else,
// '%' included, goes as it stands, so escaping twice changes nothing.
std::string EscapeUrlBytes(std::string_view text);

// The scheme `url` names before "://", in lower case; empty when it names none.
std::string UrlScheme(std::string_view url);

// A number of bytes for a player to read: "800 字节", "12 KB", "3.2 MB", with
// 1024 to the step.
std::string ByteCountText(long long bytes);

// The moment `time` on the player's clock, day and minute: "12月14日 21:40".
std::string LocalTimeText(long long time);
