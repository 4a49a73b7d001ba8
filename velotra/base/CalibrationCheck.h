// What an analysed spectrum says of the calibrations it was analysed with.
// A calibration can pass every check of its numbers and still be plainly
// wrong for the spectrum: the energies it gives the strongest peaks meet no
// line of the library, the spectrum's own lines put the energy scale off by
// more than the identification's windows, or the widths it gives are far
// from those the strong peaks were fitted with. Each is a warning for the
// console of a silent run and for the report, made again from the document
// whenever asked.
#pragma once

#include <QStringList>

// A peak is strong when its fitted area stands this many standard
// deviations out of zero; so many of them must be there for a judgement.
constexpr double kStrongPeakSigmas = 10.0;
constexpr int kStrongPeaksNeeded = 3;
// The widths the FWHM calibration gives the strong singlets, against those
// fitted, in the median: beyond this factor either way it is warned.
constexpr double kWidthFactor = 1.5;

// The warnings, each a sentence without its full stop that starts in lower
// case ("the energy calibration puts the strongest peaks at no line of the
// library: check the calibration"); empty where the spectrum shows nothing
// wrong or too few strong peaks to tell.
QStringList calibrationWarnings(void* doc);
