/*
 * Implements the script object that pages reach as window.external, with three members. A name is
 * looked up with full-width characters folded to half-width, and the page then calls Invoke with
 * that id and the dispatch flags. Reading any member as a property answers true. Called as a
 * method, two members post a notification and the third answers true. AddRef and Release only move
 * a counter.
 */
#include "browser/ImpIDispatch.h"

#include <string_view>

#include "notify/NotificationCenter.h"
#include "util/Text.h"

namespace {

struct Member {
    const char* name;
    DISPID id;
};

constexpr Member kMembers[] = {
    {"getGsName", DISPID_GETGSNAME},
    {"getNewMsg", DISPID_GETNEWMSG},
    {"ismc", DISPID_ISMC},
};

// A full-width form (U+FF01..U+FF5E, or the ideographic space U+3000) as its
// half-width character; any other sequence unchanged.
std::string HalfWidth(std::string_view sequence) {
    // Full-width forms and the ideographic space take three bytes in UTF-8, so a sequence of any
    // other length passes through unchanged.
    if (sequence.size() != 3) return std::string(sequence);
    const auto byte = [&](std::size_t i) { return static_cast<unsigned>(sequence[i]) & 0xFFu; };
    const unsigned codePoint =
        ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    if (codePoint >= 0xFF01 && codePoint <= 0xFF5E) {
        return std::string(1, static_cast<char>(codePoint - 0xFEE0));
    }
    if (codePoint == 0x3000) return " ";
    return std::string(sequence);
}

// The member names are all half-width, so folding the given name alone makes
// the comparison blind to width and to nothing else.
std::string FoldWidth(std::string_view text) {
    std::string folded;
    for (std::size_t pos = 0; pos < text.size();) {
        // Stepping by whole sequences keeps multi-byte characters intact, so HalfWidth always sees
        // one complete character at a time.
        const std::size_t length = Utf8SequenceLength(text, pos);
        folded += HalfWidth(text.substr(pos, length));
        pos += length;
    }
    return folded;
}

bool IsMember(DISPID id) {
    for (const Member& member : kMembers) {
        if (member.id == id) return true;
    }
    return false;
}

DISPID MemberId(const std::string& name) {
    const std::string folded = FoldWidth(name);
    for (const Member& member : kMembers) {
        if (folded == member.name) return member.id;
    }
    // The caller turns DISPID_UNKNOWN into DISP_E_UNKNOWNNAME.
    return DISPID_UNKNOWN;
}

void SetTrue(VARIANT* result) {
    // Clearing first releases whatever the result held before it becomes a boolean.
    VariantClear(result);
    result->vt = VT_BOOL;
    result->boolVal = VARIANT_TRUE;
}

// The name is the last argument, which comes first. A call without one, or
// with one that is not a string, is ignored.
void PostGsName(const DISPPARAMS* params) {
    if (params == nullptr || params->cArgs == 0 || params->rgvarg[0].vt != VT_BSTR) return;
    const std::string name = params->rgvarg[0].bstrVal;
    PostNotification(NT_GET_GSNAME, reinterpret_cast<std::intptr_t>(name.c_str()));
}

}  // namespace

HRESULT CImpIDispatch::QueryInterface(REFIID riid, void** ppvObject) {
    // Both interfaces are answered with the same pointer and one added reference; any other
    // interface is refused and the out pointer is set to null.
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *ppvObject = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

ULONG CImpIDispatch::AddRef() { return ++m_cRef; }

ULONG CImpIDispatch::Release() { return --m_cRef; }

HRESULT CImpIDispatch::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }

HRESULT CImpIDispatch::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

HRESULT CImpIDispatch::GetIDsOfNames(REFIID, const std::string* rgszNames, UINT cNames, LCID,
                                     DISPID* rgDispId) {
    HRESULT result = S_OK;
    for (UINT i = 0; i < cNames; ++i) {
        rgDispId[i] = MemberId(rgszNames[i]);
        // The remaining names are still looked up after an unknown one; the result only reports
        // that at least one name was unknown.
        if (rgDispId[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

HRESULT CImpIDispatch::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags,
                              DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO*, UINT*) {
    // A property read of any member answers true, so a page that tests a member's value sees it as
    // present.
    if (IsMember(dispIdMember) && (wFlags & DISPATCH_PROPERTYGET) != 0 && pVarResult != nullptr) {
        SetTrue(pVarResult);
    }
    // Without the method flag nothing is posted, so a property read never sets off a notification.
    if ((wFlags & DISPATCH_METHOD) == 0) return S_OK;
    switch (dispIdMember) {
        case DISPID_GETGSNAME:
            PostGsName(pDispParams);
            break;
        case DISPID_GETNEWMSG:
            PostNotification(NT_GET_NEWMSG);
            break;
        case DISPID_ISMC:
            // Called as a method, ismc answers true as well, whether or not the property flag was
            // also set.
            if (pVarResult != nullptr) SetTrue(pVarResult);
            break;
        default:
            break;
    }
    return S_OK;
}
