/*
 * Fills combo boxes with display texts whose item data are the integer codes stored in the
 * document, and maps detector and method codes to default settings. Rows and codes are
 * independent, so callers go through selectCode and codeOf and not through row numbers. The
 * default functions take and return the same codes that the fill functions attach, so a code
 * changed in one place must be changed in the other.
 */
#include "ModelDockLists.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QStandardItemModel>

namespace modeldock {
namespace {

QString dockText(const char* text) { return QCoreApplication::translate("ModelDockWidget", text); }
QString generalText(const char* text) { return QCoreApplication::translate("QObject", text); }
const QString kMu = QString(QChar(0x03BC));

// A header row cannot be chosen by mouse or keyboard.
void addHeader(QComboBox* box, const QString& text) {
  // A header carries code 0, which is also what codeOf gives for a box without a current row; no
  // detector in the list uses it.
  box->addItem(text, 0);
  if (auto* model = qobject_cast<QStandardItemModel*>(box->model()))
    model->item(box->count() - 1)->setFlags(Qt::NoItemFlags);
}

}  // namespace

void fillDetectors(QComboBox* box) {
  box->clear();
  addHeader(box, dockText("low resolution:"));
  for (const auto& d : {std::make_pair("BGO", 6), {"CaF2", 9}, {"CdWO4", 10}, {"GSO", 8}, {"PVT", 11}, {"YAP", 7}})
    box->addItem(QString::fromLatin1(d.first), d.second);
  addHeader(box, dockText("medium resolution:"));
  for (const auto& d : {std::make_pair("CeBr3", 3), {"CsI(Tl)", 5}, {"LaBr3", 2}, {"NaI(Tl)", 1}, {"SrI2(Eu)", 4}})
    box->addItem(QString::fromLatin1(d.first), d.second);
  addHeader(box, dockText("high resolution:"));
  for (const auto& d : {std::make_pair("CdZn", 12), {"CdZnTe", 13}, {"HPGe", 15}, {"Si(Li) or Si", 14}})
    box->addItem(QString::fromLatin1(d.first), d.second);
}

void fillContinuumMethods(QComboBox* singlet, QComboBox* multiplet) {
  // After the first call both boxes share this model, so clearing it here empties the multiplet
  // list too.
  singlet->clear();
  singlet->addItem(generalText("Linear"), 1);
  singlet->addItem(generalText("Step"), 2);
  // One item list, two current rows.
  multiplet->setModel(singlet->model());
}

void fillPeakSearchMethods(QComboBox* box) {
  int row = 0;
  for (const char* t : {"Hypermet", "Digital filter", "Top hat", "Mariscotti", "Phillips-Marlow", "Robertson", "Sterlinski"}) {
    // The code is the row plus one, from 1 for Hypermet to 7 for Sterlinski;
    // defaultPeakSearchMethod answers in these codes.
    box->insertItem(row, dockText(t), row + 1);
    ++row;
  }
}

void fillPeakMarkingMethods(QComboBox* box) {
  int row = 0;
  for (const char* t : {"Using FWHM calibration", "Derive FWHM from 2nd differential", "Using 1st and 2nd differential",
                        "Theoretical from detector material"}) {
    box->insertItem(row, generalText(t), row + 1);
    ++row;
  }
}

void fillFitMethods(QComboBox* box) {
  // The codes do not follow the rows here: row 1 carries 3 and row 2 carries 2.
  box->insertItem(0, generalText("Non-linear least squares"), 0);
  box->insertItem(1, generalText("Parameter Optimization by Accelerated Grid Search"), 3);
  box->insertItem(2, generalText("Bayesian"), 2);
}

void fillToleranceUnits(QComboBox* box) {
  box->clear();
  box->addItem(dockText("keV"), 0);
  box->addItem(QStringLiteral("%"), 1);
  box->addItem(dockText("FWHM"), 2);
}

void fillActivityMethods(QComboBox* box) {
  box->clear();
  box->addItem(dockText("Simple activity"), 0);
  box->addItem(dockText("Weighted activity"), 2);
}

void fillResultGrouping(QComboBox* box) {
  box->clear();
  box->addItem(dockText("Per nuclide"), 1);
  box->addItem(dockText("Per peak"), 0);
}

void fillActivityUnits(QComboBox* box) {
  box->clear();
  box->addItem(generalText("Bq"), 0);
  box->addItem(generalText("kBq"), 1);
  box->addItem(generalText("MBq"), 2);
  box->addItem(generalText("Ci"), 3);
  box->addItem(generalText("mCi"), 4);
  box->addItem(kMu + generalText("Ci"), 5);
}

void fillNormalisations(QComboBox* box) {
  box->clear();
  box->addItem(dockText("None"), 0);
  box->addItem(dockText("Sample mass"), 1);
  box->addItem(dockText("Sample volume"), 2);
}

void fillMassUnits(QComboBox* box) {
  box->clear();
  box->addItem(kMu + generalText("g"), 3);
  box->addItem(generalText("mg"), 2);
  box->addItem(generalText("g"), 0);
  box->addItem(generalText("kg"), 1);
}

// The argument is a code from fillDetectors: HPGe (15) gives 1, LaBr3, CeBr3, CdZn and CdZnTe give
// 2, and the rest, unknown codes included, give 3.
int averagingChannelsForDetector(int d) {
  if (d > 15) return 3;
  if (d == 2 || d == 3 || d == 12 || d == 13) return 2;
  if (d == 15) return 1;
  return 3;
}

// Takes a detector code and returns a peak-search code: LaBr3 (2) gives 5, Phillips-Marlow, while
// BGO (6) and YAP (7) give 2, the digital filter. Unlisted detectors get 4, Mariscotti.
int defaultPeakSearchMethod(int d) {
  switch (d) {
    case 2: return 5;
    case 4: case 5: case 9: case 10: case 12: return 7;
    case 6: case 7: return 2;
    default: return 4;
  }
}

void defaultPeakSearchParameters(int method, int* filterWidth, double* sensitivity) {
  *filterWidth = 4;
  // Cases that set no width keep the 4 from above, so method 5 gives a width of 4 and a
  // sensitivity of 4.2.
  switch (method) {
    case 2: *filterWidth = 25; *sensitivity = 7.0; break;
    case 3: *filterWidth = 12; *sensitivity = 3.0; break;
    case 5: *sensitivity = 4.2; break;
    case 6: *sensitivity = 3.8; break;
    case 7: *sensitivity = 2.5; break;
    default: *sensitivity = 3.5; break;
  }
}

bool selectCode(QComboBox* box, int code) {
  // findData returns the first match, so a code must not occur twice in a list that is selected
  // this way.
  const int row = box->findData(code, Qt::UserRole, Qt::MatchExactly);
  if (row < 0) return false;
  box->setCurrentIndex(row);
  return true;
}

int codeOf(const QComboBox* box) {
  // 0 is also a real code in several lists, such as keV or Bq, so a caller cannot tell it from a
  // missing selection.
  const QVariant v = box->currentData(Qt::UserRole);
  return v.isValid() ? v.toInt() : 0;
}

}  // namespace modeldock
