/*
 * Tests CImpIDispatch, the script object pages reach: its COM identity and reference count, how
 * GetIDsOfNames maps the three member names to ids 100 to 102, and what Invoke returns and posts.
 * The Invoke fixture holds an ObserverSubscription whose RecordingObserver collects each posted
 * name. Each test therefore reads exactly what its own calls posted. The pages' own calls come as
 * a table from BridgeCalls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BridgeCalls.h"
#include "BrowserTest.h"
#include "browser/ImpIDispatch.h"
#include "notify/Notification.h"

namespace {

using Names = std::vector<std::string>;

// An interface id that is neither IUnknown nor IDispatch, asked for only to see it refused.
constexpr IID kOtherIid = {
    0xBD3F23C0, 0xD43E, 0x11CF, {0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A}};

VARIANT String(const std::string& text) { return StringArgument(text); }

// Interfaces and reference count.
TEST(ImpIDispatchInterfaces, UnknownAndDispatchAreFoundWithAReference) {
    for (const IID& iid : {IID_IUnknown, IID_IDispatch}) {
        CImpIDispatch dispatch;
        void* found = nullptr;
        EXPECT_EQ(dispatch.QueryInterface(iid, &found), S_OK);
        EXPECT_EQ(found, static_cast<IDispatch*>(&dispatch));
        // QueryInterface took one reference, so the next AddRef returns 2. A fresh object for each
        // iid keeps the counts from adding up across the loop.
        EXPECT_EQ(dispatch.AddRef(), 2u);
    }
}

TEST(ImpIDispatchInterfaces, AnyOtherInterfaceIsRefused) {
    CImpIDispatch dispatch;
    int placeholder = 0;
    // found starts non-null, so the test can see QueryInterface set it to null on refusal, as COM
    // requires.
    void* found = &placeholder;
    EXPECT_EQ(dispatch.QueryInterface(kOtherIid, &found), E_NOINTERFACE);
    EXPECT_EQ(found, nullptr);
    // The refusal took no reference, so the first AddRef returns 1.
    EXPECT_EQ(dispatch.AddRef(), 1u);
}

TEST(ImpIDispatchInterfaces, TheCountStartsAtZeroAndOnlyCounts) {
    CImpIDispatch dispatch;
    EXPECT_EQ(dispatch.AddRef(), 1u);
    EXPECT_EQ(dispatch.AddRef(), 2u);
    EXPECT_EQ(dispatch.Release(), 1u);
    EXPECT_EQ(dispatch.Release(), 0u);
    // Reaching zero ends nothing here: the same stack object counts up again from there.
    EXPECT_EQ(dispatch.AddRef(), 1u);
}

TEST(ImpIDispatchInterfaces, ThereIsNoTypeInformation) {
    CImpIDispatch dispatch;
    UINT count = 7;
    ITypeInfo* info = nullptr;
    EXPECT_EQ(dispatch.GetTypeInfoCount(&count), E_NOTIMPL);
    EXPECT_EQ(dispatch.GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), E_NOTIMPL);
}

// GetIDsOfNames: case-sensitive, blind to width.
struct NameCase {
    const char* name;
    DISPID id;
};

class ImpIDispatchNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ImpIDispatchNames, AnswersTheMembersId) {
    CImpIDispatch dispatch;
    const std::string name = GetParam().name;
    DISPID id = 0;
    // One name, so one id is written; on failure it is DISPID_UNKNOWN, which is -1, the value the
    // Unknown cases list.
    const HRESULT result = dispatch.GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    EXPECT_EQ(id, GetParam().id);
    EXPECT_EQ(result, GetParam().id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK);
}

// The three members, as written.
INSTANTIATE_TEST_SUITE_P(Members, ImpIDispatchNames,
                         ::testing::Values(NameCase{"getGsName", 100}, NameCase{"getNewMsg", 101},
                                           NameCase{"ismc", 102}));

// Full-width letters, wholly or in part, are the same letters.
INSTANTIATE_TEST_SUITE_P(FullWidth, ImpIDispatchNames,
                         ::testing::Values(NameCase{"ｇｅｔＧｓＮａｍｅ", 100},
                                           NameCase{"getＮewＭsg", 101},
                                           NameCase{"ｉｓｍｃ", 102}));

// Another case, another spelling or extra characters: unknown.
INSTANTIATE_TEST_SUITE_P(Unknown, ImpIDispatchNames,
                         ::testing::Values(NameCase{"getgsname", -1}, NameCase{"GETNEWMSG", -1},
                                           NameCase{"ｇｅｔｇｓｎａｍｅ", -1}, NameCase{"Ismc", -1},
                                           NameCase{"ismc ", -1}, NameCase{"", -1},
                                           NameCase{"getGsName()", -1}));

TEST(ImpIDispatchNamesArray, EveryNameIsLookedUp) {
    CImpIDispatch dispatch;
    const std::string names[] = {"ismc", "nothing", "getNewMsg"};
    DISPID ids[3] = {0, 0, 0};
    // One unknown name among three makes the whole call DISP_E_UNKNOWNNAME, yet every name still
    // gets its own id: the look-up does not stop at the first failure.
    EXPECT_EQ(dispatch.GetIDsOfNames(IID_NULL, names, 3, LOCALE_USER_DEFAULT, ids),
              DISP_E_UNKNOWNNAME);
    EXPECT_EQ(std::vector<DISPID>(ids, ids + 3), (std::vector<DISPID>{102, -1, 101}));
}

TEST(ImpIDispatchNamesArray, KnownNamesAllSucceed) {
    CImpIDispatch dispatch;
    const std::string names[] = {"getGsName", "ismc"};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(dispatch.GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids), S_OK);
}

// Invoke.
class ImpIDispatchInvoke : public ::testing::Test {
protected:
    HRESULT Invoke(DISPID id, WORD flags, std::vector<VARIANT> args = {}) {
        // Positional arguments only, no named ones; args lives until Invoke returns, so the
        // pointer stays valid through the call.
        DISPPARAMS params{args.data(), static_cast<UINT>(args.size())};
        // m_result is shared by the calls of one test, so each check sees only what the last
        // Invoke left in it.
        return m_dispatch.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &m_result,
                                 nullptr, nullptr);
    }

    // Both the type and the value are checked, so a false VT_BOOL or a true value of another type
    // fails.
    bool ResultIsTrue() const { return m_result.vt == VT_BOOL && m_result.boolVal == VARIANT_TRUE; }

    CImpIDispatch m_dispatch;
    ObserverSubscription m_subscription;
    RecordingObserver& m_observer = ObserverSubscription::Observer();
    VARIANT m_result;
};

TEST_F(ImpIDispatchInvoke, AMethodCallWithoutPropertyGetGivesNoResult) {
    Invoke(DISPID_GETGSNAME, DISPATCH_METHOD, {String("Anna")});
    // Without DISPATCH_PROPERTYGET, Invoke leaves the result empty.
    EXPECT_EQ(m_result.vt, VT_EMPTY);
}

TEST_F(ImpIDispatchInvoke, PropertyGetClearsTheResultToTrue) {
    // Starts from a string, so the test shows the old result is replaced by true.
    m_result = String("old");
    Invoke(DISPID_GETGSNAME, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {String("Anna")});
    EXPECT_TRUE(ResultIsTrue());
    EXPECT_EQ(m_result.bstrVal, "");
}

TEST_F(ImpIDispatchInvoke, PropertyGetAlonePostsNothing) {
    // PROPERTYGET without DISPATCH_METHOD still answers true but posts nothing, so posting needs
    // the method flag.
    Invoke(DISPID_GETGSNAME, DISPATCH_PROPERTYGET, {String("Anna")});
    EXPECT_TRUE(ResultIsTrue());
    EXPECT_TRUE(m_observer.Names().empty());
}

TEST_F(ImpIDispatchInvoke, GetGsNameWithoutAParameterBlockPostsNothing) {
    // With null DISPPARAMS and a null result, Invoke still returns S_OK and posts nothing.
    EXPECT_EQ(m_dispatch.Invoke(DISPID_GETGSNAME, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                nullptr, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_TRUE(m_observer.Names().empty());
}

// The calls of the page's table, as the bridge hands them over.
class ImpIDispatchCall : public ImpIDispatchInvoke,
                         public ::testing::WithParamInterface<BridgeCall> {};

TEST_P(ImpIDispatchCall, PostsWhatThePagesCallPosts) {
    // Both flags, as the bridge hands a page's call over; each BridgeCall lists the names and gs
    // names that call should post.
    Invoke(GetParam().member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, GetParam().arguments);
    EXPECT_EQ(m_observer.Names(), GetParam().posted);
    EXPECT_EQ(m_observer.GsNames(), GetParam().gsNames);
}

INSTANTIATE_TEST_SUITE_P(PagesCalls, ImpIDispatchCall, ::testing::ValuesIn(BridgeCalls()));

TEST_F(ImpIDispatchInvoke, IsmcCalledAnswersTrue) {
    // ismc answers true under DISPATCH_METHOD alone, with no PROPERTYGET, and posts nothing.
    Invoke(DISPID_ISMC, DISPATCH_METHOD);
    EXPECT_TRUE(ResultIsTrue());
    EXPECT_TRUE(m_observer.Names().empty());
}

TEST_F(ImpIDispatchInvoke, IsmcReadAnswersTrue) {
    Invoke(DISPID_ISMC, DISPATCH_PROPERTYGET);
    EXPECT_TRUE(ResultIsTrue());
}

TEST_F(ImpIDispatchInvoke, AnUnknownIdDoesNothingAndSucceeds) {
    // An id outside 100 to 102 still returns S_OK, leaves the result empty and posts nothing.
    EXPECT_EQ(Invoke(DISPID_UNKNOWN, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {String("Anna")}),
              S_OK);
    EXPECT_EQ(m_result.vt, VT_EMPTY);
    EXPECT_TRUE(m_observer.Names().empty());
}

}  // namespace
