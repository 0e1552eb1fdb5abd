/*
 * Keeps the one script object that every site hands out as window.external, and answers the
 * browser's host UI questions for each site: it shows no context menu, sets the border and scroll
 * flags, and hands out that object with a reference added.
 */
#include "browser/CustomControlSite.h"

namespace {

// Null until SetExternalDispatch runs; until then GetExternal hands out null and the pages see no
// object.
CImpIDispatch* g_externalDispatch = nullptr;

}  // namespace

void SetExternalDispatch(CImpIDispatch* dispatch) { g_externalDispatch = dispatch; }

CImpIDispatch* GetExternalDispatch() { return g_externalDispatch; }

// Answering S_OK without showing anything is what keeps the browser from showing its own menu.
HRESULT CCustomControlSite::XDocHostUIHandler::ShowContextMenu(const CPoint&) { return S_OK; }

HRESULT CCustomControlSite::XDocHostUIHandler::GetHostInfo(DOCHOSTUIINFO* pInfo) {
    pInfo->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
    pInfo->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
}

HRESULT CCustomControlSite::XDocHostUIHandler::GetExternal(IDispatch** ppDispatch) {
    *ppDispatch = g_externalDispatch;
    // The caller owns one reference, so a reference is added only when there is an object to hand
    // out.
    if (g_externalDispatch != nullptr) g_externalDispatch->AddRef();
    return S_OK;
}

IDocHostUIHandler* QueryDocHostUIHandler(COleControlSite* site) {
    auto* custom = dynamic_cast<CCustomControlSite*>(site);
    return custom != nullptr ? custom->GetDocHostUIHandler() : nullptr;
}
