// Geometry as the tests' messages write it: "WxH+X+Y", as X does.
#pragma once

#include <QRect>
#include <QString>

class QWidget;

QString rectText(const QRect& r);

// Layouts and window sizes settle through posted events, in turns: a page
// shown the first time lays out, then the scroll area around it.
void settleLayouts();

// On an X screen, a round trip through the window manager: every request the
// program has made so far has reached the manager and been handled, and what
// the manager did (frames, places, sizes) has reached the widgets. A busy
// manager is waited for, however long it takes, up to timeoutMs; false when
// it did not answer. Elsewhere (no X, no manager) it only runs the events.
bool syncWithWindowManager(int timeoutMs = 60000);

// Until a window's place and size hold across a round trip through the
// window manager (a window the manager is still placing moves between two):
// false when they still changed after many.
bool settledByWindowManager(QWidget* window);
