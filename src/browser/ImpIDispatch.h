#pragma once

#include "browser/Automation.h"

// Member ids of the script object.
inline constexpr DISPID DISPID_GETGSNAME = 100;
inline constexpr DISPID DISPID_GETNEWMSG = 101;
inline constexpr DISPID DISPID_ISMC = 102;

// The object every hosted page sees as window.external. Its calls become
// notifications, delivered before the script call returns. It lives as long
// as the process: the reference count only counts.
class CImpIDispatch : public IDispatch {
public:
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    // Case-sensitive, but full-width and half-width forms of a character are
    // equal. Every name is looked up; an unknown one gets DISPID_UNKNOWN and
    // makes the result DISP_E_UNKNOWNNAME.
    HRESULT GetIDsOfNames(REFIID riid, const std::string* rgszNames, UINT cNames, LCID lcid,
                          DISPID* rgDispId) override;
    // Always S_OK. getGsName without a string as its last argument posts nothing.
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                   UINT* puArgErr) override;

private:
    ULONG m_cRef = 0;
};
