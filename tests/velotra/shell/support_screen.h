// Geometry as the tests' messages write it: "WxH+X+Y", as X does.
#pragma once

#include <QRect>
#include <QString>

QString rectText(const QRect& r);

// Layouts and window sizes settle through posted events, in turns: a page
// shown the first time lays out, then the scroll area around it.
void settleLayouts();
