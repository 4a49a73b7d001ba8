// A measured spectrum plotted on linear, logarithmic and square-root axes.
#include <gtest/gtest.h>

#include "VelotraTestData.h"

#include <QDir>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "CGrapher.h"
#include "support.h"

#ifndef GRAPHER_PLOT_DIR
#define GRAPHER_PLOT_DIR "build/grapher-plots"
#endif

namespace {

QString spectrumFile() { return velotra_test::spectraFile(QStringLiteral("SGM102432.spe")); }

TEST(SpeReader, TakesTheCounts) {
  VELOTRA_REQUIRE_SPECTRA();
  const std::vector<uint32_t> counts = grapher_test::readSpeCounts(spectrumFile());
  ASSERT_EQ(counts.size(), 4094u);
  EXPECT_EQ(counts[0], 0u);
  EXPECT_TRUE(grapher_test::readSpeCounts(velotra_test::privateHome() + QStringLiteral("/none.spe")).empty());
}

class SpectrumPlot : public ::testing::TestWithParam<CGrapher::enScaleType> {};

// Where a value belongs on the picture: the data area spans the scale's
// ends, linearly in x and in the scale's own function of y (log10, square
// root), values clamped to the scale first.
struct AxisMapping {
  int left = 0, top = 0, width = 0, height = 0;
  double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
  CGrapher::enScaleType yType = CGrapher::ST_Linear;

  double f(double v) const {
    if (yType == CGrapher::ST_Log) return std::log10(v);
    if (yType == CGrapher::ST_Sqrt) return std::sqrt(v);
    return v;
  }
  double px(double x) const { return left + (x - xMin) / (xMax - xMin) * width; }
  double xAt(double px) const { return xMin + (px - left) / width * (xMax - xMin); }
  double py(double y) const {
    y = std::min(std::max(y, yMin), yMax);
    return top + height * (1.0 - (f(y) - f(yMin)) / (f(yMax) - f(yMin)));
  }
};

TEST_P(SpectrumPlot, CurveLiesWhereTheDataPutsIt) {
  VELOTRA_REQUIRE_SPECTRA();
  const std::vector<uint32_t> counts = grapher_test::readSpeCounts(spectrumFile());
  ASSERT_EQ(counts.size(), 4094u);
  std::vector<const uint32_t*> channels;
  for (const uint32_t& c : counts) channels.push_back(&c);

  const QColor curve(255, 170, 0);
  CGrapher g;
  g.setCurveDataUnsafe(channels.data(), static_cast<int>(channels.size()), 0, 0);
  g.setLineAttribute(CGrapher::LT_Histogram, curve, 1, 0, 0);
  g.setMarkerType(CGrapher::MT_None, 0, 0);
  g.setYScaleType(GetParam(), 0);
  g.setAxisTitles("Channel", "Counts", 0);
  g.setXAxisFixPrecsion(0, 0);
  g.setXGrids(true, 0);
  g.setYGrids(true, 0);

  QImage img(1600, 900, QImage::Format_ARGB32);
  img.fill(Qt::black);
  {
    QPainter p(&img);
    g.draw(&p, 1600, 900);
  }
  AxisMapping m;
  g.dataArea(m.left, m.top, m.width, m.height, 0);
  ASSERT_GT(m.width, 1000);
  ASSERT_GT(m.height, 500);
  m.xMin = g.xScaleMin(0);
  m.xMax = g.xScaleMax(0);
  m.yMin = g.yScaleMin(0);
  m.yMax = g.yScaleMax(0);
  m.yType = GetParam();
  const int n = static_cast<int>(counts.size());
  // Channel i is a step from i - 0.5 to i + 0.5 at its count: every step
  // shows within a pixel of where the mapping puts it.
  int missing = 0;
  for (int i = 0; i < n; ++i) {
    const int x = static_cast<int>(std::lround(m.px(i)));
    const int y = static_cast<int>(std::lround(m.py(counts[i])));
    if (!grapher_test::colourNear(img, x, y, curve, 1)) ++missing;
  }
  EXPECT_EQ(missing, 0) << "scale type " << GetParam();
  // And nothing else is drawn: in each pixel column the curve spans no more
  // than the steps that reach the column (with the drop to the base after
  // the last channel); beyond the data there is no curve at all.
  int stray = 0;
  for (int x = 0; x < img.width(); ++x) {
    const double a = x - 1.5, b = x + 1.5;
    const int first = std::max(0, static_cast<int>(std::ceil(m.xAt(a) - 0.5)));
    const int last = std::min(n - 1, static_cast<int>(std::floor(m.xAt(b) + 0.5)));
    double lo = 1e9, hi = -1e9;
    for (int i = first; i <= last; ++i) {
      lo = std::min(lo, m.py(counts[i]));
      hi = std::max(hi, m.py(counts[i]));
    }
    const double end = m.px(n - 0.5);
    if (end >= a && end <= b) hi = m.top + m.height;
    for (int y = 0; y < img.height(); ++y)
      if (img.pixel(x, y) == curve.rgba() && (y < lo - 1 || y > hi + 1)) ++stray;
  }
  EXPECT_EQ(stray, 0) << "scale type " << GetParam();

  const char* names[] = {"linear", "log", "sqrt"};
  QDir().mkpath(GRAPHER_PLOT_DIR);
  const QString file =
      QStringLiteral(GRAPHER_PLOT_DIR "/SGM102432-%1.png").arg(names[GetParam()]);
  EXPECT_TRUE(img.save(file)) << file.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Axes, SpectrumPlot,
                         ::testing::Values(CGrapher::ST_Linear, CGrapher::ST_Log,
                                           CGrapher::ST_Sqrt));

}  // namespace
