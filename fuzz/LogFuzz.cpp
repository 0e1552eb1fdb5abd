// A log line from any argument bytes, invalid UTF-8 included: the message is
// the formatted text cut to at most 511 UTF-16 units on a character boundary,
// and the file receives it in code page 936 with CR LF line ends, each
// character as the system's converter encodes it alone, and a "?" for each
// character without a GBK form and for each byte that starts no character.
// Characters and their UTF-16 units are the system converter's, not the client's.
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "util/Log.h"

namespace {

constexpr char kFormat[] = "读取聊天网址失败1！%s";
constexpr char kFormatText[] = "读取聊天网址失败1！";
constexpr std::size_t kMessageUnits = 511;

// One conversion of the system's, from UTF-8, of at most one character.
class Converter {
public:
    explicit Converter(const char* to) : m_cd(iconv_open(to, "UTF-8")) {}
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // `text` converted whole, or nothing when it does not convert.
    std::optional<std::string> Convert(std::string_view text) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string out(16, '\0');
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char* outPos = out.data();
        std::size_t outLeft = out.size();
        if (iconv(m_cd, &in, &inLeft, &outPos, &outLeft) == static_cast<std::size_t>(-1)) {
            return std::nullopt;
        }
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t m_cd;
};

Converter g_utf16("UTF-16LE");
Converter g_cp936("CP936");

// The character that starts at a byte, or that byte alone when it starts none.
struct Character {
    std::string_view bytes;
    bool valid;
};

Character CharacterAt(std::string_view text, std::size_t pos) {
    for (std::size_t length = 1; length <= 4 && pos + length <= text.size(); ++length) {
        if (g_utf16.Convert(text.substr(pos, length))) return {text.substr(pos, length), true};
    }
    return {text.substr(pos, 1), false};
}

std::size_t Units(const Character& character) {
    return character.valid ? g_utf16.Convert(character.bytes)->size() / 2 : 1;
}

std::string Encoded(const Character& character) {
    if (character.bytes == "\n") return "\r\n";
    if (!character.valid) return "?";
    return g_cp936.Convert(character.bytes).value_or("?");
}

// The longest start of `text` of at most kMessageUnits units, by whole characters.
std::string_view Cut(std::string_view text) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Character character = CharacterAt(text, pos);
        units += Units(character);
        if (units > kMessageUnits) break;
        pos += character.bytes.size();
    }
    return text.substr(0, pos);
}

std::string Line(std::string_view message) {
    std::string bytes;
    for (std::size_t pos = 0; pos < message.size();) {
        const Character character = CharacterAt(message, pos);
        bytes += Encoded(character);
        pos += character.bytes.size();
    }
    return bytes + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFolder folder;
    static const std::string path = folder.File("Vexlin.log");
    const std::string argument(reinterpret_cast<const char*>(data), size);
    const std::string message = log_detail::FormatMessage(kFormat, fmt::make_printf_args(argument));
    FuzzCheck(message == Cut(kFormatText + argument), "the formatted text, cut at 511 units");
    std::filesystem::remove(path);
    FuzzCheck(AppendLine(path, kFormat, argument), "the line is written");
    FuzzCheck(ReadBytes(path) == Line(message), "each character as the converter encodes it");
    return 0;
}
