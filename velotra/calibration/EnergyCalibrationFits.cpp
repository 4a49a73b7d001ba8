// The energy and FWHM fits (run by the document in its own calibrations),
// their displays, manual adjustment set-up, and the evaluator.
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>
#include <cmath>

#include "DoubleSlider.h"
#include "EnergyCalibrationDialog.h"
#include "EnergyCalibrationPlotWidget.h"
#include "FwhmCoefficients.h"
#include "gx.h"
#include "ui_EnergyCalibrationDialog.h"

// Fixed notation with three decimals is kept for zero and for magnitudes from 0.1 up to but not
// including 100; everything else goes exponential. So 0.5 and 99.9 are fixed, while 0.05 and 100
// are exponential. The replace makes the exponent sign a capital E also in locales that write it
// small.
QString EnergyCalibrationDialog::coefficientText(double value, const QLocale& locale) {
  const double a = std::fabs(value);
  const bool fixed = value == 0.0 || (a >= 0.1 && a < 100.0);
  return locale.toString(value, fixed ? 'f' : 'E', 3).replace(QLatin1Char('e'), QLatin1Char('E'));
}

QString EnergyCalibrationDialog::qualityText(double chi2, double r2, double r2Red, const QLocale& locale) {
  // With two decimals a small positive chi-square such as 0.004 would read as 0.00, so values
  // below 0.1 switch to exponential notation, as do those from 10000 up. An exact 0 stays fixed.
  const bool sci = (chi2 > 0 && chi2 < 0.1) || chi2 >= 10000;
  return QStringLiteral(" &chi;<sup>2</sup><sub>red</sub> = %1; ")
             .arg(locale.toString(chi2, sci ? 'E' : 'f', 2).replace(QLatin1Char('e'), QLatin1Char('E'))) +
         QStringLiteral(" R<sup>2</sup> = %1; ").arg(locale.toString(r2, 'f', 4)) +
         QStringLiteral(" R<sup>2</sup><sub>red</sub> = %1; ").arg(locale.toString(r2Red, 'f', 4));
}

namespace {
// A fit's figures, or none: a negative chi-square says so, and figures all
// at 0 are those of no fit at all (the dialog as it opens, coefficients
// typed in or set by hand, a calibration read without its points). Shown
// as 0 they would read as a fit of nothing that fits nothing.
bool fitFigures(double chi2, double r2, double r2Red) {
  return chi2 >= 0 && !(chi2 == 0 && r2 == 0 && r2Red == 0);
}
}  // namespace

// The sliders hold integers, so a coefficient is scaled by the factor g and spans c ± h. Since g
// is 50 / h, the range is about 100 steps wide whatever the size of c. For c = 0.5: h = 0.25, g =
// 200, range 50 to 150, position 100. A negative c keeps minimum below maximum because h comes
// from its absolute value. A zero coefficient has no size to scale by and gets a preset h, giving
// -50 to 50.
EnergyCalibrationDialog::SliderSetup EnergyCalibrationDialog::sliderSetup(double c, bool quad) {
  double h = 0, g = 0;
  if (c != 0.0) {
    h = std::fabs(c) * 0.5;
    g = 50.0 / h;
  } else if (quad) {
    h = 1e-6;
    g = 5e7;
  } else {
    h = 0.01;
    g = 5000;
  }
  auto t = [](double v) { return static_cast<int>(std::trunc(v)); };
  return {g, t(g * (c - h)), t(g * (c + h)), t(g * c), t(0.002 * h * g), t(0.2 * h * g)};
}

// Solves the quadratic for the channel. With offset 0, slope 1, quad 0.001 and e = 2000, d is 1 +
// 8 = 9, s is 3 and the result 4000 / 4 = 1000. A quadratic term within 1e-13 of zero is treated
// as a straight line, which avoids dividing by almost nothing. The result 0 doubles as "no such
// channel", so callers have to test for it.
double EnergyCalibrationDialog::channelForEnergy(double e, double offset, double slope, double quad) {
  if (std::fabs(quad) <= 1e-13) return std::fabs(slope) <= 1e-13 ? 0.0 : (e - offset) / slope;
  const double d = slope * slope - 4.0 * quad * (offset - e);
  if (d <= 0) return 0.0;
  // (√D − b) / 2a loses every digit when 4ac is small against b²; the
  // product of the roots gives the same root without the cancellation.
  const double s = std::sqrt(d);
  // The sign of the slope picks the form in which two numbers of like sign are added: slope + s
  // for a slope of zero or more, s - slope for a negative one. Exchanging the branches would bring
  // the cancellation back.
  return slope >= 0 ? 2.0 * (e - offset) / (slope + s) : (s - slope) / (2.0 * quad);
}

// The document inverts its own curve where its deviation pairs apply, because the three
// coefficients alone would miss that correction. If they do not apply, or the document's call
// fails, the plain quadratic is solved and may return 0 for none.
double EnergyCalibrationDialog::channelFromEnergy(double energy) const {
  double ch = 0;
  if (documentPairsApply() && gxCALEnGetChnFromEn(document, energy, &ch) == 0) return ch;
  return channelForEnergy(energy, energyCoefficients[0].value, energyCoefficients[1].value,
                          energyCoefficients[2].value);
}

void EnergyCalibrationDialog::drawEnergyFit() {
  // Without a slope and a quadratic term the energy does not depend on the channel, so there is no
  // curve to evaluate and the plot gets zeros instead.
  if (energyCoefficients[1].value == 0.0 && energyCoefficients[2].value == 0.0) {
    plot->setEnergyFit(0, 0, 0, 0, 0);
    return;
  }
  plot->setEnergyFit([this](double ch) { return energyAtChannel(ch); });
}

// The coefficient arrays hold the constant at 0, the linear term at 1 and the square-root term at
// 2, which is not the order of the formula on screen. The clamp keeps a negative channel from
// turning the whole sum into NaN. fwhmEnergyAt follows the same layout with keV in place of
// channels.
double EnergyCalibrationDialog::fwhmChannelAt(double ch) const {
  return fwhmCoefficients[0].value + fwhmCoefficients[2].value * std::sqrt(std::max(0.0, ch)) +
         fwhmCoefficients[1].value * ch;
}

double EnergyCalibrationDialog::fwhmEnergyAt(double energy) const {
  return fwhmEnCoefficients[0].value + fwhmEnCoefficients[2].value * std::sqrt(std::max(0.0, energy)) +
         fwhmEnCoefficients[1].value * energy;
}

stDataHolder EnergyCalibrationDialog::fwhmEnergyFromChannels(double ch, double chUnc, double fwhm,
                                                             double fwhmUnc) const {
  stDataHolder out;
  // A failed conversion yields a default holder, whatever the call may have written into the two
  // fields before it gave up.
  if (gxCALEnGetFwhmEnFromFwhmChan(document, ch, chUnc, fwhm, fwhmUnc, &out.value, &out.uncertainty) != 0)
    out = stDataHolder();
  return out;
}

bool EnergyCalibrationDialog::channelRange(double* first, double* last) const {
  int a = 0, b = 0;
  if (gxSPCGetMinMaxChannels(document, &a, &b) != 0) {
    *first = *last = 0;
    return false;
  }
  *first = a;
  *last = b;
  return true;
}

// The limits in keV are the document's first and last channel put through the document's own
// energy calibration, not through the dialog's coefficients. In recalculate they therefore follow
// the trial fit that fitEnergy has just left in the document. Both outputs are 0 if any step
// fails.
bool EnergyCalibrationDialog::energyRange(double* first, double* last) const {
  double a = 0, b = 0;
  if (!channelRange(&a, &b) || gxCALEnGetEnOfChn(document, a, first) != 0 ||
      gxCALEnGetEnOfChn(document, b, last) != 0) {
    *first = *last = 0;
    return false;
  }
  return true;
}

// The order matters. The energy fit comes first because widths and ranges in keV are converted
// with the document's energy calibration. The two FWHM fits share one point list and one fit in
// the document, each clearing it first, so the channel form runs last and is the one left there.
// fwhmCalibrationChanged later compares that set with the applied channel coefficients; swapping
// the calls would compare keV figures with channel figures.
void EnergyCalibrationDialog::recalculate() {
  if (filling || internalUpdate || points.empty()) return;
  plot->clearAll();
  fitEnergy();
  updateFwhmKeV();
  fitFwhmEnergy();
  fitFwhmChannel();
  plot->setScalesFromDocument(document);
  energyConfirmed = false;
  updateControls();
}

// The fit runs inside the document: its points are cleared, the ticked ones added, the weighting
// set and the result read back. Without energy points it returns before anything is deleted, so a
// calibration that has no stored points survives.
void EnergyCalibrationDialog::fitEnergy() {
  if (countEnergyPoints() == 0) return;
  if (gxCALEnCalDelAll(document) != 0) return;
  if (isEnergyTab()) plot->setEnergyPoints(points);
  for (const stCalibrationPoint& p : points)
    if (p.energyUse)
      gxCALEnAddPoint(document, p.channel.value, p.channel.uncertainty, p.energy.value, p.energy.uncertainty,
                      p.energyWeight);
  gxCALEnSetWeightWithUnc(document, ui->checkBoxEnCalIncWeight->isChecked());
  const int done = gxCALEnCalDo(document);
  double c[6] = {0, 0, 0, 0, 0, 0};
  const int read = gxCALEnGetCoeff(document, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
  // The array holds value and uncertainty in turn for offset, slope and quadratic term. A term
  // below 1e-12 is rounding residue and is set to exactly 0 together with its uncertainty, so it
  // shows as 0.000 and not as something like 3E-15.
  if (std::fabs(c[0]) < 1e-12) c[0] = c[1] = 0;
  if (std::fabs(c[4]) < 1e-12) c[4] = c[5] = 0;
  // A slope of 1e-6 or less counts as a failed fit even when the document reports success. The
  // return comes before showEnergyCoefficients, so the dialog's members and edit fields keep the
  // previous coefficients and only the valid flag drops.
  if (done != 0 || read != 0 || std::fabs(c[2]) <= 1e-6) {
    energyFitValid = false;
    return;
  }
  energyFitValid = true;
  double chi2 = 0, r2 = 0, r2Red = 0;
  if (gxCALEnGetChi2(document, &chi2) != 0) chi2 = 0;
  if (gxCALEnGetR2(document, &r2, &r2Red) != 0) r2 = r2Red = 0;
  showEnergyCoefficients({c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]}, chi2, r2, r2Red);
  double first = 0, last = 0;
  if (isEnergyTab() && channelRange(&first, &last)) {
    plot->setEnergyFit(first, last, c[0], c[2], c[4]);
    plot->setEnergyGraphHidden(false);
    // A refit changes the curve but not the number in the channel box, and a spin box emits
    // valueChanged only when its number changes. The evaluation is therefore called directly. A
    // box still at 0 has no channel chosen yet and is given the first one.
    if (ui->doubleSpinBoxEvalChan->value() != 0)
      evaluateChannel(ui->doubleSpinBoxEvalChan->value());
    else
      ui->doubleSpinBoxEvalChan->setValue(first);
  }
  updateEnergyDifferences();
  // The trial fit lives in the document's calibration; Discard puts the
  // flag and note read at binding back.
  gxCALEnSetDone(document, true, QString());
}

void EnergyCalibrationDialog::fitFwhmEnergy() { fitFwhm(true); }
void EnergyCalibrationDialog::fitFwhmChannel() { fitFwhm(false); }

// Fits one form of the width model with the document's single FWHM fitter: keV over keV when
// energyForm is set, otherwise channels over channels. The ticked points are counted first, since
// with three or fewer the linear term is dropped and only constant and square root are fitted.
void EnergyCalibrationDialog::fitFwhm(bool energyForm) {
  int used = 0;
  for (const stCalibrationPoint& p : points) used += p.fwhmUse ? 1 : 0;
  if (used <= 3) fwhmLinearTerm = false;
  if (used == 0) return;
  if (gxCALFwhmCalDelAll(document) != 0) return;
  const int pointsCurve =
      energyForm ? EnergyCalibrationPlotWidget::FwhmEnergyPoints : EnergyCalibrationPlotWidget::FwhmChannelPoints;
  if (isFwhmTab()) plot->setFwhmPoints(points, pointsCurve);
  bool failed = false;
  for (const stCalibrationPoint& p : points) {
    // Ticked points without a positive width or weight are left out of the fit. Writing the tests
    // as "not greater than zero" also rejects NaN, which a "less or equal" test would let through.
    if (!p.fwhmUse || !(p.fwhmChannels.value > 0) || !(p.fwhmWeight > 0)) continue;
    const int rc = energyForm ? gxCALFwhmAddPoint(document, p.energy.value, p.energy.uncertainty, p.fwhmEnergy.value,
                                                  p.fwhmEnergy.uncertainty, p.fwhmWeight)
                              : gxCALFwhmAddPoint(document, p.channel.value, p.channel.uncertainty,
                                                  p.fwhmChannels.value, p.fwhmChannels.uncertainty, p.fwhmWeight);
    failed = failed || rc != 0;
  }
  // The call stands to the left of the "or" in each of these lines so that it runs even after an
  // earlier failure. With failed written first, the short circuit would skip the remaining
  // settings and the fit itself.
  failed = gxCALFwhmSetFitSqrt(document, true) != 0 || failed;
  failed = gxCALFwhmSetFitLinear(document, fwhmLinearTerm) != 0 || failed;
  failed = gxCALFwhmSetWeightWithUnc(document, ui->checkBoxFwhmCalIncWeight->isChecked()) != 0 || failed;
  failed = gxCALFwhmCalDo(document) != 0 || failed;
  stDataHolder c[3];
  const int read = readFwhmChannelSet(document, c);
  if (read != 0 || (energyForm && failed)) {
    fwhmFitValid = false;
    return;
  }
  fwhmFitValid = true;
  double chi2 = 0, r2 = 0, r2Red = 0;
  if (gxCALFwhmGetChi2(document, &chi2) != 0) chi2 = 0;
  if (gxCALFwhmGetR2(document, &r2, &r2Red) != 0) r2 = r2Red = 0;
  if (energyForm) {
    // The show functions take the square-root term before the linear one, while the arrays store
    // linear at 1 and square root at 2, hence c[2] before c[1]. Passing them in index order would
    // exchange f1 and f2.
    showFwhmEnergyCoefficients(c[0], c[2], c[1], chi2, r2, r2Red);
    // The keV result is copied into the document's separate energy set, because the channel fit
    // that follows in recalculate clears the shared fitter.
    gxCALFwhmEnSetCoeff(document, c[0].value, c[0].uncertainty, c[1].value, c[1].uncertainty, c[2].value,
                        c[2].uncertainty);
  } else {
    showFwhmChannelCoefficients(c[0], c[2], c[1], chi2, r2, r2Red);
  }
  double lo = 0, hi = 0;
  if (isFwhmTab() && (energyForm ? energyRange(&lo, &hi) : channelRange(&lo, &hi))) {
    plot->setFwhmFit(document, lo, hi,
                     energyForm ? EnergyCalibrationPlotWidget::FwhmEnergyFit : EnergyCalibrationPlotWidget::FwhmChannelFit);
    plot->setFwhmGraphsHidden(false);
    evaluateFwhm(ui->doubleSpinBoxEvalChan->value(), ui->doubleSpinBoxEvalEn->value());
  }
}

// Draws the coefficients the dialog already holds and runs no fit. The curve goes through
// energyAtChannel, so deviation pairs show in it where they apply.
void EnergyCalibrationDialog::redrawEnergyFit() {
  double first = 0, last = 0;
  // A document calibrated without stored points still has its calibration:
  // the curve and the evaluator show it from the start.
  const bool hasPoints = countEnergyPoints() > 0;
  if (!isEnergyTab() || !(hasPoints || energyFitValid) || !channelRange(&first, &last)) return;
  plot->setEnergyPoints(points);
  drawEnergyFit();
  updateEnergyDifferences();
  if (ui->doubleSpinBoxEvalChan->value() != 0)
    evaluateChannel(ui->doubleSpinBoxEvalChan->value());
  else
    ui->doubleSpinBoxEvalChan->setValue(first);
}

// Without FWHM points nothing refits: the curves are the document's own.
void EnergyCalibrationDialog::redrawFwhmFit() {
  if (!isFwhmTab() || !fwhmFitValid) return;
  double lo = 0, hi = 0;
  // Each curve has its own axis and its own range check. If the document cannot convert its
  // channel limits to keV, the channel curve is still drawn.
  if (channelRange(&lo, &hi)) plot->setFwhmFit(document, lo, hi, EnergyCalibrationPlotWidget::FwhmChannelFit);
  if (energyRange(&lo, &hi)) plot->setFwhmFit(document, lo, hi, EnergyCalibrationPlotWidget::FwhmEnergyFit);
  evaluateFwhm(ui->doubleSpinBoxEvalChan->value(), ui->doubleSpinBoxEvalEn->value());
}

void EnergyCalibrationDialog::setEnergyCoefficientEdits(double offset, double slope, double quad) {
  ui->lineEditEnCalOffSet->setText(coefficientText(offset, locale));
  ui->lineEditEnCalSlope->setText(coefficientText(slope, locale));
  ui->lineEditEnCalQuad->setText(coefficientText(quad, locale));
}

// The members keep the full values and the fields only show them rounded: 0.123456 is stored as it
// is and reads 0.123. Calculations should use the members, since reading the fields back would
// lose digits.
void EnergyCalibrationDialog::showEnergyCoefficients(stDataHolder offset, stDataHolder slope, stDataHolder quad,
                                                     double chi2, double r2, double r2Red) {
  energyCoefficients[0] = offset;
  energyCoefficients[1] = slope;
  energyCoefficients[2] = quad;
  setEnergyCoefficientEdits(offset.value, slope.value, quad.value);
  const bool figures = fitFigures(chi2, r2, r2Red);
  ui->labelEnCalChi2->setVisible(figures);
  ui->labelEnCalChi2->setText(figures ? qualityText(chi2, r2, r2Red, locale) : QString());
}

void EnergyCalibrationDialog::showFwhmEnergyCoefficients(stDataHolder f0, stDataHolder sqrtTerm, stDataHolder linear,
                                                         double chi2, double r2, double r2Red) {
  fwhmEnCoefficients[0] = f0;
  fwhmEnCoefficients[1] = linear;
  fwhmEnCoefficients[2] = sqrtTerm;
  ui->lineEditFwhmCalOffSet->setText(coefficientText(f0.value, locale));
  ui->lineEditFwhmCalSqrt->setText(coefficientText(sqrtTerm.value, locale));
  ui->lineEditFwhmCalSlope->setText(coefficientText(linear.value, locale));
  const bool figures = fitFigures(chi2, r2, r2Red);
  ui->labelFwhmEnCalChi2->setVisible(figures);
  ui->labelFwhmEnCalChi2->setText(figures ? qualityText(chi2, r2, r2Red, locale) : QString());
}

// Only the quality label displays the channel form. The coefficient fields belong to the keV form,
// which showFwhmEnergyCoefficients fills.
void EnergyCalibrationDialog::showFwhmChannelCoefficients(stDataHolder f0, stDataHolder sqrtTerm,
                                                          stDataHolder linear, double chi2, double r2,
                                                          double r2Red) {
  fwhmCoefficients[0] = f0;
  fwhmCoefficients[1] = linear;
  fwhmCoefficients[2] = sqrtTerm;
  ui->labelFwhmCalChi2->setText(fitFigures(chi2, r2, r2Red) ? qualityText(chi2, r2, r2Red, locale) : QString());
}

// Takes the source's energy calibration over as the current one. If the coefficients cannot be
// read, the error code is returned before anything in the dialog has changed; missing quality
// figures merely count as 0.
int EnergyCalibrationDialog::readEnergyCalibration(void* source) {
  double c[6] = {0, 0, 0, 0, 0, 0};
  if (int rc = gxCALEnGetCoeff(source, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5])) return rc;
  double chi2 = 0, r2 = 0, r2Red = 0;
  if (gxCALEnGetChi2(source, &chi2) != 0) chi2 = 0;
  if (gxCALEnGetR2(source, &r2, &r2Red) != 0) r2 = r2Red = 0;
  showEnergyCoefficients({c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]}, chi2, r2, r2Red);
  bool weight = false;
  if (gxCALEnGetWeightWithUnc(source, &weight) == 0) {
    // Setting the box from stored data must not look like a click by the user, so its signals are
    // held back while the state is copied.
    const QSignalBlocker block(ui->checkBoxEnCalIncWeight);
    ui->checkBoxEnCalIncWeight->setChecked(weight);
  }
  energyFitValid = true;
  // The applied set is what later comparisons measure changes against. A calibration loaded from a
  // file leaves it alone, so the loaded values count as a change until they are applied.
  if (!loadingFromFile) {
    for (int i = 0; i < 3; ++i) appliedEnergyCoefficients[i] = {c[2 * i], c[2 * i + 1]};
    bool done = false;
    QString note;
    if (gxCALEnIsDone(source, &done, &note) == 0) calibrationNote = note;
  }
  return 0;
}

int EnergyCalibrationDialog::readFwhmCalibration(void* source) {
  stDataHolder c[3];
  if (int rc = readFwhmChannelSet(source, c)) return rc;
  double chi2 = 0, r2 = 0, r2Red = 0;
  if (gxCALFwhmGetChi2(source, &chi2) != 0) chi2 = 0;
  if (gxCALFwhmGetR2(source, &r2, &r2Red) != 0) r2 = r2Red = 0;
  fwhmFitValid = true;
  fwhmSqrtOnly = true;
  fwhmLinearTerm = c[1].value != 0;
  {
    // The radios say which model the calibration holds, also after a
    // document whose model was the other one.
    const QSignalBlocker block(ui->rbFwhmCalModelSqrt);
    (fwhmLinearTerm ? ui->rbFwhmCalModelSqrtLinear : ui->rbFwhmCalModelSqrt)->setChecked(true);
  }
  showFwhmModel();
  bool weight = false;
  if (gxCALFwhmGetWeightWithUnc(source, &weight) == 0) {
    const QSignalBlocker block(ui->checkBoxFwhmCalIncWeight);
    ui->checkBoxFwhmCalIncWeight->setChecked(weight);
  }
  showFwhmChannelCoefficients(c[0], c[2], c[1], chi2, r2, r2Red);
  // The applied FWHM sets are always the bound document's own: a loaded
  // file's sets are only current until applied.
  if (!loadingFromFile)
    for (int i = 0; i < 3; ++i) appliedFwhmCoefficients[i] = c[i];
  double k[6] = {0, 0, 0, 0, 0, 0};
  // By now the channel set, the model radios and the weighting have been taken over. A nonzero
  // result from here therefore does not mean that nothing changed, unlike one from the first read
  // above.
  if (int rc = gxCALFwhmEnGetCoeff(source, &k[0], &k[1], &k[2], &k[3], &k[4], &k[5])) return rc;
  if (!loadingFromFile)
    for (int i = 0; i < 3; ++i) appliedFwhmEnCoefficients[i] = {k[2 * i], k[2 * i + 1]};
  showFwhmEnergyCoefficients({k[0], k[1]}, {k[4], k[5]}, {k[2], k[3]}, chi2, r2, r2Red);
  return 0;
}

// Two differences count as a change: the document against the applied set, which catches trial
// fits, and the dialog's current set against the applied one. The comparison is exact and covers
// values only, so a changed uncertainty goes unnoticed. If the document cannot be read, a nonzero
// applied set counts as changed.
bool EnergyCalibrationDialog::energyCalibrationChanged() const {
  double c[3] = {0, 0, 0};
  if (gxCALEnGetCoeff(document, &c[0], nullptr, &c[1], nullptr, &c[2], nullptr) != 0)
    return appliedEnergyCoefficients[0].value != 0 || appliedEnergyCoefficients[1].value != 0 ||
           appliedEnergyCoefficients[2].value != 0;
  for (int i = 0; i < 3; ++i)
    if (c[i] != appliedEnergyCoefficients[i].value) return true;
  // A loaded file's set is current but not yet in the document.
  for (int i = 0; i < 3; ++i)
    if (energyCoefficients[i].value != appliedEnergyCoefficients[i].value) return true;
  return false;
}

// Only the channel form is compared, as it is the set the document's fitter holds after
// recalculate.
bool EnergyCalibrationDialog::fwhmCalibrationChanged() const {
  stDataHolder set[3];
  if (readFwhmChannelSet(document, set) != 0)
    return appliedFwhmCoefficients[0].value != 0 || appliedFwhmCoefficients[1].value != 0 ||
           appliedFwhmCoefficients[2].value != 0;
  for (int i = 0; i < 3; ++i)
    if (set[i].value != appliedFwhmCoefficients[i].value) return true;
  for (int i = 0; i < 3; ++i)
    if (fwhmCoefficients[i].value != appliedFwhmCoefficients[i].value) return true;
  return false;
}

// The flags have to be set before recalculate, whose fits read fwhmLinearTerm. With no points
// recalculate returns at once, and only the flags and the displayed formula change.
void EnergyCalibrationDialog::setFwhmModel(bool sqrtOnly) {
  fwhmSqrtOnly = sqrtOnly;
  fwhmLinearTerm = !sqrtOnly;
  showFwhmModel();
  recalculate();
}

void EnergyCalibrationDialog::showFwhmModel() {
  const QString base = QStringLiteral(
      "FWHM [keV] = f0 + f1 &#8729; &radic;<span style='text-decoration:overline'>&nbsp;En&nbsp;</span>");
  ui->labelFwhmEnCalEq->setText(fwhmLinearTerm ? base + QStringLiteral(" + f2 &#8729; En") : base);
  // The state depends on the open tab as well as on the model, so this has to run again after
  // either of them changes.
  const bool shown = isFwhmTab() && fwhmLinearTerm;
  ui->lineEditFwhmCalSlope->setEnabled(shown);
  ui->labelFwhmCalSlope->setEnabled(shown);
}

void EnergyCalibrationDialog::setManualAdjust(bool checked) {
  if (checked) {
    manualAdjust = true;
    manualUnchanged = true;
    updateControls();
    updateTableControls();
    DoubleSliderLabel* sliders[] = {offsetSlider, slopeSlider, quadSlider};
    for (int i = 0; i < 3; ++i) {
      DoubleSliderLabel* s = sliders[i];
      const bool old = s->blockSignals(true);
      const SliderSetup setup = sliderSetup(energyCoefficients[i].value, i == 2);
      s->factor = setup.factor;
      // The range goes in before the position because a slider clamps its value to the range it
      // has at that moment. A fresh slider runs from 0 to 99, so a position of 100 set first would
      // be cut to 99. The signals are blocked so that this set-up is not taken for an adjustment
      // by the user.
      s->slider->setRange(setup.minimum, setup.maximum);
      s->slider->setValue(setup.position);
      s->slider->setSingleStep(setup.singleStep);
      s->slider->setPageStep(setup.pageStep);
      s->blockSignals(old);
    }
  } else if (manualAdjust && !manualUnchanged) {
    // Leaving the mode with coefficients already moved goes through the revert. The branch below
    // handles the case where nothing was moved and only the controls need resetting.
    revertManualAdjustment();
  } else {
    manualAdjust = false;
    updateControls();
    updateTableControls();
  }
}

void EnergyCalibrationDialog::evaluateChannel(double ch) {
  if (ch <= 0) return;
  const double e = energyAtChannel(ch);
  // The energy box is filled from the channel here. Were its signal let through, it could start
  // the reverse evaluation, and the rounded energy would then shift the channel the user entered.
  const QSignalBlocker block(ui->doubleSpinBoxEvalEn);
  ui->doubleSpinBoxEvalChan->setStyleSheet(QStringLiteral("color: black"));
  ui->doubleSpinBoxEvalChan->setToolTip(QString());
  if (e > 0) {
    ui->doubleSpinBoxEvalEn->setValue(e);
    ui->doubleSpinBoxEvalEn->adjustSize();
    ui->doubleSpinBoxEvalEn->setStyleSheet(QStringLiteral("color: black"));
    ui->doubleSpinBoxEvalEn->setToolTip(QString());
  } else {
    ui->doubleSpinBoxEvalEn->setValue(0);
    ui->doubleSpinBoxEvalEn->setStyleSheet(QStringLiteral("color: red"));
    ui->doubleSpinBoxEvalEn->setToolTip(tr("Value is out of range for current calibration..."));
  }
  // This comes after the tooltips are set, since evaluateFwhm copies them to explain a failure. It
  // also gets the unrounded energy, not the number the box shows.
  evaluateFwhm(ch, e);
}

void EnergyCalibrationDialog::evaluateEnergy(double energy) {
  if (energy <= 0) return;
  const double ch = channelFromEnergy(energy);
  const QSignalBlocker block(ui->doubleSpinBoxEvalChan);
  ui->doubleSpinBoxEvalEn->setStyleSheet(QStringLiteral("color: black"));
  ui->doubleSpinBoxEvalEn->setToolTip(QString());
  if (ch > 0) {
    ui->doubleSpinBoxEvalChan->setValue(ch);
    ui->doubleSpinBoxEvalChan->adjustSize();
    ui->doubleSpinBoxEvalChan->setStyleSheet(QStringLiteral("color: black"));
    ui->doubleSpinBoxEvalChan->setToolTip(QString());
  } else {
    // The box shows 1 in red, but evaluateFwhm below still receives the computed channel of 0 or
    // less and so reports that it could not evaluate.
    ui->doubleSpinBoxEvalChan->setValue(1);
    ui->doubleSpinBoxEvalChan->setStyleSheet(QStringLiteral("color: red"));
    ui->doubleSpinBoxEvalChan->setToolTip(tr("Value is out of range for current calibration..."));
  }
  evaluateFwhm(ch, energy);
}

void EnergyCalibrationDialog::evaluateFwhm(double ch, double energy) {
  const double f = fwhmChannelAt(ch);
  // The width in keV is converted from the channel width through the document's energy calibration
  // and is not taken from the keV fit, so both numbers describe the same width. The ratio is a
  // percentage of the energy: 2 keV at 1000 keV gives 0.2.
  const double k = fwhmEnergyFromChannels(ch, 0, f, 0).value;
  const double ratio = energy > 0 ? k / energy * 100.0 : 0.0;
  QLineEdit* out = ui->lineEditEvalFwhm;
  if (ch <= 0 || energy <= 0 || f <= 0 || k <= 0 || ratio <= 0) {
    out->setStyleSheet(QStringLiteral("color: red"));
    out->setText(tr("Could not evaluate..."));
    const QString tip = ui->doubleSpinBoxEvalChan->toolTip();
    out->setToolTip(!tip.isEmpty() ? tip : ui->doubleSpinBoxEvalEn->toolTip());
    return;
  }
  out->setStyleSheet(QStringLiteral("color: black"));
  const QString text = QStringLiteral("%L1 ").arg(f, 0, 'F', 3) + tr("[chn]") +
                       QStringLiteral("; %L1 ").arg(k, 0, 'F', 3) + tr("[keV]") +
                       QStringLiteral("; %L1[%]").arg(ratio, 0, 'F', 3);
  out->setText(text);
  out->setToolTip(text);
  // showCurrentPoint sets this flag while it moves the channel box. The texts above are still
  // refreshed, but the row's own markers are not replaced by ones on the curve.
  if (suppressEvalMarkers) return;
  if (isEnergyTab()) {
    plot->showLineMarker(true, ch,
                         QStringLiteral("[%L1 ").arg(ch, 0, 'F', 2) + tr("chn") +
                             QStringLiteral(", %L1 ").arg(energy, 0, 'F', 2) + tr("keV") + QStringLiteral("]"),
                         EnergyCalibrationPlotWidget::EnergyFit, 0);
  } else if (isFwhmTab()) {
    plot->showLineMarker(true, ch,
                         QStringLiteral("[%L1 ").arg(ch, 0, 'F', 2) + tr("chn") +
                             QStringLiteral(", FWHM = %L1 ").arg(f, 0, 'F', 2) + tr("chn") + QStringLiteral("]"),
                         EnergyCalibrationPlotWidget::FwhmChannelFit, 2);
    plot->showLineMarker(true, energy,
                         QStringLiteral("[%L1 ").arg(energy, 0, 'F', 2) + tr("keV") +
                             QStringLiteral(", FWHM = %L1 ").arg(k, 0, 'F', 2) + tr("keV") + QStringLiteral("]"),
                         EnergyCalibrationPlotWidget::FwhmEnergyFit, 3);
  }
}

// Answers a position on one of the plot's curves: key 0 is the energy curve, 2 the width in
// channels and 3 the width in keV. The evaluator box is set first, so a marker its evaluation may
// draw is replaced by the one shown here.
void EnergyCalibrationDialog::showPlotPosition(int graphKey, double x) {
  if (!energyFitValid && !fwhmFitValid) return;
  const double offset = energyCoefficients[0].value, slope = energyCoefficients[1].value,
               quad = energyCoefficients[2].value;
  auto channelText = [](double n, double e, bool fwhm, double f) {
    return QStringLiteral("[%L1 ").arg(n, 0, 'F', 0) + tr("chn") +
           (fwhm ? QStringLiteral(", FWHM = %L1 ").arg(f, 0, 'F', 2) + tr("chn")
                 : QStringLiteral(", %L1 ").arg(e, 0, 'F', 2) + tr("keV")) +
           QStringLiteral("]");
  };
  auto energyText = [](double e, double k) {
    return QStringLiteral("[%L1 ").arg(e, 0, 'F', 2) + tr("keV") + QStringLiteral(", FWHM = %L1 ").arg(k, 0, 'F', 2) +
           tr("keV") + QStringLiteral("]");
  };
  if (graphKey == 0 && isEnergyTab()) {
    ui->doubleSpinBoxEvalChan->setValue(x);
    const double n = std::round(x);
    // The marker snaps to a whole channel while the box keeps x. For x = 100.4 with offset 0,
    // slope 0.5 and quad 0.001, n is 100 and e is 100 · (0.1 + 0.5) = 60 keV.
    const double e = n * (n * quad + slope) + offset;
    if (e > 0) plot->showLineMarker(true, n, channelText(n, e, false, 0), EnergyCalibrationPlotWidget::EnergyFit, 0);
  } else if (graphKey == 2 && isFwhmTab()) {
    ui->doubleSpinBoxEvalChan->setValue(x);
    const double e = x * (x * quad + slope) + offset;
    const double n = std::round(x);
    const double f = fwhmChannelAt(n), k = fwhmEnergyAt(e);
    if (f > 0) {
      plot->showLineMarker(true, n, channelText(n, e, true, f), EnergyCalibrationPlotWidget::FwhmChannelFit, 2);
      plot->showLineMarker(true, e, energyText(e, k), EnergyCalibrationPlotWidget::FwhmEnergyFit, 3);
    }
  } else if (graphKey == 3 && isFwhmTab() && x > 0) {
    ui->doubleSpinBoxEvalEn->setValue(x);
    const double k = fwhmEnergyAt(x);
    const double ch = channelFromEnergy(x);
    const double f = fwhmChannelAt(ch);
    if (k > 0) {
      plot->showLineMarker(true, x, energyText(x, k), EnergyCalibrationPlotWidget::FwhmEnergyFit, 3);
      plot->showLineMarker(true, ch, channelText(ch, 0, true, f), EnergyCalibrationPlotWidget::FwhmChannelFit, 2);
    }
  }
}

void EnergyCalibrationDialog::showCurrentPoint(int row) {
  if (filling || internalUpdate) return;
  updateTableControls();
  // All three markers are removed before the row is examined, so the early returns below leave no
  // marker from the row selected before.
  for (int g : {0, 2, 3}) plot->showLineMarker(false, 0, QString(), 0, g);
  QTableWidget* t = ui->tableWidget;
  if (row < 0 || isEnergyEmpty(row)) return;
  QTableWidgetItem* chItem = t->item(row, ColChannel);
  if (!chItem || chItem->text().trimmed().isEmpty()) return;
  bool ok = false;
  const double ch = parseNumber(chItem->text(), &ok);
  if (!ok) return;
  const double e = parseNumber(t->item(row, ColEnergy)->text());
  bool fwhmValid = false;
  const double f = t->item(row, ColFwhm) ? parseNumber(t->item(row, ColFwhm)->text(), &fwhmValid) : 0.0;
  // The table can have more rows than there are points, for instance an empty row at the end, so
  // the index is checked and the width falls back to 0.
  const double k = row < static_cast<int>(points.size()) ? points[static_cast<size_t>(row)].fwhmEnergy.value : 0.0;
  if (e > 0) {
    QTableWidgetItem* use = t->item(row, ColUse);
    QTableWidgetItem* useF = t->item(row, ColUseFwhm);
    // A marker on a measured point appears only if the row is ticked for the calibration of the
    // open tab and that calibration is valid.
    if (isEnergyTab() && energyFitValid && use && use->checkState() == Qt::Checked) {
      plot->showLineMarker(true, ch,
                           QStringLiteral("[%L1 ").arg(ch, 0, 'F', 2) + tr("chn") +
                               QStringLiteral(", %L1 ").arg(e, 0, 'F', 2) + tr("keV") + QStringLiteral("]"),
                           EnergyCalibrationPlotWidget::EnergyPoints, 0);
    } else if (isFwhmTab() && fwhmFitValid && fwhmValid && useF && useF->checkState() == Qt::Checked) {
      plot->showLineMarker(true, ch,
                           QStringLiteral("[%L1 ").arg(ch, 0, 'F', 2) + tr("chn") +
                               QStringLiteral(", FWHM = %L1 ").arg(f, 0, 'F', 2) + tr("chn") + QStringLiteral("]"),
                           EnergyCalibrationPlotWidget::FwhmChannelPoints, 2);
      plot->showLineMarker(true, e,
                           QStringLiteral("[%L1 ").arg(e, 0, 'F', 2) + tr("keV") +
                               QStringLiteral(", FWHM = %L1 ").arg(k, 0, 'F', 2) + tr("keV") + QStringLiteral("]"),
                           EnergyCalibrationPlotWidget::FwhmEnergyPoints, 3);
    }
  }
  // The marker just drawn sits on the measured point. The evaluation started by the channel box
  // would move it onto the fitted curve at the same channel, so markers are suppressed for exactly
  // this call; the signal is delivered before setValue returns.
  suppressEvalMarkers = true;
  ui->doubleSpinBoxEvalChan->setValue(ch);
  suppressEvalMarkers = false;
}
