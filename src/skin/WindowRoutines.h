#pragma once

#include "framework/windows/Wnd.h"

// Takes the frame of a dialog template off a dialog before it shows: no
// caption, system menu, minimise or maximise box, no modal frame or edge.
void RemoveDialogFrame(CWnd* dialog);
