// The fit controls: method, curve model, numbers of parameters, crossover
// and weighting, "Look for best", the results and the efficiency at a
// typed energy.
#include <QComboBox>
#include <QPalette>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "EfficiencyCalibrationDialog.h"
#include "EfficiencyCalibrationPlotWidget.h"
#include "Prompts.h"
#include "ui_EfficiencyCalibrationDialog.h"

namespace {

// Both forms use the same polynomial in ln(E): the linear one gives ln(ε) as a sum, the other
// gives ε itself as a product of exponentials. resetFitDisplay() asks for the linear form when the
// method's data is 1.
QString formula(bool linear) {
  return linear
             ? QStringLiteral(
                   "ln(&epsilon;) = &sum;<sub>k</sub> a<sub>k</sub> &#8729; ln<sup>k</sup>(E)")
             : QStringLiteral(
                   "&epsilon; = &prod;<sub>k</sub>exp( a<sub>k</sub> &#8729; ln<sup>k</sup>(E) )");
}

enum Combo { MethodCombo, ModelCombo };

}  // namespace

// Goes by the data of the selected entry, not by its position, so the entries may be reordered.
// With nothing selected the result is 0. The parameter is a plain int because the enum is local to
// this file.
int EfficiencyCalibrationDialog::comboData(int which) const {
  const QComboBox* c = which == MethodCombo ? ui->comboBoxMethod : ui->comboBoxFitCurveModel;
  return c->currentData().toInt();
}

// The lines are inserted as HTML without escaping, so callers must pass text free of markup. The
// box is enabled again because resetFitDisplay() disables it.
void EfficiencyCalibrationDialog::showInvalidFit(const QStringList& lines) {
  QString html = QStringLiteral("<b><font color='red'>");
  for (const QString& l : lines) html += QStringLiteral("<br>%1</br>").arg(l);
  html += QStringLiteral("</font></b>");
  ui->textEditResults->clear();
  ui->textEditResults->insertHtml(html);
  ui->textEditResults->setEnabled(true);
}

// Takes the settings from the controls, stores them in the dialog and in the current source, then
// fits that source and shows the curve or an error. With findBest it first searches for the
// numbers of parameters, puts them into the spin boxes and leaves the final fit to nested calls of
// this method.
void EfficiencyCalibrationDialog::fitCurrentSource(bool findBest) {
  // While rows are being filled in the points are incomplete, and each row would start a fit of
  // its own.
  if (appendingRow || fillingTable) return;
  // Cleared before the checks below, so that old results do not stay on show when there are too
  // few points to fit.
  resetFitDisplay();
  const int n = includedPointCount();
  if (n <= 1) return;
  // The dual model needs at least five included points, the same limit that
  // onFitCurveModelChanged() applies.
  if (n <= 4 && comboData(ModelCombo) == 1) return;
  stEfficiencySource* s = currentSource();
  if (!s || s->points.size() < 2) return;
  ++fitCount;
  fitMethod = comboData(MethodCombo);
  fitCurveModel = comboData(ModelCombo);
  // The spin boxes count parameters and the source stores degrees, one less: 5 parameters make a
  // polynomial of degree 4.
  polyDegree = ui->spinBoxNumParameters->value() - 1;
  lowPolyDegree = ui->spinBoxNumParametersLowEn->value() - 1;
  // Kept in the source as well, so that loadFitControls() can bring the settings back when the
  // source is selected again.
  s->method = fitMethod;
  s->fitCurveModel = fitCurveModel;
  s->polyDegree = polyDegree;
  s->lowCurveDegree = lowPolyDegree;
  s->weightWithUncertainty = ui->checkBoxIncWeight->isChecked();
  // The single model, or an empty crossover list, stores a crossover energy of 0.
  if (fitCurveModel == 1 && ui->comboBoxCrossoverPoint->count() > 0) {
    crossoverIndex = ui->comboBoxCrossoverPoint->currentIndex();
    crossoverEnergy = ui->comboBoxCrossoverPoint->currentData(kDataRole).toDouble();
  } else {
    crossoverIndex = 0;
    crossoverEnergy = 0;
  }
  s->crossover = crossoverEnergy;

  if (!findBest) {
    s->fit();
    curveValid = s->fitValid;
  } else {
    std::pair<int, int> best(-1, -1);
    // Taken after this call's own increment, so a higher count later means that a nested fit has
    // run.
    const int fitsBefore = fitCount;
    // A search that fails or ends below two parameters for the main curve counts as an invalid
    // fit.
    if (!s->findBestParameterCount(&best) || best.first < 2) {
      curveValid = false;
    } else {
      // Each value set fits through the spin box's signal.
      QSpinBox* high = ui->spinBoxNumParameters;
      QSpinBox* low = ui->spinBoxNumParametersLowEn;
      // A spin box sends no signal when it is given the value it already has. With the low count
      // already right, the fit is therefore called directly after the high count is set.
      if (fitCurveModel == 1 && best.second >= 2 && low->value() == best.second) {
        if (high->value() != best.first) high->setValue(best.first);
        fitCurrentSource(false);
      } else {
        // The order decides which fit comes last. From 4 high and 2 low to a best pair of 5 and 3,
        // setting the low count fits with 4 and 3, then setting the high count fits with 5 and 3,
        // and that result stays.
        if (fitCurveModel == 1 && best.second >= 2) low->setValue(best.second);
        if (high->value() == best.first)
          fitCurrentSource(false);
        else
          high->setValue(best.first);
      }
      // The search left the source's document with its last trial: when no
      // value changed, nothing fitted again yet.
      if (fitCount == fitsBefore) fitCurrentSource(false);
      // The nested fits have already set curveValid and updated the display.
      return;
    }
  }
  if (curveValid) {
    showFit();
    return;
  }
  plot->clearFit();
  showInvalidFit({tr("Invalid fitting..."), tr("check the model parameters..."),
                  tr("or ensure you have valid data points...")});
}

// Draws the current source as it stands without fitting it, so it also serves sources whose fit is
// already valid. The old fit is cleared first and stays cleared if the included points give no
// energy range.
void EfficiencyCalibrationDialog::showFit() {
  stEfficiencySource* s = currentSource();
  if (!s) return;
  plot->clearFit();
  void* doc = nullptr;
  double lo = 0, hi = 0;
  if (!s->includedEnergyRangeAndDocument(&doc, &lo, &hi)) return;
  updateFittedColumns();
  showFitResults();
  plot->setPoints(s->points, fileColours, fileNames);
  // The curve is drawn from the document that came with the range, between the lowest and highest
  // included energies.
  plot->setEfficiencyCurve(doc, lo, hi);
  plot->setResiduals(s->points, fileColours, fileNames);
}

// Works from its arguments alone and reads no control, so it can be called without a dialog.
QString EfficiencyCalibrationDialog::fitResultsHtml(const stEfficiencySource& source, bool dual,
                                                    bool weighted) {
  const stEfficiencySource* s = &source;
  QString html = QStringLiteral("<b>%1</b><br></br>").arg(s->setupLabel.toHtmlEscaped());
  html += QStringLiteral("<table class=TableRes cellpadding=0>");
  // There are ten coefficient slots. In the dual model slots 1 to 5 belong to the low energy curve
  // and 6 to 10 to the high energy curve. The printed index is the slot less one, so the high
  // energy curve starts at a5.
  for (int k = 1; k <= 10; ++k) {
    if (dual && (k == 1 || k == 6))
      html += QStringLiteral("<tr><td colspan=5><u><i>%1</i></u></td></tr>")
                  .arg(k == 1 ? tr("low energy curve coefficients:")
                              : tr("high energy curve coefficients:"));
    const stDataHolder& c = s->coefficients[static_cast<size_t>(k - 1)];
    // A coefficient of 0 gets no row, which also keeps the division for the relative uncertainty
    // below from dividing by zero.
    if (c.value == 0) continue;
    html += QStringLiteral("<tr>");
    html += QStringLiteral("<td width=10% align='right'><nobr>a<sub>%1</sub> = </nobr></td>")
                .arg(k - 1, 5);
    html += QStringLiteral("<td align='right'><nobr>%L1</nobr></td>").arg(c.value, 10, 'E', 3);
    html += QStringLiteral("<td width=10% align='center'> &plusmn; </td>");
    const double u = c.uncertainty;
    if (u > 0) {
      // For a coefficient of 2, an uncertainty of 1.4 gives 0.7 and no colour, 1.5 gives 0.75 and
      // orange, 2 gives exactly 1 and is still orange, and 2.5 gives 1.25 and red.
      const double r = std::fabs(u / c.value);
      const QString number = QStringLiteral("%L1").arg(u, 10, 'E', 3);
      if (r > 1)
        html += QStringLiteral("<td align='left'><nobr><font color='#ff0000'>%1</font></nobr></td>")
                    .arg(number);
      else if (r >= 0.75)
        html += QStringLiteral("<td align='left'><nobr><font color='#ff9900'>%1</font></nobr></td>")
                    .arg(number);
      else
        html += QStringLiteral("<td align='left'><nobr>%1</nobr></td>").arg(number);
    } else {
      html += QStringLiteral("<td align='left'><font color='#ff0000'>--</font></td>");
    }
    html += QStringLiteral("</tr>");
  }
  html += QStringLiteral("</table>");
  // The uncertainty member of r2 carries the reduced R², not an error of R².
  html +=
      QStringLiteral("<br></br><br>R<sup>2</sup> = %L1; R<sup>2</sup><sub>red</sub> = %L2;</br>")
          .arg(s->r2.value, 0, 'F', 6)
          .arg(s->r2.uncertainty, 0, 'F', 6);
  const double c = s->chi2;
  // A negative chi-square, or one that is not a number, fails this test and is shown as "--".
  if (c >= 0) {
    const QString black = QStringLiteral("<font color='#000000'>");
    QString prefix = black;
    char format = 'F';
    // A weighted value of 12 or 0.05 is orange in fixed notation, and 150 is red with an exponent.
    // Unweighted values stay black, but the exponent is still used for them. The upper limits are
    // exclusive, so 10 already counts as outside.
    if (!(c >= 0.1 && c < 10)) {
      if (c >= 0.01 && c < 100) {
        if (weighted) prefix = QStringLiteral("<font color='#ff9900'>");
      } else {
        format = 'E';
        if (weighted) prefix = QStringLiteral("<font color='#ff0000'>");
      }
    }
    html += QStringLiteral("<br></br><br>&chi;<sup>2</sup> = %1%L2</font></br>")
                .arg(prefix)
                .arg(c, 0, format, 6);
  } else {
    html += QStringLiteral("<br></br><br><font color='#ff0000'>&chi;<sup>2</sup> = --</font></br>");
  }
  return html;
}

// Fills the result box and shows the energy fields that resetFitDisplay() hid. The model is taken
// from fitCurveModel, so that member must match the source on show.
void EfficiencyCalibrationDialog::showFitResults() {
  const stEfficiencySource* s = currentSource();
  if (!s) return;
  const QString html = fitResultsHtml(*s, fitCurveModel == 1, ui->checkBoxIncWeight->isChecked());
  ui->textEditResults->clear();
  ui->textEditResults->insertHtml(html);
  ui->textEditResults->setEnabled(true);

  ui->labelFitCoeffOut->setText(QStringLiteral("<br></br>") + tr("Fit results:") +
                                QStringLiteral(" %L1 ").arg(s->countIncludedPoints()) +
                                tr("points selected"));
  ui->labelFitCoeffOut->show();
  double lo = 0, hi = 0;
  if (s->includedEnergyRange(&lo, &hi)) {
    QDoubleSpinBox* energy = ui->doubleSpinBoxComputeEff;
    // Changing the limits can change the value as well. Signals are held back so that the
    // efficiency is worked out once, by the call further down.
    const bool blocked = energy->blockSignals(true);
    // Read before the limits move, because they may cut the value that was typed.
    const double asked = energy->value();
    // Included points from 60 to 1400 keV give a range of 30 to 2800 keV. An earlier entry of 2000
    // keV would fit in the box but lies beyond the points, so it is replaced by 60.
    energy->setMaximum(2 * hi);
    energy->setMinimum(0.5 * lo);
    // The first answer is one the fit covers: an energy outside the
    // calibrated points starts at the lowest of them, not at the box's
    // limit, where the curve is an extrapolation.
    if (!(asked >= lo && asked <= hi)) energy->setValue(lo);
    energy->blockSignals(blocked);
  }
  for (QWidget* w : {static_cast<QWidget*>(ui->labelComputeEff),
                     static_cast<QWidget*>(ui->labelComputeEffPlusMinus),
                     static_cast<QWidget*>(ui->doubleSpinBoxComputeEff),
                     static_cast<QWidget*>(ui->doubleSpinBoxComputeEffenStd)})
    w->show();
  computeEfficiency();
  ui->labelComputedEff->show();
  ui->lineEditComputedEff->show();
}

// Puts the result area back to its empty state; showFitResults() shows the hidden fields again.
// The formula is updated here, so it follows the method even if no fit comes about.
void EfficiencyCalibrationDialog::resetFitDisplay() {
  ui->labelFitFunction->setText(tr("Fit function:") + QLatin1Char(' ') +
                                formula(comboData(MethodCombo) == 1));
  ui->textEditResults->clear();
  ui->textEditResults->setEnabled(false);
  ui->labelFitCoeffOut->setText(QStringLiteral("\n") + tr("Fit results:") + QStringLiteral("\n\n"));
  ui->labelFitCoeffOut->hide();
  for (QWidget* w : {static_cast<QWidget*>(ui->labelComputeEff),
                     static_cast<QWidget*>(ui->labelComputeEffPlusMinus),
                     static_cast<QWidget*>(ui->doubleSpinBoxComputeEff),
                     static_cast<QWidget*>(ui->doubleSpinBoxComputeEffenStd),
                     static_cast<QWidget*>(ui->labelComputedEff),
                     static_cast<QWidget*>(ui->lineEditComputedEff)})
    w->hide();
}

// Answers for the energy and its uncertainty as typed, using the fit of the current source. If no
// positive efficiency results, the output stays empty and the method ends before it touches the
// colour, the tooltip or the plot's marker.
void EfficiencyCalibrationDialog::computeEfficiency() {
  const double e = ui->doubleSpinBoxComputeEff->value(),
               ue = ui->doubleSpinBoxComputeEffenStd->value();
  QLineEdit* out = ui->lineEditComputedEff;
  out->clear();
  const stEfficiencySource* s = currentSource();
  if (!(e > 0) || !s) return;
  const stDataHolder eff = s->efficiencyAt(e, ue);
  if (!(eff.value > 0)) return;
  const double v = eff.value, u = eff.uncertainty;
  // The limits apply to the fraction, the display is in percent. An efficiency of 0.0005 shows as
  // 5.000E-02; 0.02 with an uncertainty of 0.00005 shows as 2.000 ± 5.000E-03.
  const char fv = v < 0.001 ? 'E' : 'F';
  const char fu = v < 0.001 ? 'E' : (u > 0 && u < 0.0001 ? 'E' : 'F');
  // A line edit shows plain text, so the text document turns the entity into a real ± sign.
  QTextDocument html;
  html.setHtml(QStringLiteral("%L1 &plusmn; %L2").arg(v * 100, 0, fv, 3).arg(u * 100, 0, fu, 3));
  out->setText(html.toPlainText());
  // The value is above zero after the check above, so the division is defined.
  const double r = u / v;
  QString tip;
  // The tooltip is put together in parts: a ratio of 0.8 reads "80.0% relative error is within
  // 75%-100%". Without an uncertainty the percentage is left out and only the explanation remains.
  if (r > 0) tip = QString::number(r * 100, 'f', 1) + QStringLiteral("% ") + tr("relative error");
  QColor colour = Qt::black;
  if (u <= 0) {
    colour = QColor(QStringLiteral("#ff0000"));
    tip += tr("uncertainty cannot be calculated from current fit");
  } else if (r > 1) {
    colour = QColor(QStringLiteral("#ff0000"));
    tip += QLatin1Char(' ') + tr("is higher than 100%");
  } else if (r >= 0.75) {
    colour = QColor(QStringLiteral("#ff9900"));
    tip += QLatin1Char(' ') + tr("is within 75%-100%");
  }
  QPalette palette = out->palette();
  // Set for all three groups, so that the warning colour stays when the window loses focus or the
  // field is disabled.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(g, QPalette::Text, colour);
  out->setPalette(palette);
  out->setToolTip(tip);
  // The tooltip opens by itself only for a missing uncertainty or one of at least 75 %; otherwise
  // it waits for the mouse.
  if (!tip.isEmpty() && (r <= 0 || r >= 0.75))
    QToolTip::showText(out->mapToGlobal(QPoint(0, 0)), tip, out);
  plot->showLineMarker(true, e,
                       QStringLiteral("[%L1 keV, %L2 %]").arg(e, 0, 'F', 2).arg(v * 100, 0, fv, 2),
                       EfficiencyCalibrationPlotWidget::EfficiencyCurve);
}

// Adapts the controls to the chosen model and then fits, unless loadFitControls() is filling them
// in.
void EfficiencyCalibrationDialog::onFitCurveModelChanged(int index) {
  if (index < 0) return;
  fitCurveModel = comboData(ModelCombo);
  const bool dual = fitCurveModel == 1;
  if (dual && includedPointCount() < 5) {
    prompts().message(this, QMessageBox::Warning, QString(),
                      tr("You need at least five points for dual curve fitting model."));
    // Setting the combo box back to the single model brings this handler round again for that
    // model, which adjusts the remaining controls, so this call can end here.
    fitCurveModel = 0;
    ui->comboBoxFitCurveModel->setCurrentIndex(ui->comboBoxFitCurveModel->findData(0));
    ui->spinBoxNumParameters->setMaximum(10);
    return;
  }
  ui->labelCrossoverPoint->setVisible(dual);
  ui->comboBoxCrossoverPoint->setEnabled(dual);
  ui->comboBoxCrossoverPoint->setVisible(dual);
  ui->spinBoxNumParametersLowEn->setEnabled(dual);
  ui->spinBoxNumParametersLowEn->setVisible(dual);
  ui->spinBoxNumParameters->setToolTip(dual
                                           ? tr("Number of parameters for the high energy region")
                                           : tr("Number of parameters for the full energy region"));
  plot->setCrossoverShown(dual);
  fillCrossoverList();
  // A new maximum may change the value; without the block that would start an extra fit before the
  // one at the end.
  const bool blocked = ui->spinBoxNumParameters->blockSignals(true);
  // The dual model has five coefficient slots for each curve, the single model all ten. A
  // polyDegree of 6 asks for 7 parameters, which the dual model's limit cuts to 5.
  ui->spinBoxNumParameters->setMaximum(dual ? 5 : 10);
  ui->spinBoxNumParameters->setValue(polyDegree + 1);
  ui->spinBoxNumParameters->blockSignals(blocked);
  if (!loadingControls) fitCurrentSource(false);
}

void EfficiencyCalibrationDialog::onCrossoverChanged(int index) {
  // An index of -1 means that no crossover is selected, so there is nothing to mark or fit.
  if (index < 0) return;
  plot->setCrossoverPoint(ui->comboBoxCrossoverPoint->itemData(index, kDataRole).toDouble());
  fitCurrentSource(false);
}

// Switches the fit controls on from two points and off below that. It does not look at the curve
// model; refreshFitControls() does that first.
void EfficiencyCalibrationDialog::setFitControlsForPoints(int n) {
  if (fillingTable || appendingRow) return;
  if (n > 1) {
    // The run button's state tells whether the controls were off until now. Only that change
    // starts a fit, so calling this again with enough points does not refit.
    const bool wasDisabled = !ui->pushbuttonRunCalib->isEnabled();
    for (QWidget* w :
         {static_cast<QWidget*>(ui->checkBoxIncWeight),
          static_cast<QWidget*>(ui->spinBoxNumParameters),
          static_cast<QWidget*>(ui->spinBoxNumParametersLowEn),
          static_cast<QWidget*>(ui->comboBoxMethod), static_cast<QWidget*>(ui->pushbuttonRunCalib)})
      w->setEnabled(true);
    if (wasDisabled) fitCurrentSource(false);
    return;
  }
  ui->checkBoxIncWeight->setEnabled(false);
  ui->spinBoxNumParameters->setEnabled(false);
  ui->comboBoxMethod->setEnabled(false);
  ui->spinBoxNumParametersLowEn->setEnabled(false);
  // Switching the controls on again does not show these fields; onFitCurveModelChanged() does that
  // when the dual model is chosen.
  ui->spinBoxNumParametersLowEn->hide();
  ui->comboBoxCrossoverPoint->setEnabled(false);
  ui->comboBoxCrossoverPoint->hide();
  ui->labelCrossoverPoint->hide();
  ui->pushbuttonRunCalib->setEnabled(false);
  if (n == 1)
    plot->clearFit();
  else
    plot->clearAll();
  showInvalidFit({tr("Invalid fitting..."), tr("too few points selected...")});
}

// Called after the set of included points may have changed. It does nothing while the table is
// being filled or the sources are being rebuilt.
void EfficiencyCalibrationDialog::refreshFitControls() {
  if (fillingTable || appendingRow || rebuilding) return;
  const int n = includedPointCount();
  if (n <= 4) {
    // The handler must not run here, since it would fit at once. The parameter limit and the
    // crossover display are therefore set by hand for the single model.
    const bool blocked = ui->comboBoxFitCurveModel->blockSignals(true);
    fitCurveModel = 0;
    ui->comboBoxFitCurveModel->setCurrentIndex(ui->comboBoxFitCurveModel->findData(0));
    ui->spinBoxNumParameters->setMaximum(10);
    plot->setCrossoverShown(false);
    ui->comboBoxFitCurveModel->blockSignals(blocked);
  }
  setFitControlsForPoints(n);
}

// Brings the stored settings of the current source into the controls, the opposite of what
// fitCurrentSource() does. A source without a valid fit is fitted at the end, once the controls
// are complete.
void EfficiencyCalibrationDialog::loadFitControls() {
  stEfficiencySource* s = currentSource();
  if (rebuilding || !s) return;
  // The model's combo box is left out on purpose: its handler has to run to set the limits, the
  // visibility and the crossover list. loadingControls keeps that handler from fitting.
  QWidget* held[] = {ui->comboBoxMethod, ui->spinBoxNumParameters, ui->spinBoxNumParametersLowEn,
                     ui->comboBoxCrossoverPoint};
  bool blocked[4];
  for (int i = 0; i < 4; ++i) blocked[i] = held[i]->blockSignals(true);
  fitMethod = s->method;
  // A stored method that the list does not have falls back to the first entry.
  ui->comboBoxMethod->setCurrentIndex(std::max(0, ui->comboBoxMethod->findData(fitMethod)));
  polyDegree = s->polyDegree;
  // After a dual source the maximum is still 5, so 7 parameters would be cut to 5 here. The model
  // handler below sets the limit and then the value again from polyDegree, which is why that
  // member is set first.
  ui->spinBoxNumParameters->setValue(polyDegree + 1);
  plot->setPoints(s->points, fileColours, fileNames);
  lowPolyDegree = s->lowCurveDegree;
  ui->spinBoxNumParametersLowEn->setValue(lowPolyDegree + 1);
  crossoverEnergy = s->crossover;
  fitCurveModel = s->fitCurveModel;
  plot->setCrossoverShown(fitCurveModel == 1);
  loadingControls = true;
  const int modelIndex = std::max(0, ui->comboBoxFitCurveModel->findData(fitCurveModel));
  // The controls of the model follow this source also when the combo box
  // already shows its model.
  if (ui->comboBoxFitCurveModel->currentIndex() == modelIndex)
    onFitCurveModelChanged(modelIndex);
  else
    ui->comboBoxFitCurveModel->setCurrentIndex(modelIndex);
  loadingControls = false;
  if (fitCurveModel == 1) {
    QComboBox* c = ui->comboBoxCrossoverPoint;
    // The exact comparison works because fitCurrentSource() takes the stored energy from this same
    // item data. If the list does not have the energy, the combo box keeps its selection.
    for (int i = 0; i < c->count(); ++i)
      if (c->itemData(i, kDataRole).toDouble() == crossoverEnergy) {
        c->setCurrentIndex(i);
        crossoverIndex = i;
      }
    if (c->count() > 0) plot->setCrossoverPoint(c->currentData(kDataRole).toDouble());
  }
  // Each control gets back the state it had before, so a block set by a caller outlasts this
  // method.
  for (int i = 0; i < 4; ++i) held[i]->blockSignals(blocked[i]);
  if (!s->fitValid) fitCurrentSource(false);
}
