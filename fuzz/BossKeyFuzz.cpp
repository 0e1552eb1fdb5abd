// ParseBossKey reads any stored text as its leading decimal digits, capped at
// the largest value, and gives back every value SaveBossKey stores;
// CombinationText names the modifiers in the order Ctrl, Alt, Shift, then the
// key as KeyDisplayName names it.
#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "FuzzSupport.h"
#include "framework/base/WinConst.h"
#include "ui/BossKeyNames.h"

namespace {

std::uint32_t LeadingNumber(const std::string& text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc::result_out_of_range ? std::numeric_limits<std::uint32_t>::max()
                                                   : value;
}

std::string Modifiers(std::uint32_t value) {
    std::string text;
    if ((value >> 16) & MOD_CONTROL) text += "Ctrl + ";
    if ((value >> 16) & MOD_ALT) text += "Alt + ";
    if ((value >> 16) & MOD_SHIFT) text += "Shift + ";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::uint32_t value = provider.ConsumeIntegral<std::uint32_t>();
    const std::string text = provider.ConsumeRemainingBytesAsString();
    FuzzCheck(ParseBossKey(text) == LeadingNumber(text), "the leading digits, capped");
    FuzzCheck(ParseBossKey(std::to_string(value)) == value, "a stored value reads back");
    const std::string name = KeyDisplayName(value & 0xFFFF);
    FuzzCheck(name.find('\0') == std::string::npos, "a name is text");
    FuzzCheck(CombinationText(value) == Modifiers(value) + name,
              "modifiers in order, then the key");
    return 0;
}
