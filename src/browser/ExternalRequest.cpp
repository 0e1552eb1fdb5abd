/*
 * Turns the JSON text that the window.external script sends into a member look-up, a member call
 * or a refusal. The raw text is checked for length and shape before anything is parsed, then each
 * argument's length; the arguments of a call become VARIANTs, reversed into automation order.
 */
#include "browser/detail/ExternalRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringView>
#include <algorithm>
#include <array>

namespace {

VARIANT ToVariant(const QJsonValue& value) {
    VARIANT variant;
    if (value.isString()) {
        variant.vt = VT_BSTR;
        variant.bstrVal = value.toString().toStdString();
    } else if (value.isBool()) {
        variant.vt = VT_BOOL;
        variant.boolVal = value.toBool() ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (value.isDouble()) {
        variant.vt = VT_R8;
        variant.dblVal = value.toDouble();
    }
    return variant;
}

// Whether the raw text keeps within what a request can hold: nested no
// deeper than a call and its arguments, and no array with more than
// kMaxArguments values. Counting the commas outside strings answers that
// before anything is parsed or allocated.
bool WithinRequestShape(QStringView text) {
    // Depth 2 fits the request object and its args array: {"id":1,"args":["a"]} reaches depth 2,
    // while any object or array inside an argument would make depth 3 and is refused.
    constexpr std::size_t kMaxDepth = 2;
    std::array<bool, kMaxDepth> isArray{};
    std::array<qsizetype, kMaxDepth> commas{};
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const QChar c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == u'\\') {
                escaped = true;
            } else if (c == u'"') {
                inString = false;
            }
            continue;
        }
        switch (c.unicode()) {
            case u'"':
                inString = true;
                break;
            case u'{':
            case u'[':
                if (depth == kMaxDepth) return false;
                isArray[depth] = c == u'[';
                commas[depth] = 0;
                ++depth;
                break;
            case u'}':
            case u']':
                // Closers without an opener are left for the JSON parser to reject.
                if (depth > 0) --depth;
                break;
            case u',':
                // N values need N-1 commas, so reaching kMaxArguments commas means one value too
                // many: if kMaxArguments were 4, [1,2,3,4] passes with three commas and
                // [1,2,3,4,5] fails on its fourth.
                if (depth > 0 && isArray[depth - 1] && ++commas[depth - 1] >= kMaxArguments) {
                    return false;
                }
                break;
            default:
                break;
        }
    }
    return true;
}

bool AnyTooLong(const QJsonArray& values) {
    return std::any_of(values.begin(), values.end(), [](const QJsonValue& value) {
        // toString gives an empty string for any value that is not a string, so only strings can
        // be too long.
        return value.toString().size() > kMaxArgumentLength;
    });
}

ExternalRequest DecodeCall(const QJsonObject& request) {
    const QJsonArray values = request["args"].toArray();
    if (AnyTooLong(values)) return RefusedCall{};
    MemberCall call{request["id"].toInt(), static_cast<WORD>(request["flags"].toInt()), {}};
    for (const auto& value : values) call.args.push_back(ToVariant(value));
    // The script sends arguments first to last; reversing puts the last first, so f("a", 1)
    // arrives as [1, "a"].
    std::reverse(call.args.begin(), call.args.end());
    return call;
}

}  // namespace

ExternalRequest DecodeExternalRequest(const QString& text) {
    // Checking size and shape first keeps oversized or deeply nested text away from the parser.
    if (text.size() > kMaxRequestLength || !WithinRequestShape(text)) return RefusedCall{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) return RefusedCall{};
    const QJsonObject request = document.object();
    // Any object with a "name" key is a look-up, whatever else it holds.
    if (request.contains("name")) return MemberLookUp{request["name"].toString().toStdString()};
    return DecodeCall(request);
}
