// Linked into every Qt Test program: the value types the program registers
// at start-up for its settings store, registered here before main() runs,
// and the offscreen screens freed at the end as the program frees them.
#include <QColor>
#include <QDataStream>
#include <QList>
#include <QMetaType>

#include "VelotraOffscreen.h"

namespace {
const int registered = [] {
  qRegisterMetaTypeStreamOperators<QList<QColor>>("QList<QColor>");
  velotra::releaseOffscreenScreensAtExit();
  return 0;
}();
}  // namespace
