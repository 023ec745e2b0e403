#pragma once

#include <functional>

class QWidget;

namespace merido {

// Runs work once, from the event loop, after the widget's first paint: for what the user does
// not need to see the window (its icon for the window manager), so it does not hold up the first
// picture on screen.
void runAfterFirstPaint(QWidget* widget, std::function<void()> work);

}  // namespace merido
