// DecodeExternalRequest takes any prompt text without failing, refuses all
// text over 4096 UTF-16 units, and never lets through a call with more than 8
// arguments or one over 256 units; a request built the way the page's script
// builds it decodes to its member name, or to its id, flags and arguments
// (last first), or to a refusal exactly when its text is over 4096 units, it
// has more than 8 arguments or a string argument is over 256 units,
// characters outside the basic plane counting two.
#include <fuzzer/FuzzedDataProvider.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "FuzzSupport.h"
#include "browser/detail/ExternalRequest.h"

namespace {

// Text of a name or an argument: runs of characters of one, two and three
// UTF-8 bytes, of two UTF-16 units, and of characters JSON escapes (a quote
// in two units, a control character in six), up to a little over `limit`.
QString ConsumeText(FuzzedDataProvider& provider, qsizetype limit) {
    static const char* const kCharacters[] = {"a",  "\xC3\xA9", "\xE6\xBD\xAE", "\xF0\x9F\x8C\x8A",
                                              "\"", "\x01"};
    QString text;
    while (provider.remaining_bytes() > 0 && text.size() <= limit + 2 && provider.ConsumeBool()) {
        const QString character = QString::fromUtf8(provider.PickValueInArray(kCharacters));
        text += character.repeated(provider.ConsumeIntegralInRange(1, 130));
    }
    return text;
}

// A request's text as the script writes it: compact JSON.
QString Text(const QJsonObject& request) {
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

bool Same(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) return false;
    if (a.vt == VT_BSTR) return a.bstrVal == b.bstrVal;
    if (a.vt == VT_BOOL) return a.boolVal == b.boolVal;
    if (a.vt == VT_R8) return a.dblVal == b.dblVal;
    return true;
}

// One argument as the script sends it and as the call must receive it.
std::pair<QJsonValue, VARIANT> ConsumeArgument(FuzzedDataProvider& provider) {
    VARIANT variant;
    switch (provider.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            const QString text = ConsumeText(provider, kMaxArgumentLength);
            variant.vt = VT_BSTR;
            variant.bstrVal = text.toStdString();
            return {text, variant};
        }
        case 1:
            variant.vt = VT_BOOL;
            variant.boolVal = provider.ConsumeBool() ? VARIANT_TRUE : VARIANT_FALSE;
            return {variant.boolVal != VARIANT_FALSE, variant};
        case 2:
            variant.vt = VT_R8;
            variant.dblVal = provider.ConsumeFloatingPoint<double>();
            return {variant.dblVal, variant};
        default:
            return {QJsonValue::Null, variant};  // what the script sends for anything else
    }
}

void CheckCall(FuzzedDataProvider& provider) {
    const int id = provider.ConsumeIntegral<int>();
    const int flags = provider.ConsumeIntegral<int>();
    QJsonArray values;
    std::vector<VARIANT> expected;
    bool tooLong = false;
    for (int count = provider.ConsumeIntegralInRange(0, 10); count > 0; --count) {
        const auto [value, variant] = ConsumeArgument(provider);
        tooLong = tooLong || value.toString().size() > kMaxArgumentLength;
        values.append(value);
        expected.insert(expected.begin(), variant);
    }
    const QJsonObject request{{"id", id}, {"flags", flags}, {"args", values}};
    const QString text = Text(request);
    const bool refused =
        tooLong || values.size() > kMaxArguments || text.size() > kMaxRequestLength;
    const ExternalRequest decoded = DecodeExternalRequest(text);
    FuzzCheck(std::holds_alternative<RefusedCall>(decoded) == refused,
              "refused exactly when over a bound");
    if (refused) return;
    const auto* call = std::get_if<MemberCall>(&decoded);
    FuzzCheck(call != nullptr, "a request without a name is a call");
    FuzzCheck(call->id == id && call->flags == static_cast<WORD>(flags), "the id and flags sent");
    FuzzCheck(std::ranges::equal(call->args, expected, Same), "the arguments sent, last first");
}

void CheckLookUp(FuzzedDataProvider& provider) {
    const QString name = ConsumeText(provider, kMaxRequestLength / 4);
    const QString text = Text(QJsonObject{{"name", name}});
    const auto decoded = DecodeExternalRequest(text);
    if (text.size() > kMaxRequestLength) {
        FuzzCheck(std::holds_alternative<RefusedCall>(decoded), "a long look-up is refused");
        return;
    }
    const auto* lookUp = std::get_if<MemberLookUp>(&decoded);
    FuzzCheck(lookUp != nullptr && lookUp->name == name.toStdString(), "the name sent");
}

void CheckAnyText(FuzzedDataProvider& provider) {
    const QString text = QString::fromStdString(provider.ConsumeRemainingBytesAsString());
    const auto decoded = DecodeExternalRequest(text);
    FuzzCheck(text.size() <= kMaxRequestLength || std::holds_alternative<RefusedCall>(decoded),
              "text over the limit is refused");
    const auto* call = std::get_if<MemberCall>(&decoded);
    if (call == nullptr) return;
    FuzzCheck(std::ssize(call->args) <= kMaxArguments, "no call with too many arguments");
    FuzzCheck(std::ranges::none_of(call->args,
                                   [](const VARIANT& arg) {
                                       return QString::fromStdString(arg.bstrVal).size() >
                                              kMaxArgumentLength;
                                   }),
              "no argument over the limit gets through");
}

}  // namespace

// The first byte chooses: 0 any text, 1 a look-up, 2 a call (by its value modulo 3).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzedDataProvider provider(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            CheckAnyText(provider);
            break;
        case 1:
            CheckLookUp(provider);
            break;
        default:
            CheckCall(provider);
            break;
    }
    return 0;
}
