/*
 * Checks that the client's control-container manager makes its own site class, and that this site,
 * unlike a plain COleControlSite, carries a host UI handler whose answers set the frame flags,
 * take every context menu and give pages the application's script object.
 */
#include <gtest/gtest.h>

#include <memory>

#include "browser/CustomControlSite.h"
#include "browser/CustomOccManager.h"

namespace {

TEST(CustomOccManager, EverySiteIsTheClientsOwn) {
    CCustomOccManager manager;
    // The unique_ptr owns the site that CreateSite returns and frees it when the test ends.
    std::unique_ptr<COleControlSite> site(manager.CreateSite(nullptr));
    EXPECT_NE(dynamic_cast<CCustomControlSite*>(site.get()), nullptr);
}

TEST(CustomControlSite, PublishesItsHostUIHandler) {
    CCustomControlSite site;
    EXPECT_EQ(QueryDocHostUIHandler(&site), site.GetDocHostUIHandler());
}

TEST(CustomControlSite, APlainSiteHasNoHostUIHandler) {
    COleControlSite site;
    EXPECT_EQ(QueryDocHostUIHandler(&site), nullptr);
}

TEST(CustomControlSite, TheHostAsksForNoBorderAndNoScrollBars) {
    CCustomControlSite site;
    DOCHOSTUIINFO info;
    EXPECT_EQ(site.GetDocHostUIHandler()->GetHostInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, 0x0Cu);
    EXPECT_EQ(info.dwDoubleClick, DOCHOSTUIDBLCLK_DEFAULT);
}

TEST(CustomControlSite, TheHostTakesEveryContextMenu) {
    CCustomControlSite site;
    EXPECT_EQ(site.GetDocHostUIHandler()->ShowContextMenu(CPoint(10, 20)), S_OK);
}

TEST(CustomControlSite, ExternalIsTheApplicationsScriptObjectWithAReference) {
    CImpIDispatch* previous = GetExternalDispatch();
    CImpIDispatch dispatch;
    SetExternalDispatch(&dispatch);
    CCustomControlSite site;
    IDispatch* external = nullptr;
    EXPECT_EQ(site.GetDocHostUIHandler()->GetExternal(&external), S_OK);
    EXPECT_EQ(external, &dispatch);
    // GetExternal took one reference, so this AddRef returns 2.
    EXPECT_EQ(dispatch.AddRef(), 2u);
    // Puts the process-wide dispatch back, so later tests never reach this stack object after it
    // is gone.
    SetExternalDispatch(previous);
}

}  // namespace
