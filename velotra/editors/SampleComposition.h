// The sample editor's check of a composition text: one entry per line, a
// formula, one blank and its mass fraction in percent ("%" optional); the
// fractions must add up to 100 % within the editor's tolerance.
#pragma once

#include <QString>

namespace editors {

struct CompositionCheck {
  int lines = 0;     // entries (empty lines do not count)
  double sum = 0.0;  // of the fractions read
  // The fractions add up: 99.89 to 100.1 (the lower bound is not 99.9).
  bool withinTolerance = false;
  // A single entry whose fraction is off: the document stores it as 100 %.
  bool singleEntryTakenAsWhole = false;
  // Among several entries, a fraction that is a number but no percentage
  // above 0 and up to 100 (negative, infinite, denormal): the line and
  // the value; empty when there is none.
  QString error;
  bool valid() const { return error.isEmpty() && (withinTolerance || singleEntryTakenAsWhole); }
};

CompositionCheck checkCompositionText(const QString& text);

}  // namespace editors
