/*
 * Clears the dialog's plain and extended frame styles and adds none in their place.
 */
#include "skin/WindowRoutines.h"

void RemoveDialogFrame(CWnd* dialog) {
    dialog->ModifyStyle(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_MODALFRAME, 0);
    dialog->ModifyStyleEx(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE, 0);
}
