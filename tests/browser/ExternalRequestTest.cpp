/*
 * Checks DecodeExternalRequest, which turns a page's JSON text into a member call, a member
 * look-up or a refusal. Refused cases cover texts over kMaxRequestLength, more or deeper arguments
 * than a call takes, an over-long string, and text that is no JSON object. Accepted cases sit
 * exactly on each bound, so a bound moved by one unit fails on one side or the other.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "support/BrowserInternals.h"

namespace {

// A well-formed call of member id 100 with flags 3 and one string; the padding cases build on it,
// so that size alone decides.
const QString kCallOfAnna = R"({"id":100,"flags":3,"args":["Anna"]})";

// `text` followed by spaces up to `length` UTF-16 units: JSON that reads as
// `text` does.
QString PaddedTo(const QString& text, qsizetype length) {
    // Spaces after the closing brace are JSON whitespace, so the padded text still parses to the
    // same object.
    return text + QString(length - text.size(), u' ');
}

// Requests the client does not carry out are refused. The padded ones are
// well-formed requests that would otherwise be carried out: only their size
// refuses them, before they are read.
struct RefusedCase {
    const char* what;
    // Captureless lambdas convert to this pointer type, which keeps RefusedCase a plain aggregate
    // that ::testing::Values can copy.
    QString (*text)();  // made when the case runs: some take 40 MB
};

class RefusedRequest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedRequest, IsRefused) {
    // Only which alternative comes back is checked; whatever RefusedCall holds is not looked at.
    EXPECT_TRUE(std::holds_alternative<RefusedCall>(DecodeExternalRequest(GetParam().text())))
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    OverTheBounds, RefusedRequest,
    ::testing::Values(
        RefusedCase{"call padded to 20 MB", [] { return PaddedTo(kCallOfAnna, 20'000'000); }},
        RefusedCase{"look-up padded to 20 MB",
                    [] { return PaddedTo(R"({"name":"ismc"})", 20'000'000); }},
        RefusedCase{"call padded to one unit over",
                    [] { return PaddedTo(kCallOfAnna, kMaxRequestLength + 1); }},
        RefusedCase{"argument of 20 MB",
                    [] {
                        // The whole text is also far over kMaxRequestLength, so either bound may
                        // be what refuses it.
                        return R"({"id":100,"flags":3,"args":[")" + QString(20'000'000, u'x') +
                               R"("]})";
                    }},
        RefusedCase{
            "nine arguments",
            [] { return QString(R"({"id":100,"flags":3,"args":[1,2,3,4,5,6,7,8,"Anna"]})"); }},
        RefusedCase{"arguments nested deeper than a call",
                    [] { return QString(R"({"id":100,"flags":3,"args":[["Anna"]]})"); }},
        RefusedCase{"argument of 257 units", [] {
                        // 257 units, one more than the 256 that CallWithinTheBounds accepts, so
                        // the bound on a string sits exactly between them.
                        return R"({"id":100,"flags":3,"args":[")" + QString(257, u'x') + R"("]})";
                    }}));

INSTANTIATE_TEST_SUITE_P(
    NotAJsonObject, RefusedRequest,
    ::testing::Values(RefusedCase{"plain text", [] { return QString("window.external"); }},
                      RefusedCase{"an array", [] { return QString(R"(["Anna"])"); }},
                      RefusedCase{"cut short", [] { return QString(R"({"id":100,"flags":3,)"); }},
                      RefusedCase{"empty", [] { return QString(); }}));

// Requests within the bounds, however close, are read whole.
struct CallCase {
    const char* what;
    QString text;
    std::vector<std::string> strings;  // the string arguments, last first
    // count counts every argument, strings and others, so the eight-argument case checks both that
    // all eight reached args and that only one is a string.
    std::size_t count;
};

class CallWithinTheBounds : public ::testing::TestWithParam<CallCase> {};

TEST_P(CallWithinTheBounds, IsDecodedWhole) {
    const ExternalRequest decoded = DecodeExternalRequest(GetParam().text);
    const auto* call = std::get_if<MemberCall>(&decoded);
    ASSERT_NE(call, nullptr) << GetParam().what;
    EXPECT_EQ(call->id, 100);
    EXPECT_EQ(call->flags, 3);
    ASSERT_EQ(call->args.size(), GetParam().count);
    std::vector<std::string> strings;
    for (const VARIANT& arg : call->args) {
        // Only string arguments are compared by text; numbers and booleans count through
        // args.size() alone.
        if (arg.vt == VT_BSTR) strings.push_back(arg.bstrVal);
    }
    EXPECT_EQ(strings, GetParam().strings);
}

INSTANTIATE_TEST_SUITE_P(
    AtTheBounds, CallWithinTheBounds,
    ::testing::Values(
        CallCase{"padded to the limit", PaddedTo(kCallOfAnna, kMaxRequestLength), {"Anna"}, 1},
        CallCase{"eight arguments",
                 R"({"id":100,"flags":3,"args":[1,2,3,4,5,6,true,"Anna"]})",
                 {"Anna"},
                 8},
        // Commas, brackets and escaped quotes inside strings are text.
        CallCase{"separators inside a string",
                 R"({"id":100,"flags":3,"args":["a,b,c,d,e,f,g,h,i [[{{\",]"]})",
                 {R"(a,b,c,d,e,f,g,h,i [[{{",])"},
                 1},
        CallCase{"argument of 256 units",
                 R"({"id":100,"flags":3,"args":[")" + QString(256, u'x') + R"("]})",
                 {std::string(256, 'x')},
                 1}));

// A look-up is an object with "name" alone; padded to the very limit it still decodes to
// MemberLookUp.
TEST(LookUpWithinTheBounds, PaddedToTheLimitIsDecoded) {
    const ExternalRequest decoded =
        DecodeExternalRequest(PaddedTo(R"({"name":"ismc"})", kMaxRequestLength));
    const auto* lookUp = std::get_if<MemberLookUp>(&decoded);
    ASSERT_NE(lookUp, nullptr);
    EXPECT_EQ(lookUp->name, "ismc");
}

}  // namespace
