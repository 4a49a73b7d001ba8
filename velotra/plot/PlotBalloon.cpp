// The content of the peak balloon: the peak's centroid, FWHM, net area and
// activity or detection limit, and the data of its ROI.
#include <QCursor>
#include <QToolTip>
#include <cmath>

#include "IconsColours.h"
#include "QBalloonTip.h"
#include "MeasuredFigures.h"
#include "SpectrumPlotWidget.h"
#include "UnitsTexts.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace {
// The %L1 and %L2 places format both numbers by the default locale, with three decimals in a field
// ten wide. The padding is spaces, which rich text collapses. The caller has already scaled the
// uncertainty: every value passed here comes with its factor k applied. A value of 661.657 with
// 0.012 reads "661.657 ± 0.012 keV" in an English locale.
QString valueText(double value, double uncertainty, const QString& unit) {
  return QStringLiteral("%L1 &plusmn; %L2 %3")
      .arg(value, 10, 'f', 3)
      .arg(uncertainty, 10, 'f', 3)
      .arg(unit);
}

// Six significant digits rather than fixed decimals, so channel 1024 shows as "1024" and an energy
// of 661.6571 as "661.657".
QString limitText(double v) { return QString::number(v, 'g', 6); }
}  // namespace

// xPos is a position on the x axis, in keV when xUnit is 1 and in channels otherwise. The peak is
// looked up by channel, its data are gathered through calls that return 0 on success, and the text
// is built as rich text for the balloon at the mouse pointer.
void SpectrumPlotWidget::showPeakBalloon(double xPos) {
  void* h = document;
  if (!h) return;
  const double c = xUnit == 1 ? chnFromEnergyDC(h, xPos) : xPos;
  const int r = int(roundHalfAway(c));
  int channel = 0;
  stDataHolder centroid;
  bool found = false;
  // The first of the three channels that has a centroid wins, the lowest being tried first. A
  // position of 661.7 rounds to 662, so 661, 662 and 663 are asked in that order. The channel
  // found, not r, is the key for the later look-ups by channel.
  for (int i = r - 1; i <= r + 1 && !found; ++i)
    if (gxPEAKGetCentroid(h, i, &centroid) == 0) {
      channel = i;
      found = true;
    }
  if (!found) {
    // Qt hides a visible tool tip when it is given an empty text.
    QToolTip::showText(QCursor::pos(), QString());
    return;
  }
  VelotraSettings s;
  const QString textColour =
      storedColour(s.value(QStringLiteral("preferences/model/peak/colorBalloonText")),
                   QColor(0, 0, 0))
          .name();
  // Both arguments go in with one arg() call, so a percent sign followed by a digit inside t is
  // not taken for another place marker, as it would be with chained calls.
  const auto line = [&](const QString& t) { return QStringLiteral("<font color=\"%1\">%2</font>").arg(textColour, t); };
  const double k = reportUncFactor;

  bool identified = false;
  stNucLib lib;
  // A failed look-up counts as not identified, so lib is read below only after a successful call.
  if (gxPEAKGetNucLibData(h, channel, &identified, &lib) != 0) identified = false;
  QString label;
  if (gxPEAKGetLabel(h, channel, &label) != 0) label.clear();
  QString title;
  if (identified) {
    title = lib.label;
    if (lib.manual) title += QStringLiteral(" (") + tr("manually identified") + QLatin1Char(')');
  } else {
    title = QStringLiteral("%1 - %2").arg(
        s.value(QStringLiteral("preferences/model/peak/notIDprefix"), tr("not ID")).toString(), label);
  }

  QString body;
  void* roi = nullptr;
  // Everything in the body depends on the ROI. Without a handle the body stays empty and the
  // balloon is shown with its title alone.
  if (gxPEAKGetRoiHandler(h, channel, &roi) == 0 && roi) {
    bool fitted = false;
    gxROIGetIsFitted(h, roi, &fitted);
    int type = 0;
    gxROIGetType(h, roi, &type);
    double area = 0, areaU = 0, fwhm = 0, fwhmU = 0;
    QString suffix;
    // A fitted ROI takes area and FWHM from the fit of this one peak, found by its centroid value.
    // An unfitted ROI of type 0 or 1 takes them from the ROI's own sums, and the heading then
    // names that source.
    if (fitted) {
      stFitResults fr;
      if (gxPEAKGetFitResults(h, centroid.value, &fr) == 0) {
        area = fr.area.value, areaU = fr.area.uncertainty;
        fwhm = fr.fwhm.value, fwhmU = fr.fwhm.uncertainty;
      }
    } else if (type <= 1) {
      gxROIGetAllData(h, roi, nullptr, nullptr, nullptr, nullptr, nullptr, &area, &areaU, nullptr, nullptr, &fwhm,
                      &fwhmU, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      suffix = QLatin1Char(' ') + tr("(from ROI calculations)");
    }
    double cv = centroid.value, cu = centroid.uncertainty;
    QString unit = QStringLiteral("chn");
    // The FWHM is converted together with the centroid because the width of a channel in energy
    // can change along the axis. The conversion has to read the channel values first; only
    // afterwards are all four figures replaced, so that they share the unit keV.
    if (xUnit == 1) {
      double e = 0, eu = 0, w = 0, wu = 0;
      gxCALEnGetEnOfChnWithUnc(h, centroid.value, centroid.uncertainty, &e, &eu);
      gxCALEnGetFwhmEnFromFwhmChan(h, centroid.value, centroid.uncertainty, fwhm, fwhmU, &w, &wu);
      cv = e, cu = eu, fwhm = w, fwhmU = wu;
      unit = QStringLiteral("keV");
    }
    body += QStringLiteral("<h4>") + line(tr("Peak data") + suffix) + QStringLiteral("</h4>");
    body += line(tr("Centroid:") + QLatin1Char(' ') + valueText(cv, k * cu, unit)) + QStringLiteral("<br>");
    body += line(tr("FWHM:") + QStringLiteral("     ") + valueText(fwhm, k * fwhmU, unit)) + QStringLiteral("<br>");
    body += line(tr("Net area:") + QLatin1Char(' ') + valueText(area, k * areaU, QStringLiteral("cnts")));
    if (identified) {
      stActivitySettings as;
      gxPEAKGetActivitySettings(h, &as);
      bool massCalc = false;
      int massUnit = 0;
      gxPEAKGetMassCalcSettings(h, &massCalc, nullptr, nullptr, &massUnit);
      // The document gives no value without a place for its uncertainty.
      double mass = 0, massU = 0, volume = 0, volumeU = 0;
      int volumeUnit = 0;
      if (gxSAMGetSampleMass(h, &mass, &massU, nullptr) != 0) mass = 0;
      if (gxSAMGetSampleVolume(h, &volume, &volumeU, &volumeUnit) != 0) volume = 0;
      // f collects all scaling of the activity and the detection limit: the activity unit here,
      // then the mass or volume. Value and uncertainty are multiplied by the same f, which keeps
      // their ratio.
      double f = 1.0 / activityUnitFactor(as.unit);
      QString unitText = activityUnitName(as.unit);
      // Without a mass or volume the value stays unnormalised and says so,
      // rather than dividing by zero.
      if (as.normalisation == 1) {
        // The amount is divided by the factor of its unit, and a unit outside the table's range
        // counts as factor 1. With an amount of 250 and a factor of 1000, m is 0.25 and f grows
        // fourfold.
        const double m = mass / (massUnit >= 0 && massUnit <= 3 ? massUnitFactor(massUnit) : 1.0);
        if (m > 0 && std::isfinite(m)) {
          unitText += QLatin1Char('/') + massUnitName(massUnit);
          f /= m;
        } else {
          unitText += QLatin1Char(' ') + tr("(no sample mass)");
        }
      } else if (as.normalisation == 2) {
        // Volume follows the same pattern with its own range of units, 0 to 4. A failed query has
        // set the volume to 0, which ends in the branch without division.
        const double v = volume / (volumeUnit >= 0 && volumeUnit <= 4 ? volumeUnitFactor(volumeUnit) : 1.0);
        if (v > 0 && std::isfinite(v)) {
          unitText += QLatin1Char('/') + volumeUnitName(volumeUnit);
          f /= v;
        } else {
          unitText += QLatin1Char(' ') + tr("(no sample volume)");
        }
      } else if (as.normalisation == 3) {
        unitText += QStringLiteral("/cm<sup>2</sup>");
      }
      stDataHolder activity, mda;
      gxPEAKGetActivity(h, channel, &activity);
      gxPEAKGetMDA(h, channel, &mda);
      // The activity is shown only when it is positive and above the detection limit. An activity
      // of 5 with a limit of 8 shows the limit instead; if neither is positive, no line is added.
      if (activity.value > 0 && activity.value > mda.value)
        body += QStringLiteral("<br>") +
                line(tr("Activity:") + QLatin1Char(' ') +
                     valueWithUncertaintyText(activity.value * f, activity.uncertainty * f, 3, 1) + QLatin1Char(' ') +
                     unitText);
      else if (mda.value > 0)
        body += QStringLiteral("<br>") +
                line(tr("MDA:") + QLatin1Char(' ') + valueWithUncertaintyText(mda.value * f, mda.uncertainty * f, 3, 1) +
                     QLatin1Char(' ') + unitText);
    }

    int first = 0, last = 0;
    gxROIGetLimits(h, roi, &first, &last);
    // The limits begin as channel numbers and are replaced by energies when the axis shows energy,
    // so that they match the unit printed after them.
    double lo = first, hi = last;
    QString roiUnit = QStringLiteral("chn");
    if (xUnit == 1) {
      gxCALEnGetEnOfChn(h, first, &lo);
      gxCALEnGetEnOfChn(h, last, &hi);
      roiUnit = QStringLiteral("keV");
    }
    int32_t integral = 0;
    double net = 0, netU = 0, rf = 0, rfU = 0, gauss = 0, gaussU = 0;
    QString roiLabel;
    // A second query for the whole ROI: integral, Gaussian ratio and label are wanted for fitted
    // ROIs too, which did not take the query above.
    gxROIGetAllData(h, roi, &integral, nullptr, nullptr, nullptr, nullptr, &net, &netU, nullptr, nullptr, &rf, &rfU,
                    nullptr, nullptr, nullptr, nullptr, &gauss, &gaussU, &roiLabel);
    if (roiLabel.isEmpty()) roiLabel = QStringLiteral("ROI");
    QString heading = roiLabel;
    if (type > 1)
      heading += QStringLiteral(" (") + tr("multiplet with") + QStringLiteral(" %L1 ").arg(type) + tr("peaks") +
                 QLatin1Char(')');
    body += QStringLiteral("<h4>") + line(heading) + QStringLiteral("</h4>");
    body += line(tr("Limits:") + QLatin1Char(' ') + limitText(lo) + QLatin1Char('-') + limitText(hi) +
                 QLatin1Char(' ') + roiUnit) +
            QStringLiteral("<br>");
    // The uncertainty is the square root of the counts times k, cut to whole counts: 10000 counts
    // with k = 2 give 200, and 50 counts with k = 1 give 7. The lower bound of 0 keeps a negative
    // integral from giving a square root that is no number.
    body += line(tr("Integral:") + QLatin1Char(' ') +
                 QStringLiteral("%L1 &plusmn; %L2 cnts")
                     .arg(integral)
                     .arg(qint64(k * std::sqrt(std::max(0.0, double(integral)))))) +
            QStringLiteral("<br>");
    body += line(tr("Gaussian ratio:") + QLatin1Char(' ') + valueText(gauss, k * gaussU, QString()));
  }
  balloon()->showText(title, body, QCursor::pos(), -1);
}
