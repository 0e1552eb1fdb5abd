#pragma once

// Private to the framework: the toolkit widget behind every window, which
// turns the toolkit's events into the window's messages.

#include <QTimer>
#include <QWidget>
#include <memory>

#include "framework/base/WinDef.h"

namespace framework {

QWidget* CreateWindowWidget(HWND hWnd);

// Cuts the widget off its window and deletes it once the event loop is back.
void RetireWindowWidget(QWidget* widget);

// Stops the timer and deletes it once the event loop is back.
void RetireTimer(std::unique_ptr<QTimer> timer);

}  // namespace framework
