// A measured spectrum plotted on linear, logarithmic and square-root axes.
#include <gtest/gtest.h>

#include "VelotraTestData.h"

#include <QDir>
#include <QPainter>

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

TEST_P(SpectrumPlot, RendersCurvePixels) {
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
  int left, top, width, height;
  g.dataArea(left, top, width, height, 0);
  ASSERT_GT(width, 1000);
  ASSERT_GT(height, 500);
  const int pixels = grapher_test::countColour(img, QRect(left, top, width + 1, height + 1), curve);
  EXPECT_GT(pixels, 2000) << "scale type " << GetParam();
  // The curve stays inside the data area.
  EXPECT_EQ(grapher_test::countColour(img, QRect(0, 0, 1600, top - 1), curve), 0);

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
