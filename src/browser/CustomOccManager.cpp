/*
 * Gives every new control site the client's site class, whichever container asks for it.
 */
#include "browser/CustomOccManager.h"

#include "browser/CustomControlSite.h"

COleControlSite* CCustomOccManager::CreateSite(COleControlContainer*) {
    return new CCustomControlSite();
}
