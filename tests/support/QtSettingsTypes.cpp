// Linked into every Qt Test program: the value types the program registers
// at start-up for its settings store, registered here before main() runs.
#include <QColor>
#include <QDataStream>
#include <QList>
#include <QMetaType>

namespace {
const int registered = [] {
  qRegisterMetaTypeStreamOperators<QList<QColor>>("QList<QColor>");
  return 0;
}();
}  // namespace
