// What the files browser calls its parameters: a laboratory's words for each
// key ("Cs-137 [661.66]_-_QUANT_ACTIVITY" reads "Cs-137 661.7 keV: activity
// [Bq]"), the kind of quantity it is listed under, and the words of the
// parameter tree's sections. The keys stay as files and QA/QC definitions
// store them: the words are only what is shown.
#pragma once

#include <QString>

// The kinds the parameter list is grouped by, in the list's order.
enum class ParameterKind {
  Activity,
  Mda,
  Area,
  Centroid,
  Fwhm,
  Calibration,
  Measurement,
  Peak,
  Roi,
  Sample,
  Detector,
  Device,
  Analysis,
  File,
};
QString parameterKindTitle(ParameterKind kind);

// What a key's group names: nothing (a leaf at the tree's root), one of
// the document's sections, a peak (its nuclide line or its own label) or
// an ROI (its label).
enum class KeyGroup { Root, Section, Peak, Roi };

struct ParameterName {
  QString group;  // "Cs-137 661.7 keV", "Spectrum"; empty at the root
  QString leaf;   // "activity [Bq]", "live time [s]"; "File" at the root
  ParameterKind kind = ParameterKind::File;
  // "Cs-137 661.7 keV: activity [Bq]".
  QString whole() const;
};

// The words of a parameter: its group (the raw group of its key: a section
// name, a peak's label, an ROI's label) and its leaf. A leaf the table does
// not know is shown as it is.
ParameterName parameterName(KeyGroup where, const QString& group, const QString& leaf);

// A nuclide line's label as a laboratory writes it: "Cs-137 [661.66]" is
// "Cs-137 661.7 keV", "Backscatter [Cs-137 [661.66]]" is "Backscatter of
// Cs-137 661.7 keV". Any other label is kept.
QString lineWords(const QString& label);

// The tree's words for one of its sections ("MEASUREMENT" is
// "Measurement"); a name it does not know is kept.
QString sectionWords(const QString& section);
