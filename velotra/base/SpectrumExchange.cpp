/*
 * Answers, from an open document, what must be told to the user about its start time, its sample
 * date and what an export would drop. The document is an opaque handle queried through gx calls,
 * where 0 means success; a query that fails makes its statement drop out rather than raise an
 * error. The two activity checks complement each other: one covers an unknown start, the other
 * judges the sample date against a known one. Nothing here changes state of its own.
 */
#include "SpectrumExchange.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <vector>

#include "gx.h"

namespace {
QString tr(const char* text) { return QCoreApplication::translate("SpectrumExchange", text); }
}  // namespace

QString measurementStartText(const QDateTime& start, QLocale::FormatType format) {
  return start.isValid() ? QLocale().toString(start, format) : tr("unknown");
}

QString measurementStartIso(const QDateTime& start) {
  return start.isValid() ? start.toString(Qt::ISODate) : tr("unknown");
}

bool activitiesNeedUnknownStart(void* doc) {
  stActivitySettings s;
  QDateTime start;
  // The order of the conditions matters: the settings and the start are looked at only after the
  // call that fills them has returned 0. A null document gives false.
  return doc && gxPEAKGetActivitySettings(doc, &s) == 0 && s.atSampleDate && gxMESGetStart(doc, &start) == 0 &&
         !start.isValid();
}

QString sampleDateRefusal(void* doc) {
  stActivitySettings s;
  QDateTime sample, start;
  // An unknown start also returns empty here, because activitiesNeedUnknownStart() reports that
  // case.
  if (!doc || gxPEAKGetActivitySettings(doc, &s) != 0 || !s.atSampleDate ||
      gxMESGetStart(doc, &start) != 0 || !start.isValid() ||
      gxSAMGetSampleDateTime(doc, &sample) != 0)
    return QString();
  const QString date = measurementStartText(sample);
  // Must come before the year test: an invalid date has year 0 and would be refused as too early
  // instead of as missing.
  if (!sample.isValid())
    return tr("The sample has no date: activities decayed to the sample date are not computed.");
  if (sample.date().year() < kHarlinEarliestYear)
    return tr("The sample date %1 lies before %2: activities decayed to it are not computed.")
        .arg(date)
        .arg(kHarlinEarliestYear);
  // A sample date equal to the start passes, as no time then lies between them.
  if (sample > start)
    return tr("The sample date %1 lies after the measurement's start %2: activities decayed to it "
              "are not computed.")
        .arg(date, measurementStartText(start));
  return QString();
}

QStringList exportLosses(void* doc, const QString& suffix) {
  QStringList lost;
  // The suffix is expected without its dot; letter case does not matter, so "SPE" and "spe" are
  // alike.
  const QString kind = suffix.toLower();
  const bool spe = kind == QLatin1String("spe");
  if (!doc || (!spe && kind != QLatin1String("txt") && kind != QLatin1String("zxml"))) return lost;
  const bool txt = kind == QLatin1String("txt");
  // No spectrum format but the document's own holds deviation pairs: the
  // file's energies are then those of the coefficients alone.
  std::vector<double> pairs, offsets;
  if (!txt && gxCALEnGetDeviationPairs(doc, &pairs, &offsets) == 0 && !pairs.empty()) {
    double largest = 0;
    // The sign is dropped so that the largest shift counts in either direction: offsets of 0.5 and
    // -1.5 give 1.5.
    for (double o : offsets) largest = std::max(largest, std::fabs(o));
    lost << tr("the deviation pairs of the energy calibration (without them its energies differ by "
               "up to %1 keV)")
                .arg(largest);
  }
  // An SPE file holds a spectrum with its calibration: only what that loses
  // is told.
  if (spe) return lost;
  bool calibrated = false;
  double c[6] = {0, 0, 0, 0, 0, 0};
  if (gxCALEnIsDone(doc, &calibrated, nullptr) == 0 && calibrated &&
      gxCALEnGetCoeff(doc, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]) == 0) {
    // Text loses the calibration as a whole, which is why the deviation pairs were not listed for
    // it above. For zxml only a non-zero c[4] is a loss.
    if (txt) lost << tr("the energy calibration");
    else if (kind == QLatin1String("zxml") && c[4] != 0) lost << tr("the quadratic term of the energy calibration");
  }
  QDateTime start;
  if (txt && gxMESGetStart(doc, &start) == 0 && start.isValid()) lost << tr("the measurement start");
  double live = 0, real = 0;
  // The text header holds the times only where the live time is below the
  // real time.
  if (txt && gxSPCGetAcqTimes(doc, &live, &real) == 0 && (live != 0 || real != 0) &&
      !(live > 0 && real > 0 && live < real))
    lost << tr("the live and real time");
  QString id;
  if (txt && gxSAMGetSampleID(doc, &id) == 0 && !id.isEmpty()) lost << tr("the sample ID");
  bool fwhm = false, efficiency = false;
  if (gxCALFwhmIsDone(doc, &fwhm, nullptr) == 0 && fwhm) lost << tr("the FWHM calibration");
  if (gxCALEffIsDone(doc, &efficiency) == 0 && efficiency) lost << tr("the efficiency calibration");
  int peaks = 0;
  if (gxPEAKGetNumber(doc, &peaks) == 0 && peaks > 0) lost << tr("the peaks and the analysis results");
  return lost;
}
