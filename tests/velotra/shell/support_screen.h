// Geometry as the tests' messages write it: "WxH+X+Y", as X does.
#pragma once

#include <QRect>
#include <QString>

QString rectText(const QRect& r);
