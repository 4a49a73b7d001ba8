// Text items of a plot (free labels, curve labels, tracer labels) and
// vertical lines. Plain value classes, copied member by member.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "CGrapher.h"

class CGraph;

class CLabel {
 public:
  CLabel();
  CLabel(double x, double y, const QString& text, QColor color);

  // Understands the "\color{#rrggbb}{text}" markup.
  void setText(const QString& text);
  void set(double x, double y, const QString& text);
  QString text() const { return m_text; }

  void setXpos(double x) { m_xPos = x; }
  void setYPos(double y) { m_yPos = y; }
  double xPos() const { return m_xPos; }
  double yPos() const { return m_yPos; }

  void setColor(QColor c) { m_color = c; }
  QColor color() const { return m_color; }
  void setFont(const QFont& f) { m_font = f; }
  QFont getFont() const { return m_font; }
  void setRotationAngle(double a) { m_rotationAngle = a; }
  double getRotationAngle() const { return m_rotationAngle; }
  void setLabelType(CGrapher::enMarkerLabel t) { m_labelType = t; }
  CGrapher::enMarkerLabel getLabelType() const { return m_labelType; }

  void setHighLighted(bool on);
  bool getHighLighted() const;
  void setHighLightColor(QColor c);
  QColor getHighLightColor() const { return m_highlightColor; }
  void setIntensity(int alpha);

  // Labels of one drawing pass are placed in falling priority; where they
  // would cover each other the lower ones are left out. Equal priorities
  // keep the drawing order.
  void setPriority(double p) { m_priority = p; }
  double priority() const { return m_priority; }

  void calcDims();
  double getWidth() const { return m_boxWidth; }
  double getHeight() const { return m_boxHeight; }

  bool operator==(const CLabel& o) const { return m_text == o.m_text; }

 private:
  double m_xPos = 0;
  double m_yPos = 0;
  QString m_text;
  QColor m_color = Qt::black;
  QColor m_highlightColor;
  QFont m_font;
  double m_rotationAngle = 0;
  double m_boxWidth = 0;
  double m_boxHeight = 0;
  CGrapher::enMarkerLabel m_labelType = CGrapher::ML_NoText;
  double m_priority = 0;
};

// A named label kept in a graph's indicator list; identified by its text.
class CIndicator : public CLabel {
 public:
  CIndicator() = default;
  CIndicator(const CLabel& l) : CLabel(l) {}
};

class CVerticalLine {
 public:
  CVerticalLine();

  void set(double x);
  void set(double x, double yMin, double yMax);
  void setYMin(double y);
  void setYMax(double y);
  double xPos() const { return m_xPos; }
  double yMin() const { return m_yMin; }
  double yMax() const { return m_yMax; }
  bool hasYMin() const { return m_hasYMin; }
  bool hasYMax() const { return m_hasYMax; }

  void setColor(QColor c) { m_color = c; }
  QColor color() const { return m_color; }
  void setLineType(CGrapher::enLineType t) { m_lineType = t; }
  CGrapher::enLineType lineType() const { return m_lineType; }
  void setMarkerStyle(CGrapher::enMarkerType m) { m_markerType = m; }
  CGrapher::enMarkerType markerType() const { return m_markerType; }
  void setRelativeHeight(CGrapher::enRelativeHeight mode, CGraph* graph);
  CGrapher::enRelativeHeight relativeHeight() const { return m_relativeHeight; }

  void setLabel(const QString& text);
  void setLabelColor(QColor c) { m_label.setColor(c); }
  void setLabelHeight(double y) { m_label.setYPos(y); }
  void removeLabel() { m_labelShown = false; }
  bool getLabelState() const { return m_labelShown; }
  const CLabel& label() const { return m_label; }

 private:
  double m_xPos = 0;
  double m_yMin = 0;
  double m_yMax = 0;
  CGraph* m_graph = nullptr;
  bool m_hasYMin = false;
  bool m_hasYMax = false;
  QColor m_color = Qt::gray;
  CGrapher::enLineType m_lineType = CGrapher::LT_Solid;
  CLabel m_label;
  bool m_labelShown = false;
  CGrapher::enMarkerType m_markerType = CGrapher::MT_None;
  // 0: spans the whole scale, like every mode other than below and above.
  CGrapher::enRelativeHeight m_relativeHeight = static_cast<CGrapher::enRelativeHeight>(0);
};
