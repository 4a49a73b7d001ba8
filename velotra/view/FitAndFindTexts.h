// Texts of the document view that do not need a document: the chi-square
// part of a refit's status message and the find box's pattern.
#pragma once

#include <QString>

// The chi-square part of a refit's status message: empty for 0 or less,
// plain below 10, orange below 100, red in scientific notation from 100 on.
QString chi2StatusText(double chi2);

// The find box's pattern: an empty text, "?", a nuclide (one or two letters,
// an optional "-", one to three digits and for a metastable state "m" or
// "m2"...), "lib", "candidates" or "#" and a tag word.
QString findNuclidePattern();
