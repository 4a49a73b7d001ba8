/*
 * Works out the view's numbers, channel limits, texts and file names from plain arguments, with no
 * document and no state kept between calls. Both progress functions go through percentOf, whose -1
 * for an unusable figure is passed on to the caller. Several tests are written as !(x > 0) so that
 * NaN takes the same way out as zero. The channel rules that return false leave their output
 * arguments untouched, so a caller keeps its former limit.
 */
#include "ViewFigures.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QtCore/qnamespace.h>
#include <algorithm>
#include <cmath>

double deadTimePercent(double liveSeconds, double realSeconds) {
  if (!(realSeconds > 0)) return 0.0;
  return (1.0 - liveSeconds / realSeconds) * 100.0;
}

namespace {
// A part of the progress, or -1 when it cannot be formed.
int percentOf(double reached, double target) {
  if (!(target > 0) || !std::isfinite(reached)) return -1;
  const double p = reached / target * 100.0;
  // A very small target can push the quotient to infinity, and converting that to int would be
  // undefined.
  if (!std::isfinite(p)) return -1;
  return int(roundHalfAway(p));
}
}  // namespace

int acquisitionProgress(int acqMode, double presetSeconds, int presetCounts, double liveSeconds, double realSeconds,
                        double countsReached) {
  if (acqMode & 8) return -1;
  int result = -1;
  if (acqMode & 4) {
    if (countsReached >= 0) result = std::max(result, percentOf(countsReached, double(presetCounts)));
  }
  // A part that cannot be formed is -1 and loses in std::max. With acqMode 7, 300 of 600 live
  // seconds give 50 and 8000 of 10000 counts give 80, so the result is 80.
  if (acqMode & 2) result = std::max(result, percentOf((acqMode & 1) ? liveSeconds : realSeconds, presetSeconds));
  return result;
}

int mcsProgress(double elapsedSeconds, double totalSeconds) { return percentOf(elapsedSeconds, totalSeconds); }

QString chi2StatusText(double chi2) {
  if (!(chi2 > 0)) return QString();
  QString value;
  if (chi2 < 10)
    value = QStringLiteral("%L1").arg(chi2, 0, 'f', 3);
  else if (chi2 < 100)
    value = QStringLiteral("<font color='#ff9900'>%L1</font>").arg(chi2, 0, 'f', 3);
  else
    value = QStringLiteral("<font color='#ff0000'>%L1</font>").arg(chi2, 0, 'E', 3);
  return QStringLiteral(" &chi;<sup>2</sup> = ") + value;
}

double peakJumpTarget(const std::vector<double>& c, int key, int current) {
  const double x = current;
  if (key == Qt::Key_Right) {
    // The margin of one channel keeps a cursor at 100 from being caught by its own peak at 100.4.
    for (double v : c)
      if (v > x + 1) return v;
    // Nothing further right wraps to the first peak: centroids 100.4 and 250.7 with the cursor at
    // 251 give 100.4. If all peaks lie within a channel of the cursor, the last one is taken.
    return c.front() >= x - 1 ? c.back() : c.front();
  }
  if (key == Qt::Key_Left) {
    for (auto it = c.rbegin(); it != c.rend(); ++it)
      if (*it < x - 1) return *it;
    return c.back();
  }
  return c.front();
}

bool workingRegionStart(double x, int regionLast, int* channel) {
  const int c = int(std::trunc(x));
  if (c >= regionLast) return false;
  *channel = c;
  return true;
}

bool workingRegionEnd(double x, int regionFirst, int* channel) {
  const int c = int(std::trunc(x));
  if (regionFirst >= c) return false;
  *channel = c;
  return true;
}

bool manualRoiChannels(double begin, double endd, int* first, int* last) {
  const int f = int(std::trunc(begin)), l = int(std::trunc(endd));
  // 10.9 to 13.2 becomes 10 and 13 and passes; a ROI drawn from right to left has a negative width
  // and is refused here too.
  if (l - f <= 2) return false;
  *first = f;
  *last = l;
  return true;
}

RoiLimitRanges roiLimitRanges(int first, int last, int previousLast, int nextFirst, int channels,
                              const std::vector<double>& centroids) {
  RoiLimitRanges r;
  r.startMin = previousLast >= 0 ? previousLast + 1 : 0;
  r.endMax = nextFirst >= 0 ? nextFirst - 1 : channels - 1;
  if (!centroids.empty()) {
    // Peaks at 100.4 and 105.2 give a startMax of 99 and an endMin of 107, so both centroids stay
    // inside the ROI.
    r.startMax = int(std::floor(centroids.front())) - 1;
    r.endMin = int(std::ceil(centroids.back())) + 1;
  } else {
    r.startMax = last - 2;
    r.endMin = first + 2;
  }
  return r;
}

double candidateHalfWidthKeV(double fwhmKeV) {
  if (!(fwhmKeV > 0)) return 0.0;
  // An FWHM of 2 keV gives 4, 5 keV gives 7 and 20 keV gives 10.
  return std::max(fwhmKeV / 2.0, std::min(2.0 * fwhmKeV, 7.0));
}

QString qaOutputPath(const QString& folder, const QString& qaId, const QDateTime& when) {
  return QDir(folder).absoluteFilePath(qaId + QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMdd")) +
                                       QLatin1Char('_') + when.toString(QStringLiteral("HHmmss")) +
                                       QStringLiteral(".gxml"));
}

QString stampedOutputPath(const QString& fileName, const QDateTime& when) {
  const QFileInfo f(fileName);
  // Only the last suffix is dropped: "run.a.gxml" keeps "run.a" before the stamp.
  return f.absoluteDir().absoluteFilePath(f.completeBaseName() + QLatin1Char('_') +
                                          when.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') +
                                          when.toString(QStringLiteral("HHmmss")) + QStringLiteral(".gxml"));
}

QString batchOutputBaseName(const QString& shortFileName, const QString& stamp) {
  QString base = QFileInfo(shortFileName).completeBaseName();
  if (!stamp.isEmpty()) base += QLatin1Char('_') + stamp;
  return base;
}

QString findNuclidePattern() {
  return QStringLiteral("^$|\\?|[A-Za-z]{1,2}\\-?\\d{1,3}(m[1-9]?)?|lib|candidates|#\\w+");
}
