// What a crowded or small plot still shows readably: marker labels kept
// inside the data area without covering each other (the less important
// ones left out and listed for the pointer), and tick labels that never
// stand on top of each other, whatever the plot's size.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <thread>

#include "CGraph.h"
#include "CGrapher.h"
#include "support.h"

using grapher_test::blankImage;

namespace {

QRect dataRect(const CGrapher& g, int graph = 0) {
  int l = 0, t = 0, w = 0, h = 0;
  g.dataArea(l, t, w, h, graph);
  // From the pixel of the scale's minimum to that of its maximum, both in.
  return QRect(QPoint(l, t), QPoint(l + w, t + h));
}

// The pixels a label's outline covers: its corners lie on the far edges.
QRect pixels(const QPolygon& outline) { return outline.boundingRect().adjusted(0, 0, -1, -1); }

void draw(CGrapher& g, int w, int h) {
  QImage img = blankImage(w, h);
  QPainter p(&img);
  g.draw(&p, w, h);
}

// n peaks of a line spectrum, evenly spread and as tall as the scale, each
// with a label about as long as a nuclide's with its energy.
void addPeakLabels(CGrapher& g, int n, double rotation = 0) {
  g.setScale(0, n + 1, 0, 10, 0);
  QVector<QString> texts;
  for (int i = 1; i <= n; ++i) {
    g.addCurveData(i, i % 3 == 0 ? 9.9 : 4.0 + i % 5, 0, 0);
    texts << QStringLiteral("PA [%1.25]").arg(100 + 37 * i);
  }
  g.setMarkerAttribute(CGrapher::MT_LineFromBottom, Qt::black, 1, 0, 0);
  g.setCustomLabels(texts, 0, 0);
  g.setMarkerLabelRotationAngle(rotation, 0, 0);
}

struct Room {
  const char* name;
  int width, height, labels;
  double rotation;
};

// 55 labels as on a background spectrum, at the whole screen and at a
// quarter of it, and turned upright as the radiation markers are.
TEST(PlotRoom, LabelsStayInsideAndApart) {
  const Room rooms[] = {{"full screen", 1600, 900, 55, 0},
                        {"tiled quarter", 800, 450, 55, 0},
                        {"small", 400, 260, 30, 0},
                        {"upright", 800, 450, 40, -90}};
  for (const Room& r : rooms) {
    SCOPED_TRACE(r.name);
    CGrapher g;
    g.setBackground(Qt::white, Qt::white, 0);
    addPeakLabels(g, r.labels, r.rotation);
    draw(g, r.width, r.height);
    const CGraph& graph = *g.findGraph(0);
    const QRect area = dataRect(g);
    const QList<QPolygon> drawn = graph.labelOutlines().values();
    ASSERT_FALSE(drawn.isEmpty());
    for (int i = 0; i < drawn.size(); ++i) {
      const QRect a = pixels(drawn[i]);
      EXPECT_TRUE(area.contains(a)) << "label " << i << " outside the data area";
      for (int j = i + 1; j < drawn.size(); ++j)
        EXPECT_FALSE(a.intersects(pixels(drawn[j])))
            << "labels " << i << " and " << j << " overlap";
    }
    // Every label is either drawn or listed as left out; a crowded plot
    // leaves some out.
    EXPECT_EQ(drawn.size() + graph.hiddenLabels().size(), r.labels);
    if (r.width <= 800) {
      EXPECT_GT(graph.hiddenLabels().size(), 0);
    }
    for (const CGraph::HiddenLabel& h : graph.hiddenLabels())
      EXPECT_TRUE(g.hiddenLabelsNear(h.px + 2, 0).contains(h.text));
  }
}

// Two labels where there is room for one: the more important one stays,
// whichever is drawn first, and a highlighted label beats both.
TEST(PlotRoom, TheMoreImportantLabelStays) {
  struct Case {
    double first, second;
    bool highlightFirst;
    const char* kept;
  } cases[] = {{1, 5, false, "second"},
               {5, 1, false, "first"},
               {1, 5, true, "first"},
               {2, 2, false, "second"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    CGrapher g;
    g.setBackground(Qt::white, Qt::white, 0);
    g.setAxisTitles(QString(), QString(), 0);
    g.setScale(0, 10, 0, 10, 0);
    g.addCurveData(5.0, 5, 0, 0);
    g.addCurveData(5.05, 5, 0, 0);
    g.setMarkerAttribute(CGrapher::MT_Dot, Qt::black, 1, 0, 0);
    g.setCustomLabels({"first", "second"}, 0, 0);
    g.setCustomLabelPriorities({c.first, c.second}, 0, 0);
    if (c.highlightFirst) g.highLightLabel(true, 5.0, QString(), 0, 0);
    // So low that a second label has no room above or below the first.
    draw(g, 300, 60);
    const CGraph& graph = *g.findGraph(0);
    ASSERT_EQ(graph.labelOutlines().size(), 1);
    ASSERT_EQ(graph.hiddenLabels().size(), 1);
    const double keptX = QLatin1String(c.kept) == QLatin1String("first") ? 5.0 : 5.05;
    EXPECT_TRUE(graph.labelOutlines().contains(keptX));
  }
}

// A peak's label runs to the right of its marker: beside a taller peak it
// is lifted above that peak's top, not drawn over it; where the scale
// leaves no room above, it is left out (at hand for the pointer).
TEST(PlotRoom, ALabelStandsAboveTheDataBesideIt) {
  struct Case {
    double tall;  // the height of the peak beside the labelled one
    bool drawn;
  } cases[] = {{30, true}, {70, true}, {100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tall);
    CGrapher g;
    g.setBackground(Qt::white, Qt::white, 0);
    g.setScale(0, 100, 0, 100, 0);
    // A histogram of 100 channels: 5 counts, a small peak at 20 and a
    // taller one at 24, a few characters to its right.
    for (int i = 0; i < 100; ++i) g.addCurveData(i, i == 20 ? 12.0 : i == 24 ? c.tall : 5.0, 0, 0);
    g.setLineAttribute(CGrapher::LT_Histogram, Qt::black, 1, 0, 0);
    g.addCurveData(20, 12, 1, 0);
    g.setLineAttribute(CGrapher::LT_None, Qt::white, 0, 1, 0);
    g.setMarkerAttribute(CGrapher::MT_LineFromBottom, Qt::black, 1, 1, 0);
    g.setCustomLabels({"Pb-214 [242.00]"}, 1, 0);
    draw(g, 600, 300);
    const CGraph& graph = *g.findGraph(0);
    ASSERT_EQ(graph.labelOutlines().size() + graph.hiddenLabels().size(), 1);
    ASSERT_EQ(graph.labelOutlines().size(), c.drawn ? 1 : 0);
    if (!c.drawn) continue;
    const QRect label = pixels(graph.labelOutlines().first());
    ASSERT_GE(label.right(), g.DC2WCx(24.5, 0));  // it does reach over the tall peak
    // Above the top of the tall peak's step, which it would otherwise cover.
    EXPECT_LT(label.bottom(), g.DC2WCy(c.tall, 0)) << label.bottom() << " " << g.DC2WCy(c.tall, 0);
  }
}

// A label left out of one crowded plot is only measured there; the next
// plot of the thread that has room for it draws it whole, as a thread that
// never saw it does.
TEST(PlotRoom, ALabelLeftOutIsDrawnWholeLater) {
  const auto crowded = [] {
    CGrapher g;
    g.setBackground(Qt::white, Qt::white, 0);
    g.setScale(0, 10, 0, 10, 0);
    g.addCurveData(5.0, 5, 0, 0);
    g.addCurveData(5.05, 5, 0, 0);
    g.setMarkerAttribute(CGrapher::MT_Dot, Qt::black, 1, 0, 0);
    g.setCustomLabels({"kept", "Ba-133 [356.01]"}, 0, 0);
    g.setCustomLabelPriorities({5, 1}, 0, 0);
    draw(g, 300, 60);
    ASSERT_EQ(g.findGraph(0)->hiddenLabels().size(), 1);
    ASSERT_EQ(g.findGraph(0)->hiddenLabels().first().text, QStringLiteral("Ba-133 [356.01]"));
  };
  const auto roomy = [](bool labelled) {
    CGrapher g;
    g.setBackground(Qt::white, Qt::white, 0);
    g.setScale(0, 10, 0, 10, 0);
    g.addCurveData(5.0, 5, 0, 0);
    g.setMarkerAttribute(CGrapher::MT_Dot, Qt::black, 1, 0, 0);
    if (labelled) g.setCustomLabels({"Ba-133 [356.01]"}, 0, 0);
    QImage img = blankImage(400, 300);
    QPainter p(&img);
    g.draw(&p, 400, 300);
    p.end();
    EXPECT_EQ(g.findGraph(0)->labelOutlines().size(), labelled ? 1 : 0);
    return img;
  };
  QImage fresh, after, bare;
  std::thread([&] { fresh = roomy(true); }).join();
  std::thread([&] {
    crowded();
    after = roomy(true);
  }).join();
  EXPECT_TRUE(after == fresh);
  // The text is there: the plot without its label differs.
  std::thread([&] { bare = roomy(false); }).join();
  EXPECT_FALSE(bare == fresh);
}

// A calibration point's label over its peak says what the peak's label
// says: it is left out, not placed beside it; a different text stays.
TEST(PlotRoom, OneSetOfLabelsPerDraw) {
  struct Case {
    const char* marker;
    int drawn;
  } cases[] = {{"PA [661.66]", 1}, {"Cs-137", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    CGrapher g;
    g.setBackground(Qt::white, Qt::white, 0);
    g.setScale(0, 10, 0, 10, 0);
    g.addCurveData(5.0, 4, 1, 0);
    g.setMarkerAttribute(CGrapher::MT_LineFromBottom, Qt::black, 1, 1, 0);
    g.setCustomLabels({"not ID - PA [661.66]"}, 1, 0);
    g.setCustomLabelPriorities({5}, 1, 0);
    g.addCurveData(5.0, 9.5, 2, 0);
    g.setMarkerAttribute(CGrapher::MT_FullLine, Qt::darkGreen, 1, 2, 0);
    g.setCustomLabels({QString::fromLatin1(c.marker)}, 2, 0);
    draw(g, 800, 500);
    const CGraph& graph = *g.findGraph(0);
    EXPECT_EQ(graph.labelOutlines().size() + graph.hiddenLabels().size(), 1);
    EXPECT_EQ(graph.hiddenLabels().size(), 0);
    // Both curves' labels share the x: the outline map keeps one per x, so
    // count the texts drawn by their pixels instead.
    QImage img = blankImage(800, 500);
    QPainter p(&img);
    g.draw(&p, 800, 500);
    p.end();
    const QRect area = dataRect(g);
    int darkRows = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      bool dark = false;
      for (int x = g.DC2WCx(5.0, 0) + 4; x < area.right() && !dark; ++x)
        dark = qGray(img.pixel(x, y)) < 100;
      darkRows += dark;
    }
    // One line of text darkens less than a line's height of rows; two lines
    // more than that.
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(graph.fontSize());
    QImage probe = blankImage(10, 10);
    QPainter m(&probe);
    m.setFont(f);
    const int line = m.fontMetrics().height();
    EXPECT_EQ(darkRows > line, c.drawn == 2) << darkRows << " rows, line " << line;
  }
}

// The residuals graph's symmetric scale at three heights of the view: the
// tick labels keep at least a line of text between their centres, and
// none reads "-0.0".
TEST(PlotRoom, TicksFollowTheAxisHeight) {
  for (int height : {900, 450, 300}) {
    SCOPED_TRACE(height);
    // As the spectrum plot sets its residuals graph up: a quarter of the
    // height, no x ticks or title, the zero line drawn across.
    CGrapher g;
    g.setScale(0, 100, -8.3, 8.3, 0);
    g.setAxisTitles(QString(), QStringLiteral("Residuals"), 0);
    g.setXScaleTicks(0, 0);
    g.setXAxisCrossing(true, 0);
    g.setYScaleTicks(7, 0);
    g.setYAxisFixPrecsion(1, 0);
    g.setGraphArea(0, 1, 0, 0.25, 0);
    draw(g, 1600, height);
    const CGraph& graph = *g.findGraph(0);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(graph.fontSize());
    QImage img = blankImage(10, 10);
    QPainter p(&img);
    p.setFont(f);
    const int line = p.fontMetrics().height();
    const QVector<double> ticks = graph.yTickValues();
    ASSERT_GE(ticks.size(), height >= 450 ? 2 : 1);
    for (int i = 1; i < ticks.size(); ++i)
      EXPECT_GE(std::abs(g.DC2WCy(ticks[i], 0) - g.DC2WCy(ticks[i - 1], 0)), line);
    // With one label only, it is the zero line's.
    if (ticks.size() == 1) {
      EXPECT_EQ(ticks[0], 0.0);
    }
    for (const QString& label : graph.yTickLabels()) EXPECT_NE(label, QStringLiteral("-0.0"));
  }
}

// The residuals graph's title at the heights a view gives it on a 1366x768
// screen and up: whole, in a type of at least 7 points.
TEST(PlotRoom, AShortAxisKeepsItsTitleWhole) {
  for (int height : {280, 330, 380, 900}) {
    SCOPED_TRACE(height);
    CGrapher g;
    g.setScale(0, 100, -8.3, 8.3, 0);
    g.setAxisTitles(QString(), QStringLiteral("Residuals"), 0);
    g.setXScaleTicks(0, 0);
    g.setYScaleTicks(5, 0);
    g.setGraphArea(0, 1, 0, 0.25, 0);
    draw(g, 1366, height);
    EXPECT_EQ(g.findGraph(0)->shownYAxisTitle(), QStringLiteral("Residuals"));
    EXPECT_GE(g.findGraph(0)->shownYAxisTitleSize(), 7.0);
  }
}

// On a gradient from white at the top to blue at the bottom, as the
// calibration plots have it, the numbers by the top of the y axis are
// dark and those under the x axis light: each reads on its background.
TEST(PlotRoom, AxisTextsReadOnTheirBackground) {
  CGrapher g;
  g.setBackground(Qt::white, Qt::blue, 0);
  g.setScale(0, 100, 0, 100, 0);
  g.setAxisTitles(QStringLiteral("Energy [keV]"), QStringLiteral("Efficiency [%]"), 0);
  const int w = 600, h = 400;
  QImage img = blankImage(w, h);
  {
    QPainter p(&img);
    g.draw(&p, w, h);
  }
  const QRect data = dataRect(g);
  const auto count = [&](const QRect& r, bool dark) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = img.pixelColor(x, y);
        n += dark ? (c.red() < 90 && c.green() < 90 && c.blue() < 90)
                  : (c.red() > 200 && c.green() > 200 && c.blue() > 200);
      }
    return n;
  };
  const QVector<double> ticks = g.findGraph(0)->yTickValues();
  ASSERT_FALSE(ticks.isEmpty());
  const int top = g.DC2WCy(ticks.last(), 0);
  ASSERT_LT(top, h / 3);
  // The top tick's number, left of the axis, over the white end.
  EXPECT_GT(count(QRect(QPoint(4, top - 5), QPoint(data.left() - 4, top + 5)), true), 10);
  // The numbers and title under the axis, over the blue end.
  EXPECT_GT(count(QRect(QPoint(data.left(), data.bottom() + 3), QPoint(w - 4, h - 4)), false), 10);
}

// Small views of a residuals graph (symmetric about zero) and of a counts
// axis that starts below zero, at every height from a few lines of text up:
// where the ticks must be thinned, zero stays, and a symmetric scale keeps
// symmetric ticks (never "5.0" over "-10.0").
TEST(PlotRoom, ThinnedTicksKeepZeroAndSymmetry) {
  struct Scale {
    double low, high;
    int wanted;
  };
  const Scale scales[] = {{-10, 10, 7}, {-3, 3, 7}, {-8.3, 8.3, 7}, {-2, 9, 12}, {-1500, 9000, 9}};
  for (const Scale& s : scales) {
    for (int height = 120; height <= 600; height += 12) {
      SCOPED_TRACE(testing::Message() << s.low << ".." << s.high << " at " << height);
      CGrapher g;
      g.setScale(0, 100, s.low, s.high, 0);
      g.setXScaleTicks(0, 0);
      g.setYScaleTicks(s.wanted, 0);
      g.setGraphArea(0, 1, 0, 0.25, 0);
      draw(g, 800, height);
      const QVector<double> ticks = g.findGraph(0)->yTickValues();
      // No room at all gives no label; two on a symmetric scale are its ends.
      const bool symmetric = s.low == -s.high;
      if (!ticks.isEmpty() && !(symmetric && ticks.size() == 2)) {
        EXPECT_TRUE(ticks.contains(0.0)) << ticks.size() << " ticks from " << ticks.value(0);
      }
      if (symmetric) {
        for (int i = 0; i < ticks.size(); ++i)
          EXPECT_DOUBLE_EQ(ticks[i], -ticks[ticks.size() - 1 - i]);
      }
    }
  }
}

// Energy ticks written with the decimals they need, at most the axis'
// precision: whole keV without ".0", half keV with one decimal.
TEST(PlotRoom, XTickTextsWithTheDecimalsTheyNeed) {
  struct Case {
    double low, high;
    int wanted;
    QStringList texts;
  } cases[] = {{0, 2000, 5, {"0", "500", "1000", "1500", "2000"}},
               {660, 662, 5, {"660.0", "660.5", "661.0", "661.5", "662.0"}}};
  for (const Case& c : cases) {
    CGrapher g;
    g.setScale(c.low * 1000, c.high * 1000, 0, 10, 0);
    g.setXAxisDataFactor(1000, 0);
    g.setXAxisFixPrecsion(1, 0);
    g.setXScaleTicks(c.wanted, 0);
    draw(g, 1200, 500);
    EXPECT_EQ(g.findGraph(0)->xTickTexts(), c.texts) << c.low << ".." << c.high;
  }
}

// A narrow plot with many wanted ticks on an energy axis: the numbers
// written under the axis stay apart.
TEST(PlotRoom, XTickLabelsStayApart) {
  CGrapher g;
  g.setScale(0, 3987.6, 0, 10, 0);
  g.setXScaleTicks(12, 0);
  g.setXAxisFixPrecsion(1, 0);
  draw(g, 360, 300);
  const CGraph& graph = *g.findGraph(0);
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(graph.fontSize());
  QImage img = blankImage(10, 10);
  QPainter p(&img);
  p.setFont(f);
  const QVector<double> ticks = graph.xTickValues();
  ASSERT_GE(ticks.size(), 2);
  for (int i = 1; i < ticks.size(); ++i) {
    const int gap = g.DC2WCx(ticks[i], 0) - g.DC2WCx(ticks[i - 1], 0);
    const int half = (p.fontMetrics().horizontalAdvance(QString::number(ticks[i], 'f', 1)) +
                      p.fontMetrics().horizontalAdvance(QString::number(ticks[i - 1], 'f', 1))) /
                     2;
    EXPECT_GT(gap, half);
  }
}

}  // namespace
