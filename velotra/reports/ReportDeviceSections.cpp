// The sections of the analyser that acquired the spectrum. They read the
// document's copy of the device settings only, never the device itself.
#include <QDate>
#include <QLocale>
#include <cmath>

#include "DeviceFineGain.h"
#include "HarlinAdminRecords.h"
#include "PageSections.h"
#include "ReportHtml.h"
#include "SpectrumExchange.h"
#include "UnitsTexts.h"
#include "gx.h"

namespace reports {

namespace {

// Starts from the default record and reads into a separate variable, so a document that is not
// readable, or a read that fails, still yields a complete record. Nothing a failed call may have
// written reaches the sections.
stDevice readDevice(const ReportContext& c) {
  stDevice d = defaultDeviceRecord();
  if (readable(c)) {
    stDevice read;
    if (gxDEVGetDevice(c.document, &read) == 0) d = read;
  }
  return d;
}

// Bits count from 0 at the low end; the sections ask for numbers 4 to 11. With capabilities 0x210,
// bit 4 gives 0x21 & 1 = 1 and bit 5 gives 0x10 & 1 = 0.
bool hasBit(const stDevice& d, int bit) { return (d.capabilities >> bit) & 1; }

// Shaping times are stored as numbers of ADC samples and are multiplied by this factor for
// display. A rate of 50000000 gives 0.02, so a rise time of 300 samples shows as 6.00. A rate of 0
// would divide by zero and takes 0.04 instead.
double microsecondsPerSample(const stDevice& d) { return d.adcRate == 0 ? 0.04 : 1000000.0 / d.adcRate; }

// Text that does not parse as a date, such as a free-form entry, is shown escaped instead of being
// dropped. A valid date comes out in the short format of the current locale.
QString yyyymmdd(const QString& text) {
  const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
  return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : esc(text);
}

// The parameter table: header row, then rows of which the first is wide.
class ParameterTable {
 public:
  // The opening tags go straight into the caller's list, so lines the caller adds before close()
  // land inside this table. The order of calls is the order in the page.
  explicit ParameterTable(QStringList* lines) : lines_(lines) {
    *lines_ << QStringLiteral("<table>") << QStringLiteral("<tr>")
            << QStringLiteral("<th><b><u>") + ViewText::tr("Parameter") + QStringLiteral("</u></b></th>")
            << QStringLiteral("<th><b><u>") + ViewText::tr("Value") + QStringLiteral("</u></b></th>")
            << QStringLiteral("</tr>");
  }
  // cell: the value cell after its opening "<td>" (or "<td width=...>").
  void row(const QString& label, const QString& cell) {
    *lines_ << QStringLiteral("<tr>")
            << (first_ ? QStringLiteral("<td width=\"25%\">") : QStringLiteral("<td>")) + label + QStringLiteral("</td>")
            << (first_ ? QStringLiteral("<td width=\"75%\">") : QStringLiteral("<td>")) + cell << QStringLiteral("</tr>");
    // The widths are set once, on the first row, and the later rows follow the columns it has laid
    // out.
    first_ = false;
  }
  // No destructor does this: a section has to call it after its last row, or the table stays open.
  void close() { *lines_ << QStringLiteral("</table>") << QStringLiteral("<br /><br />"); }

 private:
  // Borrowed from the section, which must keep the list alive as long as the table object is in
  // use.
  QStringList* lines_;
  bool first_ = true;
};

QString noInformation() { return QStringLiteral("<br>") + ViewText::tr("No MCA information available."); }

// Without the title the file note is left out as well. reportMcaSettingsAll depends on this, since
// it writes the title and the note once for the sections it combines.
void appendTitle(QStringList* lines, bool withTitle, const QString& title, const stDevice& d) {
  if (!withTitle) return;
  appendHead(lines, title);
  if (!d.serialNumber.isEmpty() && !d.settingsFileName.isEmpty())
    appendFileNote(lines, ViewText::tr("NOTE: Settings were loaded from file"), d.settingsFileName);
}

// Exactly 1 counts as on; other values, negative ones included, read as off.
QString onOff(int v) { return v == 1 ? ViewText::tr("On") : ViewText::tr("Off"); }

// A device counter as a rate: the reset counter counts over the real time,
// the input counter gives its rate itself.
QString counterRate(const ReportContext& c, const stDevice& d, int (*read)(void*, int*), bool perRealTime) {
  // Without capability bit 4 the counter is not read at all.
  if (!hasBit(d, 4)) return QStringLiteral("NA");
  double live = 0, real = 0;
  if (readable(c)) gxSPCGetAcqTimes(c.document, &live, &real);
  // Written as a negated comparison so that a NaN is caught along with 0. With no real time the
  // rate is given as zero, which also keeps the division below from running on 0.
  if (!(real > 0.0)) return formatWithKiloPrefix(0.0, 2);
  int count = -1;
  // A failed read becomes -1. Divided by a positive real time it stays negative, so both kinds of
  // counter end as "NA" in the last line.
  if (!readable(c) || read(c.document, &count) != 0) count = -1;
  // 500 resets over 250 s of real time give 2 per second, while an input count of 500 is already
  // the rate and is used unchanged.
  const double rate = perRealTime ? count / real : count;
  return rate >= 0.0 ? formatWithKiloPrefix(rate, 2) : QStringLiteral("NA");
}

}  // namespace

// Writes its table even when the document is not readable, using the default record and zero
// times. A non-zero mcaMode selects the MCS rows, otherwise the PHA rows appear.
QString reportDataAcquisition(const ReportContext& c) {
  const stDevice d = readDevice(c);
  const bool mcs = d.mcaMode != 0;
  QStringList lines;
  appendHead(&lines, ViewText::tr("Data Acquisition"));
  ParameterTable t(&lines);
  // The table head is written by this constructor, so the section title has to be appended before
  // it.
  QDateTime start;
  if (readable(c)) gxMESGetStart(c.document, &start);
  t.row(ViewText::tr("Device name"), QStringLiteral(" %1 </td>").arg(esc(d.name)));
  t.row(ViewText::tr("Measurement date/time"),
        QStringLiteral(" %1 </td>").arg(measurementStartText(start)));
  t.row(ViewText::tr("No of channels"), QStringLiteral(" %L1 </td>").arg(mcs ? d.mcsNumberOfChannels : d.numberOfChannels));
  t.row(ViewText::tr("MCA mode"), QStringLiteral(" %1 </td>").arg(mcs ? QStringLiteral("MCS") : QStringLiteral("PHA")));
  const QString channel = ViewText::tr("channel");
  if (mcs) {
    t.row(ViewText::tr("Dwell time"), QStringLiteral(" %L1 s</td>").arg(double(d.mcsDwellTime), 0, 'f', 2));
    t.row(ViewText::tr("SCA low limit"), QStringLiteral(" %L1 %2</td>").arg(d.mcsLowerLevel).arg(channel));
    t.row(ViewText::tr("SCA high limit"), QStringLiteral(" %L1 %2</td>").arg(d.mcsUpperLevel).arg(channel));
    // The number of sweeps is taken from loadedFlag; the status section reads the same field.
    t.row(ViewText::tr("No of sweeps"), QStringLiteral(" %L1 </td>").arg(d.loadedFlag));
  } else {
    t.row(ViewText::tr("Acquisition mode"), acquisitionPresetModeText(d.acquisitionMode) + QStringLiteral("</td>"));
    // acquisitionMode is tested bit by bit. Either of the two lowest bits brings in the preset in
    // seconds, and bit 2 below brings in the ROI count preset. The tests are independent, so a
    // value of 5 shows both groups and a value of 4 only the second.
    if (d.acquisitionMode & 3)
      t.row(ViewText::tr("Preset value"), QStringLiteral(" %L1 s</td>").arg(double(d.presetValue), 0, 'f', 2));
    if (d.acquisitionMode & 4) {
      double live = 0, real = 0;
      if (readable(c)) gxSPCGetAcqTimes(c.document, &live, &real);
      t.row(ViewText::tr("ROI low limit"), QStringLiteral(" %L1 %2</td>").arg(d.phaLowerLevel).arg(channel));
      t.row(ViewText::tr("ROI high limit"), QStringLiteral(" %L1 %2</td>").arg(d.phaUpperLevel).arg(channel));
      t.row(ViewText::tr("Preset value on counts"),
            QStringLiteral(" %L1 %2</td>").arg(d.presetCounts).arg(ViewText::tr("counts")));
      t.row(ViewText::tr("Elapsed live time"), QStringLiteral("%L1 s</td>").arg(live, 0, 'f', 2));
      t.row(ViewText::tr("Elapsed real time"), QStringLiteral("%L1 s</td>").arg(real, 0, 'f', 2));
      // The second percent sign is literal: arg() replaces a % only when a number, or L and a
      // number, follows it.
      t.row(ViewText::tr("Dead time"), QStringLiteral("%L1 %</td>").arg(deadTimePercent(live, real), 0, 'f', 2));
    }
  }
  double cps = -1, unc = 0;
  // The value is set back to -1 on failure in case the call wrote something before it failed.
  if (!readable(c) || gxSPCGetCPS(c.document, &cps, &unc) != 0) cps = -1;
  t.row(ViewText::tr("Throughput (OCR)"), formatWithKiloPrefix(cps, 2) + QStringLiteral("</td>"));
  t.row(ViewText::tr("Incoming count rate"), counterRate(c, d, gxDEVGetICR, false) + QStringLiteral("</td>"));
  // The formatted rate carries the unit "cps", which is swapped for "rps" because resets are
  // counted here. An "NA" result contains no unit and passes unchanged.
  t.row(ViewText::tr("Reset rate"),
        counterRate(c, d, gxDEVGetResets, true).replace(QLatin1String("cps"), QLatin1String("rps")) + QStringLiteral("</td>"));
  t.close();
  return joined(lines);
}

QString reportAcquisitionStatus(const ReportContext& c) {
  if (!readable(c)) return QString();
  const stDevice d = readDevice(c);
  QStringList lines;
  appendHead(&lines, ViewText::tr("Data acquisition status"));
  lines << QStringLiteral("<table>");
  // The caller passes the row tag, which lets the PHA rows be enlarged. The cell must bring its
  // own opening and closing "<td>" tags, unlike the cells given to ParameterTable::row.
  auto row = [&](const QString& open, const QString& label, const QString& cell) {
    lines << open << QStringLiteral("<td>") + label + QStringLiteral("</td>") << cell << QStringLiteral("</tr>");
  };
  if (d.mcaMode != 0) {
    const QString tr = QStringLiteral("<tr>");
    const QString channel = ViewText::tr("channel");
    row(tr, ViewText::tr("Dwell time:"), QStringLiteral("<td>%L1s</td>").arg(double(d.mcsDwellTime), 0, 'f', 2));
    row(tr, ViewText::tr("SCA low limit:"), QStringLiteral("<td>%L1 %2</td>").arg(d.mcsLowerLevel).arg(channel));
    row(tr, ViewText::tr("SCA high limit:"), QStringLiteral("<td>%L1 %2</td>").arg(d.mcsUpperLevel).arg(channel));
    row(tr, ViewText::tr("No of sweeps:"), QStringLiteral("<td>%L1</td>").arg(d.loadedFlag));
  } else {
    double live = 0, real = 0;
    gxSPCGetAcqTimes(c.document, &live, &real);
    const QString large = QStringLiteral("<tr %1>").arg(QStringLiteral("style=\"font-size: 32px; important;\""));
    row(large, ViewText::tr("Elapsed live time:"), QStringLiteral("<td>%L1s</td>").arg(live, 0, 'f', 2));
    row(large, ViewText::tr("Elapsed real time:"), QStringLiteral("<td>%L1s</td>").arg(real, 0, 'f', 2));
    row(large, ViewText::tr("Dead time:"), QStringLiteral("<td>%L1%</td>").arg(deadTimePercent(live, real), 0, 'f', 2));
  }
  lines << QStringLiteral("</table>") << QStringLiteral("<br /><br />");
  return joined(lines);
}

// An empty serial number is taken as having no device information, and one line of text replaces
// the table. The settings sections below apply the same test.
QString reportMcaInfo(const ReportContext& c, bool withTitle) {
  const stDevice d = readDevice(c);
  QStringList lines;
  if (withTitle) appendHead(&lines, ViewText::tr("Device Information"));
  if (d.serialNumber.isEmpty()) {
    lines << noInformation();
    return joined(lines);
  }
  ParameterTable t(&lines);
  t.row(ViewText::tr("Device name"), QStringLiteral(" %1 </td>").arg(esc(d.name)));
  t.row(ViewText::tr("Serial number"), QStringLiteral(" %1 </td>").arg(esc(d.serialNumber)));
  t.row(ViewText::tr("Production date"), QStringLiteral(" %1 </td>").arg(yyyymmdd(d.productionDate)));
  t.row(ViewText::tr("Firmware version"), QStringLiteral(" %1 </td>").arg(esc(d.firmware)));
  t.row(ViewText::tr("Firmware date"), QStringLiteral(" %1 </td>").arg(yyyymmdd(d.firmwareDate)));
  t.close();
  return joined(lines);
}

QString reportMcaSettingsBasic(const ReportContext& c, bool withTitle) {
  const stDevice d = readDevice(c);
  QStringList lines;
  appendTitle(&lines, withTitle, ViewText::tr("Device Settings"), d);
  if (d.serialNumber.isEmpty()) {
    lines << noInformation();
    return joined(lines);
  }
  const double us = microsecondsPerSample(d);
  // Trimmed first, so that a leading blank cannot hide the prefix. A serial number beginning with
  // 13 or 14 shows "NA" for both high voltage rows, whatever the record holds.
  const QString sn = d.serialNumber.trimmed();
  const bool noHv = sn.startsWith(QLatin1String("13")) || sn.startsWith(QLatin1String("14"));
  auto hv = [&](float v) {
    return noHv ? QStringLiteral(" %1 </td>").arg(QStringLiteral("NA"))
                : QStringLiteral(" %L1 V</td>").arg(double(v), 0, 'f', 1);
  };
  // A template shared by the three time rows; arg() returns a new string and leaves this one as it
  // is.
  const QString micro = QStringLiteral(" %L1 &micro;s</td>");
  ParameterTable t(&lines);
  t.row(ViewText::tr("No of Channels"), QStringLiteral(" %L1 </td>").arg(d.numberOfChannels));
  t.row(ViewText::tr("LLD"), QStringLiteral(" %L1 chn</td>").arg(d.adcLowerLevel));
  t.row(ViewText::tr("ULD"), QStringLiteral(" %L1 chn</td>").arg(d.adcUpperLevel));
  t.row(ViewText::tr("Input polarity"),
        QStringLiteral(" %1 </td>").arg(d.inputPolarity != 0 ? ViewText::tr("Positive") : ViewText::tr("Negative")));
  // Coarse and digital gain are stored as exponents of two: 3 is shown as 8 and -1 as 0.5. The 'g'
  // format drops trailing zeros.
  t.row(ViewText::tr("Coarse gain"), QStringLiteral(" %L1 </td>").arg(std::pow(2.0, d.coarseGain), 0, 'g', 6));
  t.row(ViewText::tr("Fine gain"), QStringLiteral(" %L1 </td>").arg(fineGainFromRecord(d.fineGain), 0, 'f', 4));
  t.row(ViewText::tr("Digital gain"), QStringLiteral(" %L1 </td>").arg(std::pow(2.0, d.digitalGain), 0, 'g', 6));
  t.row(ViewText::tr("Threshold"), QStringLiteral(" %L1 chn</td>").arg(d.threshold));
  t.row(ViewText::tr("Rise time"), micro.arg(d.riseTime * us, 0, 'f', 2));
  t.row(ViewText::tr("Flat top"), micro.arg(d.flatTop * us, 0, 'f', 2));
  t.row(ViewText::tr("Poles Zeros"), micro.arg(d.digitalPoleZero * us, 0, 'f', 2));
  t.row(ViewText::tr("Digital BLR"), QStringLiteral(" %L1 </td>").arg(onOff(d.baselineRestorer)));
  t.row(ViewText::tr("Digital PUR"), QStringLiteral(" %L1 </td>").arg(onOff(d.pileUpRejection)));
  t.row(ViewText::tr("High Voltage"), hv(d.highVoltage));
  t.row(ViewText::tr("Maximum High Voltage"), hv(d.highVoltageMax));
  // Both inhibit rows depend on capability bit 11 and are left out without it, where the advanced
  // section keeps its rows and writes "NA". In hvInhibitPolarity non-zero means negative, the
  // reverse of inputPolarity above.
  if (hasBit(d, 11)) {
    t.row(ViewText::tr("HV Inhibit"), QStringLiteral(" %L1 </td>").arg(onOff(d.hvInhibit)));
    t.row(ViewText::tr("HV Inhibit polarity"),
          QStringLiteral(" %1 </td>").arg(d.hvInhibitPolarity != 0 ? ViewText::tr("Negative") : ViewText::tr("Positive")));
  }
  t.close();
  return joined(lines);
}

QString reportMcaSettingsAdvanced(const ReportContext& c, bool withTitle) {
  const stDevice d = readDevice(c);
  QStringList lines;
  appendTitle(&lines, withTitle, ViewText::tr("Advanced Device Settings"), d);
  if (d.serialNumber.isEmpty()) {
    lines << noInformation();
    return joined(lines);
  }
  const double us = microsecondsPerSample(d);
  // Keeps the row and replaces only its content when the capability bit is clear. The replacement
  // has no opening "<td>" because row() supplies it.
  auto value = [&](int bit, const QString& cell) { return hasBit(d, bit) ? cell : QStringLiteral("NA</td>"); };
  const QString micro = QStringLiteral(" %L1 &micro;s</td>");
  ParameterTable t(&lines);
  t.row(ViewText::tr("Live time tune"), value(8, QStringLiteral(" %L1 </td>").arg(d.liveTimeTrim)));
  t.row(ViewText::tr("BLR rate"), value(5, QStringLiteral(" %L1 </td>").arg(d.baselineRestorerRate)));
  t.row(ViewText::tr("PUR guard"), value(6, micro.arg(d.pileUpGuard * us, 0, 'f', 2)));
  t.row(ViewText::tr("TRP guard"), value(7, micro.arg(d.trapezoidGuard * us, 0, 'f', 2)));
  t.row(ViewText::tr("Analog Poles-Zeros"), value(10, QStringLiteral(" %L1 </td>").arg(d.analogPoleZero)));
  // QMap iterates in ascending key order.
  for (auto it = d.customSettings.constBegin(); it != d.customSettings.constEnd(); ++it)
    lines << QStringLiteral("<tr>") << QStringLiteral("<td>") + esc(it.key()) + QStringLiteral("</td>")
          << QStringLiteral("<td>") + esc(it.value()) + QStringLiteral("</td>") << QStringLiteral("</tr>");
  // The custom settings above bypass row() and go directly into the list. They are still part of
  // this table because it is closed only after the loop.
  t.close();
  return joined(lines);
}

QString reportMcaGpio(const ReportContext& c, bool withTitle) {
  const stDevice d = readDevice(c);
  QStringList lines;
  if (withTitle) appendHead(&lines, ViewText::tr("Device Settings"));
  if (!hasBit(d, 9) && d.serialNumber.isEmpty()) {
    lines << QStringLiteral("<br>") +
                 ViewText::tr("This device does not support GPIO or such information is missing in the file.");
    return joined(lines);
  }
  // Written here and not through appendTitle, so that the note about the settings file does not
  // appear above the message that GPIO is unsupported.
  if (withTitle && !d.serialNumber.isEmpty() && !d.settingsFileName.isEmpty())
    appendFileNote(&lines, ViewText::tr("NOTE: Settings were loaded from file"), d.settingsFileName);
  ParameterTable t(&lines);
  // The macros only mark the texts for extraction; the translation happens in the loop through
  // tr(). The texts have to remain literals, or the extraction tool would not find them.
  const struct {
    int mode, polarity;
    const char *used, *pol, *fn;
  } gpios[] = {{d.gpio1Mode, d.gpio1Polarity, QT_TRANSLATE_NOOP("TovrinSplitWidget", "GPIO No1 used ?"),
                QT_TRANSLATE_NOOP("TovrinSplitWidget", "GPIO No1 polarity"),
                QT_TRANSLATE_NOOP("TovrinSplitWidget", "GPIO No1 mode")},
               {d.gpio2Mode, d.gpio2Polarity, QT_TRANSLATE_NOOP("TovrinSplitWidget", "GPIO No2 used ?"),
                QT_TRANSLATE_NOOP("TovrinSplitWidget", "GPIO No2 polarity"),
                QT_TRANSLATE_NOOP("TovrinSplitWidget", "GPIO No2 mode")}};
  for (const auto& g : gpios) {
    // Mode 0 means the connector is unused, so its polarity and function would say nothing and are
    // skipped.
    if (g.mode == 0) {
      t.row(ViewText::tr(g.used), ViewText::tr("No") + QStringLiteral("</td>"));
      continue;
    }
    t.row(ViewText::tr(g.used), ViewText::tr("Yes") + QStringLiteral("</td>"));
    t.row(ViewText::tr(g.pol),
          QStringLiteral(" %1 </td>").arg(g.polarity != 0 ? ViewText::tr("Negative") : ViewText::tr("Positive")));
    t.row(ViewText::tr(g.fn), QStringLiteral(" %1 </td>").arg(gpioSignalText(g.mode)));
  }
  t.close();
  return joined(lines);
}

QString reportMcaSettingsAll(const ReportContext& c) {
  const stDevice d = readDevice(c);
  QStringList lines;
  appendHead(&lines, ViewText::tr("Device Settings"));
  // Tested here as well as in the combined sections, otherwise the message about missing
  // information would be printed three times.
  if (d.serialNumber.isEmpty()) {
    lines << noInformation();
    return joined(lines);
  }
  if (!d.settingsFileName.isEmpty())
    appendFileNote(&lines, ViewText::tr("NOTE: Settings were loaded from file"), d.settingsFileName);
  // Passing false suppresses the sections' own titles and file notes. Each call reads the device
  // record again and returns finished HTML, which is added as one entry of the list.
  lines << reportMcaInfo(c, false) << reportMcaSettingsBasic(c, false) << reportMcaSettingsAdvanced(c, false);
  return joined(lines);
}

}  // namespace reports
