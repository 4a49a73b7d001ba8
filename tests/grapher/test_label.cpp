/*
 * Checks how a label turns its input into text, colour, type and size, and how a vertical line
 * places a label of its own. Colour markup is taken apart by setText and by the constructor, whose
 * colour argument wins, while set stores the text as it comes. Highlighting is tied to the font's
 * weight, so a new font can switch it on or off. A vertical line hands its own colour to its label
 * and picks the label's height from its relative height.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "CLabel.h"

namespace {

TEST(Label, ColourMarkup) {
  struct Case {
    QString in;
    QString text;
    QColor colour;
  };
  const Case cases[] = {
      {"\\color{#ff0000}{Cs-137}", "Cs-137", Qt::red},
      {"Cs-137", "Cs-137", Qt::black},
      {"\\color{#zzzzzz}{peak}", "peak", Qt::black},  // no colour name
      {"\\color{#0000ff}{a{b}", "b", Qt::blue},        // cut after the last brace
      {"\\color{", "", Qt::black},
  };
  for (const Case& k : cases) {
    CLabel l;
    EXPECT_EQ(l.getLabelType(), CGrapher::ML_NoText);
    l.setText(k.in);
    EXPECT_EQ(l.text(), k.text) << k.in.toStdString();
    EXPECT_EQ(l.color(), k.colour) << k.in.toStdString();
    EXPECT_EQ(l.getLabelType(), CGrapher::ML_Text);
  }
  CLabel l;
  // A type chosen beforehand survives setText; in the cases above, ML_NoText became ML_Text.
  l.setLabelType(CGrapher::ML_XY);
  l.setText("x");
  EXPECT_EQ(l.getLabelType(), CGrapher::ML_XY);
}

TEST(Label, ConstructorColourWinsAndSetKeepsMarkup) {
  CLabel a(1, 2, "\\color{#ff0000}{peak}", Qt::green);
  EXPECT_EQ(a.text(), "peak");
  EXPECT_EQ(a.color(), QColor(Qt::green));
  EXPECT_EQ(a.getLabelType(), CGrapher::ML_NoText);
  CLabel b;
  b.set(3, 4, "\\color{#ff0000}{peak}");
  EXPECT_EQ(b.text(), "\\color{#ff0000}{peak}");
  EXPECT_EQ(b.xPos(), 3);
  EXPECT_EQ(b.getLabelType(), CGrapher::ML_Text);
  CLabel c(9, 9, "peak", Qt::blue);
  EXPECT_TRUE(a == c);  // only the texts are compared
}

TEST(Label, HighlightIntensityAndBox) {
  CLabel l;
  l.setHighLighted(true);
  EXPECT_TRUE(l.getHighLighted());
  QFont f;
  f.setWeight(57);
  l.setFont(f);
  // The new font's weight overrules the earlier setHighLighted(true): 57 counts as normal, 58 as
  // highlighted.
  EXPECT_FALSE(l.getHighLighted());
  f.setWeight(58);
  l.setFont(f);
  EXPECT_TRUE(l.getHighLighted());
  l.setHighLightColor(Qt::yellow);
  // Qt::yellow is opaque, so the zero alpha is the label's doing.
  EXPECT_EQ(l.getHighLightColor().alpha(), 0);

  l.setColor(Qt::red);
  l.setIntensity(128);
  EXPECT_EQ(l.color(), QColor(255, 0, 0, 128));

  l.setText("Box text");
  // Measured with the label's own font, since text sizes differ between systems.
  const QSize s = QFontMetrics(l.getFont()).size(0, "Box text");
  l.calcDims();
  EXPECT_NEAR(l.getWidth(), s.width(), 1e-9);
  EXPECT_NEAR(l.getHeight(), s.height(), 1e-9);
  l.setRotationAngle(90);
  l.calcDims();
  EXPECT_NEAR(l.getWidth(), s.height(), 1e-9);
  EXPECT_NEAR(l.getHeight(), s.width(), 1e-9);
}

TEST(VerticalLine, DefaultsEndsAndLabel) {
  CVerticalLine v;
  EXPECT_EQ(v.xPos(), 0);
  EXPECT_FALSE(v.hasYMin());
  EXPECT_FALSE(v.hasYMax());
  EXPECT_EQ(v.color(), QColor(Qt::gray));
  EXPECT_EQ(v.lineType(), CGrapher::LT_Solid);
  EXPECT_FALSE(v.getLabelState());
  // Given values, not whatever the memory held.
  EXPECT_EQ(v.markerType(), CGrapher::MT_None);
  EXPECT_EQ(static_cast<int>(v.relativeHeight()), 0);

  v.set(5, 1, 2);
  EXPECT_TRUE(v.hasYMin() && v.hasYMax());
  v.set(6);
  EXPECT_FALSE(v.hasYMin() || v.hasYMax());
  EXPECT_EQ(v.xPos(), 6);

  v.set(10, 1, 20);
  v.setColor(Qt::blue);
  v.setRelativeHeight(CGrapher::RH_Below, nullptr);
  v.setLabel("\\color{#ff0000}{Co-60}");
  EXPECT_TRUE(v.getLabelState());
  EXPECT_EQ(v.label().text(), "Co-60");
  EXPECT_EQ(v.label().color(), QColor(Qt::blue));
  // The label stands 3 to the right of the line and 3 above one of its ends: 20 + 3 for RH_Below,
  // 1 + 3 for RH_Above.
  EXPECT_EQ(v.label().xPos(), 13);
  EXPECT_EQ(v.label().yPos(), 23);
  v.setRelativeHeight(CGrapher::RH_Above, nullptr);
  v.setLabel("x");
  EXPECT_EQ(v.label().yPos(), 4);
  v.removeLabel();
  EXPECT_FALSE(v.getLabelState());
}

}  // namespace
