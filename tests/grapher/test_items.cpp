// The item operations of a graph: free labels, indicators, horizontal and
// vertical lines, tracers, linked points and marker-label texts.
#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPainter>

#include "CGraph.h"
#include "support.h"

namespace {

// Draws the graph once for what drawing leaves behind in it, such as filled-in labels and tracers;
// the picture itself is dropped. The image is declared before the painter so that the painter is
// destroyed first.
void layOut(CGraph& g) {
  QImage img = grapher_test::blankImage(800, 600);
  QPainter p(&img);
  g.draw(&p, 800, 600, nullptr);
}

TEST(Items, FreeLabelKeys) {
  CGraph g;
  g.addLabel(0, 0, "a", 0);
  g.addLabel(0, 0, "b", 1);
  // Without a key the label gets the number of labels as its key: 2 after keys 0 and 1. In the
  // next graph the lone label has key 5, and the new one still gets 1, not 6.
  EXPECT_EQ(g.addLabel(1, 1, "c"), 2);
  CGraph h;
  h.addLabel(0, 0, "x", 5);
  EXPECT_EQ(h.addLabel(1, 1, "y"), 1);
  EXPECT_FALSE(h.removeLabel(5));  // 5 is not below the number of labels
  // This removal goes by the key itself and returns how many labels it took away, so the second
  // call gives 0.
  EXPECT_EQ(h.removeCurveLabel(5), 1);
  EXPECT_EQ(h.removeCurveLabel(5), 0);

  CGraph d;
  d.addLabel(1, 1, "\\color{#ff0000}{three}", 3);
  EXPECT_EQ(d.findLabel(3)->text(), "three");
  EXPECT_EQ(d.findLabel(3)->color(), QColor(Qt::black));  // the constructor's colour
  layOut(d);  // drawing visits the keys 0 to 3 and creates the missing ones
  EXPECT_EQ(d.numLabels(), 4);
  EXPECT_TRUE(d.findLabel(1)->text().isEmpty());

  // No label stands at x 7.5, so the call reports false; x 1 finds label 3, placed at (1, 1).
  EXPECT_FALSE(d.highLightLabel(true, 7.5, "", -1));
  EXPECT_TRUE(d.highLightLabel(true, 1, "", -1));
  EXPECT_TRUE(d.findLabel(3)->getHighLighted());
}

TEST(Items, IndicatorsAndHorizontalLines) {
  CGraph g;
  g.addIndicator(1, 2, "Cs-137");
  // The marked-up text still finds the plain "Cs-137". The colour comes from the argument, blue,
  // not from the green in the markup.
  g.setIndicatorColor("\\color{#00ff00}{Cs-137}", Qt::blue);
  EXPECT_EQ(g.indicators()[0].color(), QColor(Qt::blue));
  g.removeIndicator("Co-60");
  EXPECT_EQ(g.indicators().size(), 1);
  g.removeIndicator("Cs-137");
  EXPECT_TRUE(g.indicators().isEmpty());

  g.setHorizontalLine(5.0, Qt::red, CGrapher::LT_Solid);
  // The same y value again restyles the existing line. A difference of 0.000001, as below, is
  // enough for a line of its own.
  g.setHorizontalLine(5.0, Qt::blue, CGrapher::LT_Dotted);
  EXPECT_EQ(g.numHorizontalLines(), 1);
  EXPECT_EQ(g.horizontalLineColor(0), QColor(Qt::blue));
  g.setHorizontalLine(5.000001, Qt::red, CGrapher::LT_Solid);
  g.setHorizontalLine(2.0, Qt::red, CGrapher::LT_Solid);
  EXPECT_EQ(g.numHorizontalLines(), 3);
  // Indices outside the list are allowed when reading and give defaults: black, solid and 0.0.
  EXPECT_EQ(g.horizontalLineColor(-1), QColor(Qt::black));
  EXPECT_EQ(g.horizontalLineStyle(5), CGrapher::LT_Solid);
  EXPECT_EQ(g.horizontalLineYValue(7), 0.0);
  g.setHorizontalLine(9, 1.0, Qt::green, CGrapher::LT_Solid);  // no line 9: nothing
  // Lines keep the order they were added in, and the later ones move down. Sorted by y, 2.0 would
  // have gone and 5.0 would now be first.
  g.removeHorizontalLine(0);
  EXPECT_EQ(g.horizontalLineYValue(0), 5.000001);
  g.removeAllHorizontalLines();
  EXPECT_EQ(g.numHorizontalLines(), 0);
}

TEST(Items, ContrastedColour) {
  EXPECT_EQ(CGraph::getContrastedColor(Qt::white), QColor(Qt::black));
  EXPECT_EQ(CGraph::getContrastedColor(QColor(70, 70, 70)), QColor(Qt::white));
  // Alpha does not count: a fully transparent white is still judged as white, and a transparent
  // black as black.
  EXPECT_EQ(CGraph::getContrastedColor(QColor(255, 255, 255, 0)), QColor(Qt::black));
  EXPECT_EQ(CGraph::getContrastedColor(QColor(0, 0, 0, 0)), QColor(Qt::white));
}

TEST(Items, VerticalLinesAndLists) {
  CGraph g;
  g.setScale(0, 10, 0, 100);
  g.addCurveData(4, 30, 0);
  g.addCurveData(6, 60, 0);

  // The point nearest to 4.2 is (4, 30), so the line runs from the scale's minimum 0 up to 30, or
  // from 30 to the maximum 100.
  g.setVerticalLine(4.2, 0);
  g.setVerticalLineLinkToCurve(CGrapher::RH_Below, 0, 0);
  EXPECT_EQ(g.verticalLines()[0].yMin(), 0);
  EXPECT_EQ(g.verticalLines()[0].yMax(), 30);
  g.setVerticalLineLinkToCurve(CGrapher::RH_Above, 0, 0);
  EXPECT_EQ(g.verticalLines()[0].yMin(), 30);
  EXPECT_EQ(g.verticalLines()[0].yMax(), 100);
  g.setVerticalLineLinkToCurve(static_cast<CGrapher::enRelativeHeight>(7), 0, 0);
  EXPECT_EQ(g.verticalLines()[0].yMin(), 0);
  EXPECT_TRUE(g.verticalLines()[0].hasYMax());
  // Placing the line again without ends drops the ones the link had set.
  g.setVerticalLine(4.2, 0);
  EXPECT_FALSE(g.verticalLines()[0].hasYMin() || g.verticalLines()[0].hasYMax());

  // A list copies the look of the single line under the same index.
  g.setVerticalLineColor(Qt::red, 2);
  g.setVerticalLineType(CGrapher::LT_Dotted, 2);
  g.addVerticalLineList({1, 5.5, 9}, 2);
  // An empty list makes no entry, unlike a list emptied by removal further down, whose key stays.
  g.addVerticalLineList({}, 3);
  ASSERT_EQ(g.verticalLineLists()[2].size(), 3);
  EXPECT_FALSE(g.verticalLineLists().contains(3));
  EXPECT_EQ(g.verticalLineLists()[2][1].color(), QColor(Qt::red));
  EXPECT_EQ(g.verticalLineLists()[2][1].lineType(), CGrapher::LT_Dotted);
  EXPECT_EQ(g.verticalLineLists()[2][1].xPos(), 5.5);
  g.addVerticalLineList({7}, 4);  // creates the single line 4 at x 0
  EXPECT_EQ(g.verticalLines()[4].xPos(), 0);

  g.setVerticalLineListLinkToCurve(static_cast<CGrapher::enRelativeHeight>(0), 2, 0);
  EXPECT_FALSE(g.verticalLineLists()[2][1].hasYMin());
  g.setVerticalLineListLinkToCurve(CGrapher::RH_Below, 2, 0);
  EXPECT_EQ(g.verticalLineLists()[2][1].yMax(), 60);  // nearest point: x = 6
  // Each line of the list is linked by its own x: for x 1 the nearest point is (4, 30).
  EXPECT_EQ(g.verticalLineLists()[2][0].yMax(), 30);
  g.setVerticalLineListColor(Qt::green, 2);
  EXPECT_EQ(g.verticalLineLists()[2][2].color(), QColor(Qt::green));
  g.removeVerticalLineList(2);
  EXPECT_TRUE(g.verticalLineLists().contains(2));
  EXPECT_TRUE(g.verticalLineLists()[2].isEmpty());
  g.removeAllVerticalLines();
  EXPECT_TRUE(g.verticalLines().isEmpty());
}

TEST(Items, TracersAndLinkedPoints) {
  CGraph g;
  EXPECT_FALSE(g.getTracerState(0));
  g.setTracerState(true, 3);
  // The number counts the tracers that exist; it is not the highest key plus one, which would be 4
  // here.
  EXPECT_EQ(g.numTracers(), 2);
  g.setScale(0, 10, 0, 10);
  g.addCurveData(5, 5, 0);
  layOut(g);  // the draw visits 0 to 3 and fills the run
  EXPECT_EQ(g.numTracers(), 4);
  EXPECT_FALSE(g.getTracerState(2));

  g.setYScale(2, 10);
  g.addCurveData(1, 1, 0);
  // The point added to curve 7 snaps to the nearest point of curve 0: 1.2 lies closer to 1 than to
  // 5.
  g.addLinkedCurveData(1.2, 7, 0);
  EXPECT_EQ(g.xData(0, 7), 1);
  EXPECT_EQ(g.yData(0, 7), 2);  // raised to the scale minimum
  // Label 9 snaps from 4.8 to the point (5, 5) and is placed 100 above it in y, hence 105.
  g.updateCurveLabel(4.8, 9, 0);
  EXPECT_EQ(g.findLabel(9)->xPos(), 5);
  EXPECT_EQ(g.findLabel(9)->yPos(), 105);

  // Both start at 1 so that the zeros must have been written by the call.
  double mn = 1, mx = 1;
  g.getYminmaxInRange(&mn, &mx, 0, 10, 12);  // an empty curve
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 0);
}

TEST(Items, MarkerLabelTexts) {
  QLocale::setDefault(QLocale::c());  // marker labels follow the default locale
  CGraph g;
  CLabel l;
  l.setText("Cs-137");
  EXPECT_EQ(g.markerLabelText(661.7, 25, l), "Cs-137");
  // Or-ing two enumerators gives an int, so the cast is needed to combine text and coordinates.
  l.setLabelType(static_cast<CGrapher::enMarkerLabel>(CGrapher::ML_Text | CGrapher::ML_XY));
  g.setXAxisFixScalePrecision(1);
  g.setYAxisFixScalePrecision(0);
  EXPECT_EQ(g.markerLabelText(661.66, 25, l), "Cs-137(661.7; 25)");
  l.setLabelType(CGrapher::ML_Y);
  // A negative y is written as 0.
  EXPECT_EQ(g.markerLabelText(661.66, -1.0, l), "(0)");
  l.setLabelType(CGrapher::ML_NoText);
  EXPECT_EQ(g.markerLabelText(1, 1, l), "");

  l.setLabelType(CGrapher::ML_X);
  // A precision of -1 sets no number of decimals, and the text then has six.
  g.setXAxisFixScalePrecision(-1);
  EXPECT_EQ(g.markerLabelText(0.5, 0, l), "(0.500000)");
  g.setXaxisType(CGrapher::XA_Scientific);
  g.setXAxisFixScalePrecision(2);
  // On a scientific axis the size of the value decides: 0.05 gets an exponent, while 0.5 stays in
  // fixed notation with the same two decimals.
  EXPECT_EQ(g.markerLabelText(0.05, 0, l), "(5.00E-02)");
  EXPECT_EQ(g.markerLabelText(0.5, 0, l), "(0.50)");
  // The value is divided by the factor before it is written: 1500 / 1000 gives 1.50.
  g.setXAxisDataFactor(1000);
  g.setXaxisType(CGrapher::XA_Fixed);
  EXPECT_EQ(g.markerLabelText(1500, 0, l), "(1.50)");
}

}  // namespace
