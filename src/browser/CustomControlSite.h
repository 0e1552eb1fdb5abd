#pragma once

#include "browser/DocHostUIHandler.h"
#include "browser/ImpIDispatch.h"
#include "framework/windows/Occ.h"

// The script object every site hands out as window.external. The application
// sets it once at start-up with the object it owns (theApp.m_pDispatch).
void SetExternalDispatch(CImpIDispatch* dispatch);
CImpIDispatch* GetExternalDispatch();

// The client's site for each hosted browser: no context menu, no border, no
// scroll bars, the browser keeps its own accelerator keys, and the application's
// script object as window.external.
class CCustomControlSite : public COleControlSite {
public:
    IDocHostUIHandler* GetDocHostUIHandler() { return &m_xDocHostUIHandler; }

private:
    class XDocHostUIHandler : public IDocHostUIHandler {
    public:
        HRESULT ShowContextMenu(const CPoint& screenPoint) override;
        HRESULT GetHostInfo(DOCHOSTUIINFO* pInfo) override;
        HRESULT GetExternal(IDispatch** ppDispatch) override;
    };

    XDocHostUIHandler m_xDocHostUIHandler;
};

// The host UI handler `site` publishes, or null for a plain site or none.
IDocHostUIHandler* QueryDocHostUIHandler(COleControlSite* site);
