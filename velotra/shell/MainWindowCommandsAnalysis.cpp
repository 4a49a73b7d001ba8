// The analysis commands on the active view and the calibration
// coefficients typed by hand or handed over by the calibration dialog.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <array>

#include "Oscilloscope.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "SpectrumPlotWidget.h"
#include "RoiFitting.h"
#include "TovrinSplitWidget.h"
#include "gx.h"

namespace {

// Busy cursor for the length of a command.
struct BusyCursor {
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the pair to
  // an object's lifetime keeps it balanced on every way out of the block, and nested use puts back
  // the outer cursor.
  BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Runs search and marking as one command with one outcome. A null view ends it before any status
// or log text is written here; after that point the log book gets an entry whether the command
// succeeds or fails.
void MainWindow::findPeaks() {
  TovrinSplitWidget* view = commandView(UserAction::Analysis);
  if (!view) return;
  QString message;
  bool ok = false;
  {
    // Both guards live only in this inner block. They are released in reverse order, the notice
    // scope first and the cursor second, before the log entry is written, which is why the message
    // is declared outside.
    BusyCursor busy;
    const TovrinSplitWidget::NoticeScope oneChange(view);
    setStatus(tr("Peaks find started..."));
    // The dock's model goes into the document before the search starts. The dock may not exist,
    // hence the null test.
    if (modelDock) modelDock->commitToDocument(view->gxHandle);
    // Marking runs only after a successful search, and a failure of either step gives the same
    // failure text.
    ok = view->peakSearch() && view->peakMarking();
    message = ok ? tr("Peaks find finished successfully") : tr("Peaks find failed!");
    setStatus(message, !ok);
    if (ok) view->showReport(14);
  }
  insertLogBookEntry(actionCode(UserAction::Peaks), message, QString());
}

// Refreshes the same report as the peak search, number 14, but only when something was really
// cleared successfully; on failure the report is left as it was.
void MainWindow::clearMarkedRois() {
  TovrinSplitWidget* view = commandView(UserAction::Analysis);
  if (!view) return;
  const bool ok = view->clearMarkedRois();
  if (ok) view->showReport(14);
  reportCommand(actionCode(UserAction::Rois), ok ? tr("Marked ROIs deleted successfully") : tr("Marked ROIs delete failed!"),
                ok);
}

void MainWindow::clearFit() {
  TovrinSplitWidget* view = commandView(UserAction::Analysis);
  if (!view) return;
  const bool ok = view->clearFit();
  reportCommand(actionCode(UserAction::Fitting),
                ok ? tr("Peak fitting cleared successfully") : tr("Peak fitting cleared failed!"), ok);
}

// The status line is set twice, before and after the run, with its second argument true only on
// failure. The final text is reused for the log book so that both say the same.
void MainWindow::identifyNuclides() {
  TovrinSplitWidget* view = commandView(UserAction::Analysis);
  if (!view) return;
  setStatus(tr("Nuclide identification started..."));
  const bool ok = view->identifyNuclides();
  const QString message =
      ok ? tr("Nuclide identification finished successfully") : tr("Nuclide identification failed!");
  setStatus(message, !ok);
  if (ok) view->showReport(23);
  insertLogBookEntry(actionCode(UserAction::NuclideIdentification), message, QString());
}

void MainWindow::clearNuclideIdentification() {
  TovrinSplitWidget* view = commandView(UserAction::Analysis);
  if (!view) return;
  // No result is taken from this call, so the command has a single outcome text and no failure
  // branch.
  view->clearNID();
  const QString message = tr("Nuclide identification cleared successfully");
  setStatus(message);
  insertLogBookEntry(actionCode(UserAction::NuclideIdentification), message, QString());
}

// Asks for the view under the Quantify action, not the general Analysis action used by the peak
// and nuclide commands.
void MainWindow::quantifyActivities() {
  TovrinSplitWidget* view = commandView(UserAction::Quantify);
  if (!view) return;
  QString message;
  {
    setStatus(tr("Quantification started..."));
    BusyCursor busy;
    const bool ok = view->quantify();
    message = ok ? tr("Quantification finished successfully") : tr("Quantification failed!");
    setStatus(message, !ok);
    // The menus are refreshed only after a successful run, while the busy cursor is still on.
    if (ok) updateMenus();
    view->showReport(28);
  }
  insertLogBookEntry(actionCode(UserAction::Quantify), message, QString());
}

// Returns false both when there is no view to work on and when the analysis itself fails, so a
// caller cannot tell the two apart from the result alone.
bool MainWindow::fullAnalysis() {
  TovrinSplitWidget* view = commandView(UserAction::FullAnalysis);
  if (!view) return false;
  // isHidden() is true only for a dock that was explicitly hidden, which is not the same as
  // !isVisible(). A hidden or missing dock leaves the document's model untouched.
  if (modelDock && !modelDock->isHidden()) modelDock->commitToDocument(view->gxHandle);
  setStatus(tr("Full analysis started..."));
  const bool ok = view->fullAnalysis(true, false);
  // The failing steps go with the text, so the log book says what failed.
  QString message = ok ? tr("Full analysis finished successfully") : tr("Full analysis failed!");
  if (!ok && !view->lastMessage().isEmpty()) message += QLatin1Char(' ') + view->lastMessage();
  // The fit summary is taken after the run and does not depend on its success: a failed analysis
  // that still has fitted peaks reads as the failure text, then the last message, then the summary
  // in brackets.
  const FitSummary fit = summariseFit(view->gxHandle);
  if (fit.peaks > 0) message += QStringLiteral(" (") + fitSummaryText(fit) + QLatin1Char(')');
  reportCommand(actionCode(UserAction::FullAnalysis), message, ok);
  return ok;
}

// ---- calibration coefficients ----

namespace {

// Describes one coefficient dialog and what follows a successful edit: the title also heads the
// warning box, the report number goes to showReport and the comment becomes the log book text.
struct CoefficientDialog {
  QString title, equation, warning, comment;
  // Must hold at least three entries, since rows 0 to 2 are read without a size check.
  QStringList rowLabels;
  int report;
  // Positions of the three shown pairs in the document's order of six numbers.
  std::array<int, 3> order;
};

}  // namespace

// Edits three value and uncertainty pairs; false when nothing was edited or
// the dialog was cancelled. Only the numbers whose text was changed are
// taken over, at full precision: an untouched field keeps the stored
// number, not its 6-digit display.
static bool editCoefficients(MainWindow* window, const CoefficientDialog& spec, double values[6]) {
  // The dialog is on the stack and owns its child widgets, so the fields can still be read after
  // exec returns and are freed when the function ends.
  QDialog dialog(window, Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
  dialog.setObjectName(QStringLiteral("coefficientDialog"));
  dialog.setWindowTitle(spec.title);
  dialog.resize(300, 150);
  dialog.setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Pins the height at the 150 just set by resize, while the width stays adjustable.
  dialog.setFixedHeight(dialog.height());
  auto* grid = new QGridLayout(&dialog);
  grid->setSpacing(2);
  auto* validator = new QDoubleValidator(&dialog);
  validator->setNotation(QDoubleValidator::ScientificNotation);
  validator->setDecimals(6);
  // The same locale is used to parse the text later, so the decimal sign accepted while typing is
  // the one understood on reading.
  validator->setLocale(window->locale());
  auto* equation = new QLabel(spec.equation, &dialog);
  equation->setTextFormat(Qt::RichText);
  grid->addWidget(equation, 0, 0, 1, 4);
  QLineEdit* edits[6];
  QString shown[6];
  for (int row = 0; row < 3; ++row) {
    grid->addWidget(new QLabel(spec.rowLabels[row], &dialog), row + 1, 0);
    for (int k = 0; k < 2; ++k) {
      // Each pair takes two neighbouring places, value first and uncertainty second. Position 2 in
      // the order, for example, gives 4 for the value and 5 for the uncertainty.
      const int at = spec.order[row] * 2 + k;
      QLineEdit*& e = edits[at];
      e = new QLineEdit(&dialog);
      e->setObjectName(QStringLiteral("coefficient%1").arg(at));
      e->setValidator(validator);
      // The exact text shown is kept, because it is the reference for deciding later whether the
      // field was edited.
      shown[at] = QStringLiteral("%L1").arg(values[at], 0, 'g', -1);
      e->setText(shown[at]);
      // The uncertainty is shown but cannot be typed over, so the stored one is handed back
      // unchanged with the new value.
      if (k == 1) e->setEnabled(false);
      grid->addWidget(e, row + 1, k == 0 ? 1 : 3);
    }
    grid->addWidget(new QLabel(QStringLiteral("\u00b1"), &dialog), row + 1, 2);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  grid->addWidget(buttons, 4, 0, 1, 4);
  if (prompts().exec(&dialog) != QDialog::Accepted) return false;

  double edited[6];
  int bad = 0;
  bool changed = false;
  for (int i = 0; i < 6; ++i) {
    edited[i] = values[i];
    // The comparison is on text, not on numbers. A stored 0.123456789 appears as 0.123457 and is
    // kept in full if left alone, whereas retyping 0.5 as 0.50 counts as a change.
    if (edits[i]->text() == shown[i]) continue;
    bool ok = false;
    const double v = window->locale().toDouble(edits[i]->text(), &ok);
    // The validator does not stop the OK button, so an empty or half-typed entry such as "1e" can
    // arrive here and has to be caught by the conversion.
    if (!ok) {
      ++bad;
      continue;
    }
    edited[i] = v;
    changed = true;
  }
  // One unreadable field rejects the whole edit, including valid changes in other fields. The
  // dialog has already closed by then, so the user must start the command again.
  if (bad > 0) {
    prompts().message(&dialog, QMessageBox::Warning, spec.title,
                      spec.warning + QStringLiteral("\n\n") +
                          MainWindow::tr("You have entered non-valid parameter(s)... please, check your input(s)."));
    return false;
  }
  if (!changed) return false;
  // The caller's array is written only here, so every false return leaves it as it was.
  std::copy(edited, edited + 6, values);
  return true;
}

namespace {
using CoefficientAccess = int (*)(void*, double*, double*, double*, double*, double*, double*);
using CoefficientStore = int (*)(void*, double, double, double, double, double, double);
}  // namespace

// Reads the six numbers, lets the user edit them and, when something was
// edited and written, updates the points, the report, the plot, the saved
// mark and the log book. The action is unchecked again in every case.
static void runCoefficientCommand(MainWindow* window, TovrinSplitWidget* view, const CoefficientDialog& spec,
                                  CoefficientAccess read, CoefficientStore write, QAction* action) {
  // The condition is a chain that stops at the first failure: no view, a non-zero result from the
  // read, nothing edited, or a non-zero result from the write. In each of these cases the document
  // is not refreshed and nothing is logged.
  double v[6] = {};
  if (view && read(view->gxHandle, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 0 &&
      editCoefficients(window, spec, v) && write(view->gxHandle, v[0], v[1], v[2], v[3], v[4], v[5]) == 0) {
    // The points are updated after the write and before the report and plot, so that both are
    // drawn from the new calibration.
    gxCALPointsUpdateAll(view->gxHandle);
    view->showReport(spec.report);
    if (view->plot) view->plot->updatePlot(view->gxHandle);
    view->documentChanged(velotra::DocumentChange::Calibrations);
    window->insertLogBookEntry(actionCode(UserAction::Calibrations), spec.comment, QString());
  }
  // Done outside the condition so that a cancelled or failed edit does not leave the action
  // looking active.
  action->setChecked(false);
  action->setEnabled(true);
}

// With checked false no view is requested and a null one is passed on, so the call merely resets
// the action without opening a dialog.
void MainWindow::editEnergyCoefficients(bool checked) {
  const CoefficientDialog spec{
      tr("Edit the energy calibration coefficients"),
      tr("En[keV]") + QStringLiteral(" = <b>") + tr("Offset") + QStringLiteral("</b> + <b>") + tr("Slope") +
          QStringLiteral("</b> &bull; ") + tr("Channel") + QStringLiteral(" + <b>") + tr("Quad") +
          QStringLiteral("</b> &bull; ") + tr("Channel") + QStringLiteral("<sup>2</sup>"),
      tr("Setting new energy calibration parameters..."),
      tr("New energy calibration parameters have been manually set"),
      {tr("Offset"), tr(" Slope"), QStringLiteral("  Quad")},
      3,
      {0, 1, 2}};
  runCoefficientCommand(this, checked ? commandView(UserAction::EnergyFwhm) : nullptr, spec, gxCALEnGetCoeff,
                        gxCALEnSetCoeff, energyCoefficientsAct);
}

void MainWindow::editFwhmCoefficients(bool checked) {
  // The channel-form gx calls keep offset, square-root term, linear term,
  // which is the order the dialog shows (f0 + f1 √ch + f2 ch).
  const CoefficientDialog spec{
      tr("Edit the FWHM calibration coefficients"),
      tr("FWHM[ch]") + QStringLiteral(" = <b>f<sub>0</sub></b> + <b>f<sub>1</sub></b> &bull; &radic;") +
          tr("Channel") + QStringLiteral(" + <b>f<sub>2</sub></b> &bull; ") + tr("Channel"),
      tr("Setting new FWHM calibration parameters..."),
      tr("New FWHM calibration parameters have been manually set"),
      {QStringLiteral("f<sub>0</sub>"), QStringLiteral("f<sub>1</sub>"), QStringLiteral("f<sub>2</sub>")},
      4,
      {0, 1, 2}};
  runCoefficientCommand(this, checked ? commandView(UserAction::EnergyFwhm) : nullptr, spec, gxCALFwhmGetCoeff,
                        gxCALFwhmSetCoeff, fwhmCoefficientsAct);
}

// The permission is tested first, and the check for running fits is reached only when it is
// granted. Either one stops the command before any view is touched.
void MainWindow::applyEnergyCalibrationToViews(stDataHolder offset, stDataHolder slope, stDataHolder quad, bool toAll,
                                               bool manual) {
  if (!mayDo(UserAction::EnergyFwhm) || refuseAnyFitting()) return;
  // The lambda captures the parameters by reference, so it must be run before this method returns
  // and must not be stored for later.
  applyToViews(toAll, actionCode(UserAction::Calibrations),
               tr("Energy calibration applied and try to apply it to all opened documents"),
               [&](TovrinSplitWidget* v) {
                 v->applyEnergyCalibration(offset.value, offset.uncertainty, slope.value, slope.uncertainty,
                                           quad.value, quad.uncertainty, manual);
               });
}

// Here the linear term comes before the square-root term, unlike the coefficient dialog, where the
// square-root term is second. All six arguments have the same type, so the compiler will not
// notice a swap.
void MainWindow::applyFwhmCalibrationToViews(stDataHolder offset, stDataHolder linear, stDataHolder sqrt,
                                             stDataHolder offsetEn, stDataHolder linearEn, stDataHolder sqrtEn,
                                             bool toAll) {
  if (!mayDo(UserAction::EnergyFwhm) || refuseAnyFitting()) return;
  applyToViews(toAll, actionCode(UserAction::Calibrations),
               tr("FWHM calibration applied and try to apply it to all opened documents"),
               [&](TovrinSplitWidget* v) {
                 v->applyFwhmCalibration(offset.value, offset.uncertainty, linear.value, linear.uncertainty,
                                         sqrt.value, sqrt.uncertainty, offsetEn.value, offsetEn.uncertainty,
                                         linearEn.value, linearEn.uncertainty, sqrtEn.value, sqrtEn.uncertainty);
               });
}
