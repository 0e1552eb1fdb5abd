#include "browser/ExternalRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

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

bool AnyTooLong(const QJsonArray& values) {
    return std::any_of(values.begin(), values.end(), [](const QJsonValue& value) {
        return value.toString().size() > kMaxArgumentLength;
    });
}

ExternalRequest DecodeCall(const QJsonObject& request) {
    const QJsonArray values = request["args"].toArray();
    if (AnyTooLong(values)) return RefusedCall{};
    MemberCall call{request["id"].toInt(), static_cast<WORD>(request["flags"].toInt()), {}};
    for (const auto& value : values) call.args.push_back(ToVariant(value));
    std::reverse(call.args.begin(), call.args.end());
    return call;
}

}  // namespace

ExternalRequest DecodeExternalRequest(const QString& text) {
    const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
    if (request.contains("name")) return MemberLookUp{request["name"].toString().toStdString()};
    return DecodeCall(request);
}
