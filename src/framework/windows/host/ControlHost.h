#pragma once

// For the hosts of controls alone (the browser): the toolkit widget a hosted
// control lives in. The rest of the client never sees a toolkit type.

#include <QWidget>

#include "framework/base/WinDef.h"

namespace framework {

// The widget of a hosted control's window, which the control fills; null for
// a handle that names no live window.
QWidget* ControlWidget(HWND control);

// Makes the keys typed into `widget`, a toolkit widget inside a window (a
// text field, a web view), pass the window's pre-translation chain first.
void ForwardKeys(HWND hWnd, QWidget* widget);

}  // namespace framework
