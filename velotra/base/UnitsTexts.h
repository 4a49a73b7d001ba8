// Units and the display texts of small enumerations. Quantities are stored
// in grams, cubic centimetres and becquerels; a unit index (the choice of
// the analysis-model preferences) gives the factor and the name to show.
// Unknown codes and indices never fail: they give the table's default.
#pragma once

#include <QString>
#include <QStringList>

#include "HarlinRecords.h"

struct stDevice;

namespace velotra {
// A text of the QObject context, for code outside any class.
QString tr(const char* text);
}  // namespace velotra

// Number of base units in one unit of the index (grams, cm³, Bq).
double massUnitFactor(int index);
double volumeUnitFactor(int index);
double activityUnitFactor(int index);
QString massUnitName(int index);
QString volumeUnitName(int index);
QString activityUnitName(int index);

// Density in g/cm³ and its standard uncertainty (first-order propagation,
// uncorrelated inputs) from a mass in grams and a volume in cubic
// centimetres; 0 +- 0 when either is not above 0.
stDataHolder sampleDensity(double massGrams, double massUnc, double volumeCm3, double volumeUnc);

QString sampleTypeText(int type);
QString sampleGeometryText(int geometry);
// HTML: a resolution class and the crystal's formula.
QString detectorTypeText(int type);

// The acquisition mode word: bit 0 live time (else real time), bit 1 time
// preset, bit 2 counts preset, bit 3 externally controlled.
QString acquisitionPresetModeText(int mode);
// Such as "300.0s (LT) or 10000cnts (100-4000)"; empty in MCS mode.
QString acquisitionPresetShortText(const stDevice& device);
QString gpioSignalText(int function);

// A count rate in cps or kcps, such as "1.2 kcps" or "4.00e-03 cps".
QString formatWithKiloPrefix(double countsPerSecond, int decimals);
// A quantity as a person reads it (a mass, an energy difference): fixed
// point with up to `significant` digits, trailing zeros dropped ("2.5",
// "5000", "0.0123"), in the default locale without group separators; the
// exponent form only for magnitudes fixed point cannot show (1e9 and up,
// below 1e-4).
QString readableNumber(double value, int significant);
// A value and its uncertainty in the same fixed-point form, the decimals
// those of the uncertainty's two leading digits ("1.20 ± 0.10", "5000 ± 50");
// without an uncertainty the value as readableNumber gives it and "0".
// The separator between the two is sep.
QString readableWithUncertainty(double value, double uncertainty, const QString& sep);
// Seconds as "1h 2m 5.5s".
QString durationText(double seconds);
// A half-life as the nuclear data library stores it ("1925.28 D 14": the
// value, the unit's letters and the uncertainty in its last digits) as a
// person reads it: "1925.28(14) d". A text of another form is kept.
QString halfLifeText(const QString& stored);

// The rights of a credentials text as a list of names ("Admin" alone for an
// administrator). Only a valid credentials text (exactly 70 characters "0"
// or "1") grants anything.
QString credentialsText(const QString& credentials);

// Lookups in the program-wide tables; an unknown key gives an empty text.
QString userActionName(int code);
QString fileFormatDescription(const QString& extension);
// For each extension, in order: its description followed by " (*.ext)".
QStringList imageFileFilters(const QStringList& extensions);
QString reportTagDescription(const QString& tag);
QString peakColumnTitle(const QString& key);
QString acquisitionColumnTitle(const QString& key);
// Copies of the tables: the tag list in menu order, the keys in ascending order.
QStringList reportTemplateTags();
QStringList peakColumnTitles();
QStringList acquisitionColumnTitles();
