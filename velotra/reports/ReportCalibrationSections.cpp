// The energy, FWHM and efficiency calibrations: state, source, formula,
// coefficients, points and goodness of fit.
#include <QDateTime>
#include <QLocale>
#include <vector>

#include "ReportHtml.h"
#include "gx.h"

namespace reports {

namespace {

// The energy and FWHM sections both take their date from here, so the two show the same one for a
// document. The status of the getter is not looked at: if it leaves the date unset, QLocale turns
// the invalid QDateTime into an empty string and the table cell stays blank.
QString calibrationDate(void* doc) {
  QDateTime when;
  gxCALGetDateTime(doc, &when);
  return QLocale().toString(when, QLocale::ShortFormat);
}

// The three coefficient rows of the energy and FWHM tables.
void appendCoefficients(QStringList* a, const QString (&names)[3], const double (&v)[3],
                        const double (&u)[3], double k) {
  *a << QStringLiteral("<br><b>") + ViewText::tr("Calibration parameters:") + QStringLiteral("</b>")
     << QStringLiteral("<table class=TableParams>") << QStringLiteral("<tr>")
     << QStringLiteral("<th>") + ViewText::tr("Coefficient") + QStringLiteral("</th>")
     << QStringLiteral("<th>") + ViewText::tr("Value") + QStringLiteral("</th>")
     << QStringLiteral("</tr>");
  // The names already carry their own td tags, so they go in as whole cells. The standard
  // uncertainty is multiplied by k here, which keeps callers passing raw values: 0.5 with an
  // uncertainty of 0.002 and k = 2 is handed on as 0.5 and 0.004.
  for (int i = 0; i < 3; ++i)
    *a << QStringLiteral("<tr>") << names[i] << pairCell(v[i], k * u[i], 'E', 3, 10)
       << QStringLiteral("</tr>");
  *a << QStringLiteral("</table>") << QStringLiteral("<br /><br />");
}

// The library's label wins when the point was assigned from a library, otherwise the point's own
// label is taken. Either way the text is escaped, because callers place the result straight into a
// table cell.
QString pointLabel(const stCalibrationPoint& p) {
  return esc(p.libraryAssigned ? p.library.label : p.label);
}

void appendGoodness(QStringList* b, int rc, double r2, double r2red) {
  // A nonzero status means the values were not read. Callers also pass -1 themselves to leave the
  // line out without asking for it.
  if (rc != 0) return;
  *b << ViewText::tr("Fit goodness") +
            QStringLiteral(": R<sup>2</sup> = %L1; R<sup>2</sup><sub>red</sub> = %L2;")
                .arg(r2, 0, 'F', 4)
                .arg(r2red, 0, 'F', 4);
}

// After the section head: the file note, the uncertainty sentence and the
// table of the date and the fit function.
void appendDateAndFunction(QStringList* a, const ReportContext& c, const QString& file,
                           const QString& dateLabel, const QString& functionCell) {
  // An empty name means the calibration did not come from a file, so no note is written. The
  // function cell is inserted as given and must bring its own td tags; it fills the second column
  // of the second row.
  if (!file.isEmpty())
    appendFileNote(a, ViewText::tr("NOTE: calibration was loaded from file"), file);
  *a << uncertaintySentence(c.k);
  *a << QStringLiteral("<table>") << QStringLiteral("<tr>")
     << QStringLiteral("<td width=\"25%\">") + dateLabel + QStringLiteral("</td>")
     << QStringLiteral("<td width=\"75%\">") + calibrationDate(c.document) + QStringLiteral("</td>")
     << QStringLiteral("</tr>") << QStringLiteral("<tr>")
     << QStringLiteral("<td>") + ViewText::tr("Fit function: ") + QStringLiteral("</td>")
     << functionCell << QStringLiteral("</tr>") << QStringLiteral("</table>");
}

// The end of the points table: the goodness of fit when it was read, then
// the whole section, or the head with the message that no point was used.
QString finishPoints(QStringList a, QStringList b, int goodnessStatus, double r2, double r2red,
                     bool printed, const QString& noPoints) {
  // The closing tag, the goodness line and the breaks all go to the points part, so they vanish
  // together with the table when no row was printed. Both lists are taken by value, and appending
  // here leaves the caller's lists as they were.
  b << QStringLiteral("</table>");
  appendGoodness(&b, goodnessStatus, r2, r2red);
  b << QStringLiteral("<br /><br />\n");
  if (printed) return joined(a, b);
  return joined(a << noPoints);
}

}  // namespace

QString reportEnergyCalibration(const ReportContext& c) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  void* calibration = nullptr;
  // Without a calibration handle the section is an empty string, which disappears when the
  // sections are concatenated. That differs from a handle whose calibration is not done: it still
  // gets the heading and a message.
  if (gxCALEnGetCalHandler(doc, &calibration) != 0 || !calibration) return QString();
  bool done = false;
  QString file;
  // One call yields both the state and the source file; the file name is used further down only
  // when the calibration is done.
  gxCALEnIsDone(doc, &done, &file);
  // Two lists are kept because it is not known until the points have been read whether the table
  // is wanted: a holds everything up to the points heading, b the points table. finishPoints
  // decides whether b is used.
  QStringList a, b;
  appendHead(&a, ViewText::tr("Energy Calibration"));
  if (!done) {
    a << QStringLiteral("<br><font color=#FF0000>") +
             ViewText::tr("No energy calibration available.") + QStringLiteral("</font>");
    return joined(a);
  }
  appendDateAndFunction(
      &a, c, file, ViewText::tr("Calibration date/time: "),
      QStringLiteral("<td>En[keV] = <b>Offset</b> + <b>Slope</b> &#8729; ") +
          ViewText::tr("Channel") + QStringLiteral("[chn] + <b>Quad</b> &#8729; ") +
          ViewText::tr("Channel") + QStringLiteral("<sup>2</sup>[chn<sup>2</sup>]\n</td>"));

  double v[3] = {0, 0, 0}, u[3] = {0, 0, 0};
  // The getter takes value and uncertainty alternately for each term. The order of terms must
  // match the names below, since appendCoefficients pairs the three arrays by index alone.
  gxCALEnGetCoeff(doc, &v[0], &u[0], &v[1], &u[1], &v[2], &u[2]);
  const QString names[3] = {QStringLiteral("<td>Offset [keV]</td>"),
                            QStringLiteral("<td>Slope [keV/chn]</td>"),
                            QStringLiteral("<td>Quad [keV/chn<sup>2</sup>]</td>")};
  appendCoefficients(&a, names, v, u, c.k);
  // The pairs a spectrum file gave with the coefficients: every energy of
  // the document is corrected by them.
  std::vector<double> pairEnergies, offsets;
  // The table appears only when the pairs were read and there is at least one; a calibration made
  // of coefficients alone goes directly on to the points.
  if (gxCALEnGetDeviationPairs(doc, &pairEnergies, &offsets) == 0 && !pairEnergies.empty()) {
    a << QStringLiteral("<b>") +
             ViewText::tr(
                 "Deviation pairs (added to the energy of the coefficients, linear between "
                 "the pairs, held beyond them):") +
             QStringLiteral("</b>")
      << QStringLiteral("<table class=TableParams>") << QStringLiteral("<tr>")
      << th(ViewText::tr("Energy"), QStringLiteral(" [keV]</th>"))
      << th(ViewText::tr("Deviation"), QStringLiteral(" [keV]</th>")) << QStringLiteral("</tr>");
    // The count comes from the energies, so the offsets must hold at least as many entries.
    for (size_t i = 0; i < pairEnergies.size(); ++i)
      a << QStringLiteral("<tr>") << numberCell(pairEnergies[i], 'F', 3)
        << numberCell(offsets[i], 'F', 3) << QStringLiteral("</tr>");
    a << QStringLiteral("</table>") << QStringLiteral("<br /><br />");
  }
  a << QStringLiteral("<b>") + ViewText::tr("Calibration points:") + QStringLiteral("</b>");

  // The five headings fix the order of the cells written for each point below; a column added here
  // needs its cell there as well.
  b << QStringLiteral("<table class=TableRes>") << QStringLiteral("<thead>")
    << QStringLiteral("<tr>") << th(ViewText::tr("Label"))
    << th(ViewText::tr("Centroid"), "<br>[chn]</th>")
    << th(ViewText::tr("Centroid"), "<br>[keV]</th>")
    << th(ViewText::tr("Calculated centroid"), "<br>[keV]</th>")
    << th(ViewText::tr("Relative diff."), "<br>[%]</th>") << QStringLiteral("</tr>")
    << QStringLiteral("</thead>");
  // Starting from zero means a call that writes nothing leaves the loop without a pass, and the
  // section ends with the message about missing points.
  int n = 0;
  gxCALPointsGetNoOfPoints(doc, &n);
  bool printed = false;
  for (int i = 0; i < n; ++i) {
    stCalibrationPoint p;
    gxCALPointsGetPoint(doc, i, &p);
    // The document has one list of points for both the energy and the FWHM calibration. Each point
    // carries a flag for either use, so it can stand in one table and be absent from the other.
    if (!p.energyUse) continue;
    double ec = 0, ecu = 0;
    gxCALEnGetEnOfChnWithUnc(doc, p.channel.value, p.channel.uncertainty, &ec, &ecu);
    // The difference is relative to the calculated energy, and the test avoids dividing by zero
    // when no energy came back. A point at 661.7 keV calculated as 661.5 gives 0.2 / 661.5, about
    // 3.02E-4, which the row shows in percent as about 3.02E-2.
    const double rel = ec > 0.0 ? (p.energy.value - ec) / ec : 0.0;
    b << QStringLiteral("<tr>")
      << QStringLiteral("<td> ") + pointLabel(p) + QStringLiteral(" </td>")
      << pairCell(p.channel.value, c.k * p.channel.uncertainty, 'F', 2, 10)
      << pairCell(p.energy.value, c.k * p.energy.uncertainty, 'F', 3, 10)
      << pairCell(ec, c.k * ecu, 'F', 3, 10)
      << QStringLiteral("<td> ") + number(100.0 * rel, 'E', 3) + QStringLiteral(" </td>")
      << QStringLiteral("</tr>");
    // Set only once a row really exists; a document whose points are all unused for energy
    // therefore counts as having none.
    printed = true;
  }
  double r2 = 0, r2red = 0;
  // The goodness of fit needs more than two points.
  const int goodness = n > 2 ? gxCALEnGetR2(doc, &r2, &r2red) : -1;
  return finishPoints(
      a, b, goodness, r2, r2red, printed,
      QStringLiteral("<br>") + ViewText::tr("No energy calibration points available."));
}

QString reportFwhmCalibration(const ReportContext& c) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  void* calibration = nullptr;
  // Same two-step answer as in the energy section: no handle gives an empty string, an unfinished
  // calibration gives heading and message.
  if (gxCALFwhmGetCalHandler(doc, &calibration) != 0 || !calibration) return QString();
  bool done = false;
  QString file;
  gxCALFwhmIsDone(doc, &done, &file);
  QStringList a, b;
  appendHead(&a, ViewText::tr("FWHM Calibration"));
  if (!done) {
    a << QStringLiteral("<br>") + ViewText::tr("No FWHM calibration available.");
    return joined(a);
  }
  appendDateAndFunction(
      &a, c, file, ViewText::tr("Calibration date: "),
      QStringLiteral(
          "<td>FWHM[keV] = <b>f<sub>0</sub></b> + <b>f<sub>1</sub></b> &#8729; &radic;En[keV] + "
          "<b>f<sub>2</sub></b> &#8729; En[keV]</td>"));

  // The getter writes f0, f2, f1 in the order of its arguments.
  double v[3] = {0, 0, 0}, u[3] = {0, 0, 0};
  gxCALFwhmEnGetCoeff(doc, &v[0], &u[0], &v[2], &u[2], &v[1], &u[1]);
  // Names, values and uncertainties all stand in the order f0, f1, f2 here, whatever order the
  // getter uses, so that each row shows the coefficient of its own label.
  const QString names[3] = {QStringLiteral("<td>f<sub>0</sub> [keV]</td>"),
                            QStringLiteral("<td>f<sub>1</sub> [&radic;keV]</td>"),
                            QStringLiteral("<td>f<sub>2</sub></td>")};
  appendCoefficients(&a, names, v, u, c.k);
  a << QStringLiteral("<b>") + ViewText::tr("Calibration points:") + QStringLiteral("</b>");

  // This heading is used twice, closing the channel half of the table and then the keV half. Each
  // half runs centroid, measured width, calculated width, difference, and the rows below follow
  // the same nine columns.
  const QString relative = QStringLiteral("<th>") + ViewText::tr("Relative") +
                           QStringLiteral("<br>") + ViewText::tr("difference") +
                           QStringLiteral("<br>[%]</th>");
  const QString calculated = ViewText::tr("Calculated");
  b << QStringLiteral("<table class=TableRes>") << QStringLiteral("<thead>")
    << QStringLiteral("<tr>") << th(ViewText::tr("Label"))
    << th(ViewText::tr("Centroid"), "<br>[ch]</th>") << th(ViewText::tr("FWHM"), "<br>[ch]</th>")
    << th(calculated, "<br>FWHM<br>[ch]</th>") << relative
    << th(ViewText::tr("Centroid"), "<br>[keV]</th>") << th(ViewText::tr("FWHM"), "<br>[keV]</th>")
    << th(calculated, "<br>FWHM<br>[keV]</th>") << relative << QStringLiteral("</tr>")
    << QStringLiteral("</thead>");
  int n = 0;
  gxCALPointsGetNoOfPoints(doc, &n);
  bool printed = false;
  for (int i = 0; i < n; ++i) {
    stCalibrationPoint p;
    gxCALPointsGetPoint(doc, i, &p);
    if (!p.fwhmUse) continue;
    double fc = 0, fcu = 0, fk = 0, fku = 0;
    // The order of these two calls matters: the first gives the calculated width in channels at
    // the point's position, the second converts exactly that width to keV at the same position.
    gxCALFwhmGetFwhmValue(doc, p.channel.value, p.channel.uncertainty, &fc, &fcu);
    gxCALEnGetFwhmEnFromFwhmChan(doc, p.channel.value, p.channel.uncertainty, fc, fcu, &fk, &fku);
    // Each difference is taken against the calculated width in its own unit. A measured 4.2
    // channels against a calculated 4.0 gives 0.05, printed as 5 percent; a calculated width that
    // is not positive gives 0 instead of a division.
    const double relChn = fc > 0.0 ? (p.fwhmChannels.value - fc) / fc : 0.0;
    const double relKeV = fk > 0.0 ? (p.fwhmEnergy.value - fk) / fk : 0.0;
    b << QStringLiteral("<tr>")
      << QStringLiteral("<td> ") + pointLabel(p) + QStringLiteral(" </td>")
      << pairCell(p.channel.value, c.k * p.channel.uncertainty, 'F', 2, 10)
      << pairCell(p.fwhmChannels.value, c.k * p.fwhmChannels.uncertainty, 'F', 2, 10)
      << pairCell(fc, c.k * fcu, 'F', 2, 10)
      << QStringLiteral("<td> ") + number(100.0 * relChn, 'E', 3) + QStringLiteral(" </td>")
      << pairCell(p.energy.value, c.k * p.energy.uncertainty, 'F', 3, 10)
      << pairCell(p.fwhmEnergy.value, c.k * p.fwhmEnergy.uncertainty, 'F', 2, 10)
      << pairCell(fk, c.k * fku, 'F', 2, 10)
      << QStringLiteral("<td> ") + number(100.0 * relKeV, 'E', 3) + QStringLiteral(" </td>")
      << QStringLiteral("</tr>");
    printed = true;
  }
  double r2 = 0, r2red = 0;
  // As for the energy, n is the number of points in the whole list, not only those that got a row.
  // With two or fewer the status stays -1 and the goodness line is left out.
  const int goodness = n > 2 ? gxCALFwhmGetR2(doc, &r2, &r2red) : -1;
  return finishPoints(a, b, goodness, r2, r2red, printed,
                      ViewText::tr("No FWHM calibration points available."));
}

QString reportEnergyFwhmCalibration(const ReportContext& c) {
  // Either part may be empty when its calibration has no handle; the other then stands alone.
  return reportEnergyCalibration(c) + reportFwhmCalibration(c);
}

QString reportEfficiencyCalibration(const ReportContext& c) {
  if (!readable(c)) return QString();
  void* doc = c.document;
  const double k = c.k;
  QStringList l;
  bool done = false;
  gxCALEffIsDone(doc, &done);
  appendHead(&l, ViewText::tr("Efficiency Calibration"));
  // Unlike the other two sections there is no handle to test, so a readable document always yields
  // at least the heading and this message.
  if (!done) {
    l << QStringLiteral("<br>") + ViewText::tr("No efficiency calibration available.");
    return joined(l);
  }
  stEfficiency group;
  // Only the group at index 0 is reported; its file name and its points feed the rest of the
  // section.
  gxCALEffGetGroup(doc, 0, &group);
  int included = 0;
  // The same flag filters the points table below, so the number given in the summary equals the
  // number of rows there.
  for (const stEfficiencyPoint& p : group.points) included += p.include ? 1 : 0;
  if (!group.fileName.isEmpty())
    appendFileNote(&l, ViewText::tr("NOTE: efficiency calibration was loaded from file"),
                   group.fileName);
  l << uncertaintySentence(k);

  int method = 0, model = 0, degree = 0, lowDegree = 0;
  double crossover = 0;
  gxCALEffGetMethod(doc, &method);
  gxCALEffGetFitCurveModel(doc, &model);
  gxCALEffGetCrossoverPointValue(doc, &crossover);
  gxCALEffGetPolyDegree(doc, &degree);
  gxCALEffGetPolyDegreeLowCurve(doc, &lowDegree);

  // Only codes 1 and 2 have a name. Any other value, including the initial 0 when nothing was
  // written, reads as unknown.
  const QString methodText =
      method == 1   ? ViewText::tr("Linear General Minimum Leasts Squares algorithm")
      : method == 2 ? ViewText::tr("Non-linear Levenberg Marquardt algorithm")
                    : ViewText::tr("Unknown method");
  QString modelText, degreeText, parametersText;
  // A polynomial of degree d has d + 1 coefficients, counting the constant term, so degree 4 is
  // reported with 5 parameters.
  if (model == 0) {
    modelText = ViewText::tr("Single curve");
    degreeText = QString::number(degree);
    parametersText = QString::number(degree + 1);
  } else if (model == 1) {
    modelText = ViewText::tr("Dual curve, with crossover point at") +
                QStringLiteral(" <i> %1 = %L2 %3 </i>")
                    .arg(ViewText::tr("energy"))
                    .arg(crossover, 0, 'g', -1)
                    .arg(ViewText::tr("keV"));
    // Used for the degrees and again for the parameter counts, so both cells list the low energy
    // curve first. With a low degree of 2 and a high degree of 3 the counts read 3 and 4. The
    // plain degree belongs to the high curve in the dual model.
    auto curves = [](int low, int high) {
      return ViewText::tr("Low energy curve:") + QLatin1Char(' ') + QString::number(low) +
             QStringLiteral("<br>") + ViewText::tr("High energy curve:") + QLatin1Char(' ') +
             QString::number(high);
    };
    degreeText = curves(lowDegree, degree);
    parametersText = curves(lowDegree + 1, degree + 1);
  } else {
    // Degree and parameter texts remain empty for a model that is not known, since their meaning
    // depends on it.
    modelText = ViewText::tr("Unknown method");
  }
  l << QStringLiteral("<table>");
  appendPlainRow(&l, ViewText::tr("Fitting method:"), methodText);
  appendPlainRow(&l, ViewText::tr("Fitting curve model:"), modelText);
  appendPlainRow(&l, ViewText::tr("Polynomial degree:"), degreeText);
  appendPlainRow(&l, ViewText::tr("Number of parameters:"), parametersText);
  appendPlainRow(&l, ViewText::tr("Number of points:"), QStringLiteral("%L1").arg(included));
  appendWeightedRow(
      &l, ViewText::tr("Fit function:"),
      QStringLiteral(
          "&epsilon; = exp( &sum;<sub>k</sub> a<sub>k</sub> &#8729; ln<sup>k</sup>(E) )"));
  l << QStringLiteral("</table>");

  l << QStringLiteral("<br><b>") + ViewText::tr("Calibration parameters:") + QStringLiteral("</b>");
  double v[10] = {}, u[10] = {};
  // Here all values come first and then all uncertainties, unlike the alternating order of the
  // energy getter. The first call fills indices 0 to 4 and the second 5 to 9, and the loop below
  // relies on this split for its subheadings.
  gxCALEffGetCoeff(doc, &v[0], &v[1], &v[2], &v[3], &v[4], &u[0], &u[1], &u[2], &u[3], &u[4]);
  gxCALEffGetCoeffH(doc, &v[5], &v[6], &v[7], &v[8], &v[9], &u[5], &u[6], &u[7], &u[8], &u[9]);
  l << QStringLiteral("<table class=TableParams>") << QStringLiteral("<thead>")
    << QStringLiteral("<tr>") << th(ViewText::tr("Coefficient")) << th(ViewText::tr("Value"))
    << th(ViewText::tr("Std.Dev.")) << QStringLiteral("</tr>") << QStringLiteral("</thead>");
  for (int i = 0; i < 10; ++i) {
    // These subheadings must come before the zero test below; otherwise a curve whose first
    // coefficient is 0 would lose its heading.
    if (model == 1 && (i == 0 || i == 5))
      l << QStringLiteral("<tr><td colspan=3><i>") +
               (i == 0 ? ViewText::tr("low energy curve:") : ViewText::tr("high energy curve:")) +
               QStringLiteral("</i></td></tr>");
    // A coefficient of exactly 0 gets no row, so slots that the getters leave untouched do not
    // appear.
    if (v[i] == 0.0) continue;
    // The uncertainty is scaled by k like the other sections; one that is not positive is shown as
    // a dash rather than as zero.
    l << QStringLiteral("<tr>") << QStringLiteral("<td> a<sub>%1</sub> </td>").arg(i)
      << QStringLiteral("<td> %L1 </td>").arg(v[i], 15, 'E', 6)
      << (u[i] > 0.0 ? QStringLiteral("<td> %L1 </td>").arg(k * u[i], -15, 'E', 6)
                     : QStringLiteral("<td> -- </td>"))
      << QStringLiteral("</tr>");
  }
  l << QStringLiteral("</table>") << QStringLiteral("<br /><br />");

  l << QStringLiteral("<b>") + ViewText::tr("Calibration points:") + QStringLiteral("</b>")
    << QStringLiteral("<table class=TableRes>") << QStringLiteral("<thead>")
    << QStringLiteral("<tr>") << th(ViewText::tr("Label"))
    << th(ViewText::tr("Energy"), "<br>[keV]</th>")
    << th(ViewText::tr("Calculated efficiency"), "<br>[%]</th>")
    << th(ViewText::tr("Fitted efficiency"), "<br>[%]</th>")
    << QStringLiteral("<th>") + ViewText::tr("Relative") + QStringLiteral("<br>") +
           ViewText::tr("difference") + QStringLiteral("<br>[%]</th>")
    << QStringLiteral("</tr>") << QStringLiteral("</thead>");
  // Efficiencies are stored as fractions and shown in percent, hence the factor 100 on values and
  // uncertainties alike. The relative column divides the stored residual by the calculated
  // efficiency: 0.001 over 0.02 prints as 5 percent.
  for (const stEfficiencyPoint& p : group.points) {
    if (!p.include) continue;
    // Without a calculated efficiency there is nothing to compare with.
    const QString relative = p.efficiency.value != 0.0
                                 ? QStringLiteral("<td> ") +
                                       number(100.0 * p.residual / p.efficiency.value, 'E', 3) +
                                       QStringLiteral(" </td>")
                                 : QStringLiteral("<td> -- </td>");
    l << QStringLiteral("<tr>") << QStringLiteral("<td> ") + esc(p.label) + QStringLiteral(" </td>")
      << pairCell(p.energy.value, k * p.energy.uncertainty, 'F', 3, 10)
      << pairCell(100.0 * p.efficiency.value, 100.0 * k * p.efficiency.uncertainty, 'F', 3, 10)
      << pairCell(100.0 * p.fittedEfficiency.value, 100.0 * k * p.fittedEfficiency.uncertainty, 'F',
                  3, 10)
      << relative << QStringLiteral("</tr>");
  }
  l << QStringLiteral("</table>");

  QString goodness;
  double r2 = 0, r2red = 0, chi2 = 0;
  // The two figures are read independently, so either may appear without the other. When both
  // calls fail, no line is added.
  if (gxCALEffGetR2(doc, &r2, &r2red) == 0)
    goodness += ViewText::tr("Fit goodness") +
                QStringLiteral(": R<sup>2</sup> = %L1; R<sup>2</sup><sub>red</sub> = %L2; ")
                    .arg(r2, 0, 'F', 4)
                    .arg(r2red, 0, 'F', 4);
  if (gxCALEffGetChi2(doc, &chi2) == 0)
    goodness += QStringLiteral("&chi;<sup>2</sup><sub>red</sub> = %L1;").arg(chi2, 0, 'F', 4);
  if (!goodness.isEmpty()) l << goodness;
  l << QStringLiteral("<br /><br />");

  int rois = 0;
  // This last table covers the peaks in the document's regions, not the calibration points, and is
  // left out altogether when there are no regions.
  if (gxROIGetNoOfRois(doc, &rois) == 0 && rois > 0) {
    std::vector<void*> handles(static_cast<size_t>(rois), nullptr);
    int count = 0;
    gxROIGetHandlersN(doc, handles.data(), rois, &count);
    // The buffer has room for exactly rois handles, so the returned count is capped before it is
    // used as a loop limit.
    count = qMin(count, rois);
    l << QStringLiteral("<b>") + ViewText::tr("Efficiency for included peaks:") +
             QStringLiteral("</b>")
      << QStringLiteral("<table class=TableRes>") << QStringLiteral("<thead>")
      << QStringLiteral("<tr>") << th(ViewText::tr("Label"))
      << th(ViewText::tr("Position"), "<br>[chn]</th>")
      << th(ViewText::tr("Energy"), "<br>[keV]</th>")
      << th(ViewText::tr("Calculated efficiency"), "<br>[%]</th>")
      << th(ViewText::tr("Identified nuclide"), "<br>(NID)</th>") << QStringLiteral("</tr>")
      << QStringLiteral("</thead>");
    bool fromCalibration = false;
    for (int r = 0; r < count; ++r) {
      int n = 1;
      // The type value serves as the number of peaks in the region and sizes the buffer below. A
      // region whose type cannot be read, or is not positive, is passed over.
      if (gxROIGetType(doc, handles[static_cast<size_t>(r)], &n) != 0 || n <= 0) continue;
      std::vector<stDataHolder> peaks(static_cast<size_t>(n));
      int got = 0;
      gxROIGetPeaksN(doc, handles[static_cast<size_t>(r)], peaks.data(), n, &got);
      // The returned count is capped to the buffer size, as for the handles.
      for (int i = 0; i < qMin(got, n); ++i) {
        const stDataHolder& pos = peaks[static_cast<size_t>(i)];
        QString label;
        // A peak is addressed by its position in channels: the same value goes to the label, fit
        // and nuclide calls.
        gxPEAKGetLabel(doc, pos.value, &label);
        stFitResults fit;
        // A peak whose fit results cannot be read gets no row at all.
        if (gxPEAKGetFitResults(doc, pos.value, &fit) != 0) continue;
        double e = fit.energy.value, eu = fit.energy.uncertainty;
        bool derived = false;
        // Written as a negated comparison so that a NaN energy is replaced too. The energy is then
        // derived from the channel through the energy calibration, and the row gets an asterisk
        // that the footnote under the table explains.
        if (!(e > 0.0)) {
          e = eu = 0.0;
          gxCALEnGetEnOfChnWithUnc(doc, pos.value, pos.uncertainty, &e, &eu);
          derived = fromCalibration = true;
        }
        double eff = 0, effu = 0;
        // The efficiency is looked up at the energy settled just above, fitted or derived; if it
        // cannot be calculated, the peak is dropped from the table.
        if (gxCALEffGetEffOfEn(doc, e, eu, &eff, &effu) != 0) continue;
        bool identified = false;
        stNucLib lib;
        // Both are needed: the call must succeed and the peak must be marked as identified.
        // Otherwise the library entry is not used and the cell says so in red.
        const bool assigned =
            gxPEAKGetNucLibData(doc, pos.value, &identified, &lib) == 0 && identified;
        QStringList row;
        row << QStringLiteral("<tr>")
            << QStringLiteral("<td> ") + esc(label) + QStringLiteral(" </td>")
            << pairCell(pos.value, k * pos.uncertainty, 'F', 3, 10)
            << QStringLiteral("<td> ") + pairText(e, k * eu, 'F', 3, 10) +
                   (derived ? QStringLiteral(" *") : QStringLiteral(" ")) + QStringLiteral("</td>")
            << pairCell(100.0 * eff, 100.0 * k * effu, 'F', 3, 10)
            << (assigned ? QStringLiteral("<td> ") + esc(lib.label) + QStringLiteral(" </td>")
                         : QStringLiteral("<td><FONT COLOR='#ff0000'>") +
                               ViewText::tr("Not identified") + QStringLiteral("</font></td>"))
            << QStringLiteral("</tr>");
        // The row is collected in its own list so that the shading touches this row only, before
        // it joins the section.
        if (!assigned) shadeRow(&row, QStringLiteral("#FFF0F0"));
        l << row;
      }
    }
    l << QStringLiteral("</table>");
    if (fromCalibration)
      l << QStringLiteral("* ") +
               ViewText::tr("Value from energy calibration since the peak is not fitted.");
    l << QStringLiteral("<br /><br />\n");
  }
  return joined(l);
}

QString reportAllCalibrations(const ReportContext& c) {
  // The order is fixed: energy, FWHM, efficiency. Each section checks the document itself, so an
  // unreadable one gives an empty string from all three.
  return reportEnergyCalibration(c) + reportFwhmCalibration(c) + reportEfficiencyCalibration(c);
}

}  // namespace reports
