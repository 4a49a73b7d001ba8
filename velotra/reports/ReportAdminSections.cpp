// The administrative sections: sample, setup, measurement, user,
// signatures, detector and certificate, read through the gx API.
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include "CDetector.h"
#include "HarlinAdminRecords.h"
#include "PageSections.h"
#include "ReportHtml.h"
#include "SpectrumExchange.h"
#include "UnitsTexts.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace reports {

namespace {

QString shortDateTime(const QDateTime& t) { return QLocale().toString(t, QLocale::ShortFormat); }

void openTable(QStringList* lines) { *lines << QStringLiteral("<table>"); }
void closeTable(QStringList* lines) { *lines << QStringLiteral("</table>") << QStringLiteral("<br /><br />"); }

// "<tr>", "<td>label</td>", value cell, "</tr>"; value cells as given.
void appendRow(QStringList* lines, const QString& labelCell, const QString& valueCell) {
  *lines << QStringLiteral("<tr>") << labelCell << valueCell << QStringLiteral("</tr>");
}
QString labelCell(const QString& label) { return QStringLiteral("<td>") + label + QStringLiteral("</td>"); }
// The 25% here and the 75% of wideValueCell share out the table's width; given in a first row they
// hold for the column, so later rows can use the plain cells.
QString wideLabelCell(const QString& label) {
  return QStringLiteral("<td width=\"25%\">") + label + QStringLiteral("</td>");
}
// The value is not escaped here: text read from the document has to pass through esc() first,
// while cells built from numbers with the plus-minus entity must not, or the entity would show as
// letters.
QString valueCell(const QString& value) { return QStringLiteral("<td>") + value + QStringLiteral("</td>"); }
QString wideValueCell(const QString& value) {
  return QStringLiteral("<td width=\"75%\">") + value + QStringLiteral("</td>");
}

struct Sample {
  QString id, op, material, composition;
  int category = 0, geometry = 0;
  QDateTime date;
};

// The getters' return codes are not looked at: a field that a getter leaves alone keeps the
// default of Sample, which is empty text, 0 or an invalid date, and the section shows it as such.
Sample readSample(void* h) {
  Sample s;
  gxSAMGetSampleID(h, &s.id);
  gxSAMGetSampleOperator(h, &s.op);
  gxSAMGetSampleCategory(h, &s.category);
  gxSAMGetSampleType(h, &s.geometry);
  gxSAMGetSampleDateTime(h, &s.date);
  gxSAMGetSampleMaterial(h, &s.material);
  gxSAMGetSampleComposition(h, &s.composition);
  return s;
}

// The heading and the four rows the full and the short sample section share. The table is left
// open: reportSample appends more rows, reportSampleShort none, and each then calls closeTable.
QStringList sampleHead(const Sample& s) {
  QStringList lines;
  appendHead(&lines, ViewText::tr("Sample report"));
  openTable(&lines);
  appendRow(&lines, QStringLiteral("<td width=\"25%\">ID:</td>"), wideValueCell(esc(s.id)));
  appendRow(&lines, labelCell(ViewText::tr("Operator:")), valueCell(esc(s.op)));
  appendRow(&lines, labelCell(ViewText::tr("Category:")), valueCell(sampleTypeText(s.category)));
  appendRow(&lines, labelCell(ViewText::tr("Type:")), valueCell(sampleGeometryText(s.geometry)));
  return lines;
}

}  // namespace

// Numbers follow the default locale through %L. In an English one, 1500 with 20 and "g" gives
// 1,500.00 and 20.00 g with the plus-minus entity between them. The unit goes in unescaped, so it
// must be fit for HTML.
QString valueWithUncertainty(double value, double uncertainty, const QString& unit) {
  // Two decimals where the uncertainty is a unit or more; below that the
  // decimals the uncertainty needs, in fixed point as a person reads a mass
  // (never "1.00E+00").
  if (uncertainty >= 1.0)
    return QStringLiteral("%L1 &plusmn; %L2 %3")
        .arg(value, 0, 'f', 2)
        .arg(uncertainty, 0, 'f', 2)
        .arg(unit);
  // An uncertainty below 1 ends here, and so does 0, which reportSample passes on when no
  // uncertainty was filled in.
  return readableWithUncertainty(value, uncertainty, QStringLiteral(" &plusmn; ")) +
         QLatin1Char(' ') + unit;
}

// An unreadable document gives empty text, not an error, so the tag simply vanishes from the page;
// the other sections here do the same.
QString reportSample(const ReportContext& c) {
  if (!readable(c)) return QString();
  void* h = c.document;
  const Sample s = readSample(h);
  QStringList lines = sampleHead(s);
  appendRow(&lines, labelCell(ViewText::tr("Date/time:")), valueCell(shortDateTime(s.date)));
  // Geometry 1 ends the table with the date: the mass, volume and density are not even read, and
  // the material is left out.
  if (s.geometry != 1) {
    QString composition = s.composition;
    // A line break in the composition becomes a plus, so that the parts stand on one line: "SiO2"
    // and "CaO" parted by a newline read "SiO2 + CaO".
    composition.replace(QLatin1String("\r"), QLatin1String(" + ")).replace(QLatin1String("\n"), QLatin1String(" + "));
    lines << QStringLiteral("<tr>") << labelCell(ViewText::tr("Material:"));
    if (!s.material.isEmpty() && !composition.isEmpty())
      lines << QStringLiteral("<td>%1 (%2)</td>").arg(esc(s.material), esc(composition));
    lines << QStringLiteral("</tr>");

    // Set to 0 first because the calls' results are not checked: a quantity a call leaves unset is
    // shown as 0 and not as whatever the stack held.
    double mass = 0, massU = 0, volume = 0, volumeU = 0, density = 0, densityU = 0;
    int massUnit = 0, volumeUnit = 0;
    gxSAMGetSampleMass(h, &mass, &massU, &massUnit);
    gxSAMGetSampleVolume(h, &volume, &volumeU, &volumeUnit);
    gxSAMGetSampleDensity(h, &density, &densityU);
    // How many base units one display unit holds; dividing by it turns the stored figure into the
    // chosen unit, and the same factor goes to the uncertainty so that the two stay comparable.
    const double mf = massUnitFactor(massUnit), vf = volumeUnitFactor(volumeUnit);
    appendRow(&lines, labelCell(ViewText::tr("Mass:")),
              valueCell(valueWithUncertainty(mass / mf, massU / mf, massUnitName(massUnit))));
    appendRow(&lines, labelCell(ViewText::tr("Volume:")),
              valueCell(valueWithUncertainty(volume / vf, volumeU / vf, volumeUnitName(volumeUnit))));
    // Density is mass over volume, so its factor is the volume's over the mass's. With mf = 1000
    // and vf = 1, a stored 2.5 becomes 2.5 * 0.001 = 0.0025 in the unit named on the row.
    const double df = vf / mf;
    appendRow(&lines, labelCell(ViewText::tr("Density:")),
              valueCell(valueWithUncertainty(density * df, densityU * df,
                                             massUnitName(massUnit) + QLatin1Char('/') + volumeUnitName(volumeUnit))));
  }
  closeTable(&lines);
  return joined(lines);
}

QString reportSampleShort(const ReportContext& c) {
  if (!readable(c)) return QString();
  QStringList lines = sampleHead(readSample(c.document));
  closeTable(&lines);
  return joined(lines);
}

QString reportExperimentalSetup(const ReportContext& c) {
  if (!readable(c)) return QString();
  QStringList lines;
  appendHead(&lines, ViewText::tr("Experimental setup report"));
  QString id, name, comments;
  double distance = 0;
  // Any result but 0 means no setup was had; the section then keeps its heading and says so, and
  // no table is opened that would need closing.
  if (gxEXPSetupGet(c.document, &id, &name, &comments, &distance) != 0) {
    lines << ViewText::tr("No experimental setup settings found");
    return joined(lines);
  }
  openTable(&lines);
  appendRow(&lines, QStringLiteral("<td width=\"25%\">ID:</td>"), wideValueCell(esc(id)));
  appendRow(&lines, labelCell(ViewText::tr("Name:")), valueCell(esc(name)));
  appendRow(&lines, labelCell(ViewText::tr("Comments:")), valueCell(esc(comments)));
  appendRow(&lines, labelCell(ViewText::tr("Distance sample-to-detector:")),
            QStringLiteral("<td>%L1 cm</td>").arg(distance, 0, 'f', 2));
  closeTable(&lines);
  return joined(lines);
}

QString reportMeasurement(const ReportContext& c) {
  if (!readable(c)) return QString();
  void* h = c.document;
  QString id, op, comments;
  QDateTime start, stop;
  QStringList tags;
  double live = 0, real = 0;
  gxMESGetID(h, &id);
  gxMESGetOpName(h, &op);
  gxSPCGetAcqTimes(h, &live, &real);
  gxMESGetStart(h, &start);
  gxMESGetStop(h, &stop);
  gxMESGetComments(h, &comments);
  gxMESGetTags(h, &tags);
  // Escaped one by one before they are joined, so the comma and blank between them stay the
  // report's own.
  for (QString& t : tags) t = esc(t);

  QStringList lines;
  appendHead(&lines, ViewText::tr("Measurement report"));
  openTable(&lines);
  appendRow(&lines, wideLabelCell(ViewText::tr("ID:")), wideValueCell(esc(id)));
  appendRow(&lines, labelCell(ViewText::tr("Operator:")), valueCell(esc(op)));
  appendRow(&lines, labelCell(ViewText::tr("Live time:")), QStringLiteral("<td>%L1 s</td>").arg(live, 0, 'f', 2));
  appendRow(&lines, labelCell(ViewText::tr("Real time:")), QStringLiteral("<td>%L1 s</td>").arg(real, 0, 'f', 2));
  // The closing percent sign survives arg(), which takes only a % followed by a digit, or by L and
  // a digit, as a place for a value.
  appendRow(&lines, labelCell(ViewText::tr("Dead time:")),
            QStringLiteral("<td>%L1 %</td>").arg(deadTimePercent(live, real), 0, 'f', 2));
  appendRow(&lines, labelCell(ViewText::tr("Start date/time:")), valueCell(measurementStartText(start)));
  appendRow(&lines, labelCell(ViewText::tr("Stop date/time:")), valueCell(measurementStartText(stop)));
  appendRow(&lines, labelCell(ViewText::tr("Comments:")), valueCell(esc(comments)));
  appendRow(&lines, labelCell(ViewText::tr("Tags:")), valueCell(tags.join(QStringLiteral(", "))));
  closeTable(&lines);
  return joined(lines);
}

namespace {
// The sample, the spectrum file and the measurement, as plain text; "not
// given" for what the document does not hold. The measurement is named by
// its ID and its start, either of them where the other is missing, and by
// its live time where it has neither.
struct Identity {
  QString sample, file, measured;
};

// Returns false only for an unreadable document. An ID "M-12" with a valid start gives "M-12,
// started" and the moment; with neither and a live time of 600, "live time 600.00 s"; with nothing
// at all, "not given".
bool identityOf(const ReportContext& c, Identity* out) {
  if (!readable(c)) return false;
  void* h = c.document;
  QString sample, measurement;
  QDateTime start;
  double live = 0, real = 0;
  gxSAMGetSampleID(h, &sample);
  gxMESGetID(h, &measurement);
  gxMESGetStart(h, &start);
  gxSPCGetAcqTimes(h, &live, &real);
  const QString notGiven = ViewText::tr("not given");
  auto given = [&](const QString& v) { return v.trimmed().isEmpty() ? notGiven : v.trimmed(); };
  out->sample = given(sample);
  out->file = given(QFileInfo(c.documentPath).fileName());
  QStringList measured;
  if (!measurement.trimmed().isEmpty()) measured << measurement.trimmed();
  // A valid start is added to the ID, while the live time steps in only where the list is still
  // empty and the time is above 0, so a zero is never reported as a measurement.
  if (start.isValid())
    measured << ViewText::tr("started") + QLatin1Char(' ') + measurementStartText(start);
  else if (measured.isEmpty() && live > 0)
    measured << ViewText::tr("live time") + QStringLiteral(" %L1 s").arg(live, 0, 'f', 2);
  out->measured = measured.isEmpty() ? notGiven : measured.join(QStringLiteral(", "));
  return true;
}
}  // namespace

QString reportIdentity(const ReportContext& c) {
  Identity id;
  if (!identityOf(c, &id)) return QString();
  QStringList lines;
  // The class is written without quotes because decorateTables looks for exactly this text when it
  // borders the tables for the pane.
  lines << QStringLiteral("<table class=TableParams>");
  appendRow(&lines, wideLabelCell(ViewText::tr("Sample:")), wideValueCell(esc(id.sample)));
  appendRow(&lines, labelCell(ViewText::tr("Spectrum file:")), valueCell(esc(id.file)));
  appendRow(&lines, labelCell(ViewText::tr("Measurement:")), valueCell(esc(id.measured)));
  closeTable(&lines);
  return joined(lines);
}

QString reportIdentityLine(const ReportContext& c) {
  Identity id;
  if (!identityOf(c, &id)) return QString();
  // Not HTML: whoever puts this line into a page has to escape it first, as withIdentity does for
  // the title.
  return ViewText::tr("Sample:") + QLatin1Char(' ') + id.sample + QStringLiteral(" \u00b7 ") +
         ViewText::tr("Spectrum file:") + QLatin1Char(' ') + id.file + QStringLiteral(" \u00b7 ") +
         ViewText::tr("Measurement:") + QLatin1Char(' ') + id.measured;
}

QString reportUser(const ReportContext& c) {
  if (!readable(c)) return QString();
  const stUserData& u = c.user;
  QStringList lines;
  appendHead(&lines, ViewText::tr("User signed in"));
  openTable(&lines);
  // The labels are only marked for translation here and looked up by ViewText::tr in the loop, so
  // the table can hold plain literals. The values are escaped while the table is filled, hence the
  // loop passes them on unchanged.
  const struct {
    const char* label;
    QString value;
  } rows[] = {{QT_TRANSLATE_NOOP("TovrinSplitWidget", "First name:"), esc(u.name)},
              {QT_TRANSLATE_NOOP("TovrinSplitWidget", "Family name:"), esc(u.familyname)},
              {QT_TRANSLATE_NOOP("TovrinSplitWidget", "Username:"), esc(u.username)},
              {QT_TRANSLATE_NOOP("TovrinSplitWidget", "Institution:"), esc(u.institution)},
              {QT_TRANSLATE_NOOP("TovrinSplitWidget", "Department:"), esc(u.department)},
              {QT_TRANSLATE_NOOP("TovrinSplitWidget", "Comments:"), esc(u.comments)},
              {QT_TRANSLATE_NOOP("TovrinSplitWidget", "Privileges:"), esc(credentialsText(u.credentials))}};
  for (const auto& r : rows) appendRow(&lines, labelCell(ViewText::tr(r.label)), valueCell(r.value));
  closeTable(&lines);
  return joined(lines);
}

QString reportSignatures(const ReportContext& c) {
  if (!readable(c)) return QString();
  void* h = c.document;
  QString measuredBy, sampledBy;
  gxMESGetOpName(h, &measuredBy);
  gxSAMGetSampleOperator(h, &sampledBy);
  QDateTime measured, sampled;
  // A date is shown only when its call returned 0; otherwise nothing follows the label, as with
  // the approval date.
  const QString measuredText = gxMESGetStart(h, &measured) == 0 ? measurementStartText(measured) : QString();
  const QString sampledText = gxSAMGetSampleDateTime(h, &sampled) == 0 ? shortDateTime(sampled) : QString();

  const QString cell = QStringLiteral("<td style=\"padding:0 15px 0 15px;\">");
  // One cell of label and value. The value goes in as given, which is why the operators' names are
  // escaped at the call.
  auto signed_ = [&](const QString& label, const QString& value) {
    return cell + label + QLatin1Char(' ') + value + QStringLiteral("</td>");
  };
  QStringList lines;
  appendHead(&lines, ViewText::tr("Signatures"));
  lines << QStringLiteral("<br /><br />") << QStringLiteral("<table width=\"100%\">");
  lines << QStringLiteral("<tr>");
  for (int i = 0; i < 3; ++i) lines << cell + QStringLiteral("<hr></td>");
  lines << QStringLiteral("</tr>") << QStringLiteral("<tr>") << signed_(ViewText::tr("Measured by:"), esc(measuredBy))
        << signed_(ViewText::tr("Sampled by:"), esc(sampledBy)) << signed_(ViewText::tr("Approved by:"), QString())
        << QStringLiteral("</tr>") << QStringLiteral("<tr>") << signed_(ViewText::tr("Measurement date:"), measuredText)
        << signed_(ViewText::tr("Sampling date:"), sampledText) << signed_(ViewText::tr("Approval date:"), QString())
        << QStringLiteral("</tr>");
  closeTable(&lines);
  return joined(lines);
}

QString reportDetector(const ReportContext& c) {
  if (!readable(c)) return QString();
  void* h = c.document;
  int type = 0;
  QString name, crystal, serial, model, maker, comments;
  gxDETGetDetectorData(h, &type, &name, &crystal, &serial, &model, &maker, &comments);
  CDetector::detCert cert;
  gxDETGetDetectorCertificate(h, &cert);

  QStringList resolutions;
  // Each point holds a nuclide library key in x and the width in keV in y. label carries the
  // format in and the finished text out; a key the library cannot name is skipped with its value.
  for (const QPointF& p : cert.resolutionPoints) {
    QString label = QStringLiteral("FWHM@%s-%a [%e] = ");
    if (gxNUKGetNucLibLabelFormatted(h, static_cast<int>(p.x()), 1, &label) != 0) continue;
    resolutions << esc(label) + QStringLiteral("%L1 keV").arg(p.y(), 0, 'f', 3);
  }

  // A spectrum file that names no detector leaves the document with the
  // default type and its crystal; reporting those would claim a detector
  // nobody said was used.
  const bool named = !(name.trimmed().isEmpty() && serial.trimmed().isEmpty() &&
                       model.trimmed().isEmpty() && maker.trimmed().isEmpty());
  const QString notGiven = ViewText::tr("not given");

  QStringList lines;
  appendHead(&lines, ViewText::tr("Detector report"));
  openTable(&lines);
  appendRow(&lines, labelCell(ViewText::tr("Type:")),
            valueCell(named ? detectorTypeText(type) : notGiven));
  appendRow(&lines, labelCell(ViewText::tr("Name:")), valueCell(named ? esc(name) : notGiven));
  appendRow(&lines, labelCell(ViewText::tr("Crystal:")),
            valueCell(named ? esc(crystal) : notGiven));
  // These three rows need no test of named: it is false only when name, serial number, model and
  // manufacturer are all blank, so nothing would be shown here anyway.
  appendRow(&lines, labelCell(ViewText::tr("Serial number:")), valueCell(esc(serial)));
  appendRow(&lines, labelCell(ViewText::tr("Model:")), valueCell(esc(model)));
  appendRow(&lines, labelCell(ViewText::tr("Manufacturer:")), valueCell(esc(maker)));
  appendRow(&lines, labelCell(ViewText::tr("Recommended bias voltage:")),
            QStringLiteral("<td>+%L1 Vdc</td>").arg(cert.biasVoltage, 0, 'f', 2));
  appendRow(&lines, labelCell(ViewText::tr("Certification date:")),
            QStringLiteral("<td>%L1</td>").arg(QLocale().toString(cert.date, QLocale::ShortFormat)));
  if (!resolutions.isEmpty())
    appendRow(&lines, labelCell(ViewText::tr("Reference resolution:")), valueCell(resolutions.join(QStringLiteral("; "))));
  if (!cert.referenceDocument.isEmpty())
    appendRow(&lines, labelCell(ViewText::tr("Reference document:")), valueCell(esc(cert.referenceDocument)));
  appendRow(&lines, labelCell(ViewText::tr("Comments:")), valueCell(esc(comments)));
  closeTable(&lines);
  return joined(lines);
}

// Past the readable test it can end early in three cases, each with its own sentence: no
// certificate, one whose data cannot be had, and one without nuclide lines, where the
// certificate's own table is already written.
QString reportCertificate(const ReportContext& c) {
  if (!readable(c)) return QString();
  void* h = c.document;
  QStringList lines;
  appendHead(&lines, ViewText::tr("Certificate report"));
  bool present = false;
  if (gxCERTIsCertificate(h, &present) != 0 || !present) {
    lines << QStringLiteral("<br>") + ViewText::tr("No certificate available for this document.");
    return joined(lines);
  }
  // gxCERTGetDataN is told one size for all four buffers, so each must have the 4096 bytes passed
  // below. They are zero-filled and read up to the first zero byte, so a field left alone gives
  // empty text.
  QByteArray id(4096, '\0'), name(4096, '\0'), comments(4096, '\0'), updated(4096, '\0');
  if (gxCERTGetDataN(h, id.data(), name.data(), comments.data(), updated.data(), 4096) != 0) {
    lines << QStringLiteral("<br>") + ViewText::tr("No valid certificate data available.");
    return joined(lines);
  }
  auto text = [](const QByteArray& b) { return QString::fromUtf8(b.constData()).trimmed(); };
  openTable(&lines);
  appendRow(&lines, QStringLiteral("<td width=\"25%\">ID:</td>"), wideValueCell(esc(text(id))));
  appendRow(&lines, wideLabelCell(ViewText::tr("Name:")), wideValueCell(esc(text(name))));
  // Parsed as ISO 8601 and written in the locale's form; a text that does not parse gives an empty
  // cell.
  appendRow(&lines, labelCell(ViewText::tr("Last update:")),
            valueCell(shortDateTime(QDateTime::fromString(text(updated), Qt::ISODate))));
  appendRow(&lines, labelCell(ViewText::tr("Comments:")), valueCell(esc(text(comments))));
  lines << QStringLiteral("</table>") << QStringLiteral("<br />");

  int count = 0;
  if (gxCERTGetNoOfLines(h, &count) != 0 || count <= 0) {
    lines << ViewText::tr("No certificate nuclide lines have been included...");
    return joined(lines);
  }
  // Activities are stored in a base unit and shown in the preferred one. If one shown unit holds
  // 1000 base units, factor is 0.001 and 2500 is shown as 2.5; without the preference, unit 0 is
  // used.
  const int unit = VelotraSettings().value(QStringLiteral("preferences/model/units/activity"), 0).toInt();
  const double factor = 1.0 / activityUnitFactor(unit);
  const QString unitName = activityUnitName(unit);

  // Nine headings, in the order of the nine cells each line appends below; a column has to be
  // added or removed in both places.
  lines << QStringLiteral("<table class=TableRes>") << QStringLiteral("<thead>") << QStringLiteral("<tr>")
        << QStringLiteral("<th>") + ViewText::tr("Nuclide") + QStringLiteral("</th>")
        << QStringLiteral("<th>") + ViewText::tr("Energy") + QStringLiteral("<br>[keV]</th>")
        << QStringLiteral("<th>") + ViewText::tr("Intensity") + QStringLiteral("<br>[%]</th>")
        << QStringLiteral("<th>") + ViewText::tr("Half life") + QStringLiteral("<br>[") +
               ViewText::tr("as published") + QStringLiteral("]</th>")
        << QStringLiteral("<th>") + ViewText::tr("Ref. source activity") + QStringLiteral("<br>[%1]</th>").arg(unitName)
        << QStringLiteral("<th>") + ViewText::tr("@Measurment activity") + QStringLiteral("<br>[%1]</th>").arg(unitName)
        << QStringLiteral("<th>") + ViewText::tr("Ref. source date/time") + QStringLiteral("</th>")
        << QStringLiteral("<th>") + ViewText::tr("Ref. source SN/ID") + QStringLiteral("</th>")
        << QStringLiteral("<th>") + ViewText::tr("Ref. document") + QStringLiteral("</th>") << QStringLiteral("</tr>")
        << QStringLiteral("</thead>");
  // A line that cannot be read is left out without a trace, so the table may be shorter than
  // count.
  for (int i = 0; i < count; ++i) {
    stCertificateLine l;
    if (gxCERTGetLine(h, i, &l) != 0) continue;
    QString label = QStringLiteral("%s-%a");
    if (gxNUKGetNucLibLabelFormatted(h, l.libraryKey, l.radiationType, &label) != 0) label.clear();
    // Energy, intensity and activities at or below 0 are taken as not given and shown as
    // kMissingCell rather than as a number.
    lines << QStringLiteral("<tr>")
          << (label.isEmpty() ? kMissingCell : QStringLiteral("<td> %1 </td>").arg(esc(label)))
          << (l.energy.value > 0.0 ? pairCell(l.energy.value, l.energy.uncertainty, 'f', 3, 10) : kMissingCell)
          << (l.intensity.value > 0.0
                  ? QStringLiteral("<td >") + pairText(l.intensity.value, l.intensity.uncertainty, 'f', 3, 10) +
                        QStringLiteral(" </td>")
                  : kMissingCell)
          << (l.halfLifeText.isEmpty() ? kMissingCell : valueCell(esc(l.halfLifeText)))
          << (l.activity.value > 0.0
                  ? pairCell(l.activity.value * factor, l.activity.uncertainty * factor, 'e', 3, 10)
                  : kMissingCell)
          << (l.activityAtMeasurement.value > 0.0
                  ? pairCell(l.activityAtMeasurement.value * factor, l.activityAtMeasurement.uncertainty * factor, 'e',
                             3, 10)
                  : kMissingCell)
          << valueCell(shortDateTime(l.referenceDate)) << valueCell(esc(l.serialNumber))
          << valueCell(esc(QFileInfo(l.referenceDocument).fileName())) << QStringLiteral("</tr>");
  }
  closeTable(&lines);
  return joined(lines);
}

}  // namespace reports
