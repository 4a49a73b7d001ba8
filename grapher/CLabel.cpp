/*
 * Holds the state of a plot's text labels and vertical lines; nothing is painted here. Derived
 * values are not refreshed by the setters: a label's box dates from the last calcDims, and a
 * line's label takes its position and colour from the line when setLabel runs.
 */
#include "CLabel.h"

#include <QFontMetrics>
#include <cmath>

CLabel::CLabel() = default;

CLabel::CLabel(double x, double y, const QString& text, QColor color) : m_xPos(x), m_yPos(y) {
  setText(text);
  // Colour and type must follow setText, which overwrites the one and turns ML_NoText into
  // ML_Text.
  m_color = color;
  m_labelType = CGrapher::ML_NoText;
}

void CLabel::setText(const QString& text) {
  // In \color{#ff0000}{abc}, p is 15 and n = 20 - 1 - 16 = 3, leaving abc.
  const int p = text.lastIndexOf(QLatin1Char('{'));
  if (text.startsWith(QLatin1String("\\color{")) && p >= 0) {
    QColor c;
    c.setNamedColor(text.mid(7, 7));
    m_color = c.isValid() ? c : QColor(Qt::black);
    // The closing brace is taken to be the last character.
    const int n = text.length() - 1 - (p + 1);
    m_text = n > 0 ? text.mid(p + 1, n) : QString();
  } else {
    m_text = text;
    m_color = Qt::black;
  }
  if (m_labelType == CGrapher::ML_NoText) m_labelType = CGrapher::ML_Text;
}

// Stores the text literally, markup included, and keeps the colour.
void CLabel::set(double x, double y, const QString& text) {
  m_xPos = x;
  m_yPos = y;
  m_text = text;
  if (m_labelType == CGrapher::ML_NoText) m_labelType = CGrapher::ML_Text;
}

// The state lives in the font's weight, so setFont replaces it.
void CLabel::setHighLighted(bool on) { m_font.setWeight(on ? 75 : 50); }

bool CLabel::getHighLighted() const { return m_font.weight() > 57; }

void CLabel::setHighLightColor(QColor c) {
  c.setAlpha(0);
  m_highlightColor = c;
}

void CLabel::setIntensity(int alpha) { m_color.setAlpha(alpha); }

void CLabel::calcDims() {
  const QFontMetrics fm(m_font);
  const QSize s = fm.size(0, m_text);
  // At 90 degrees a 40 by 10 text gives a box 10 wide and 40 high.
  const double a = m_rotationAngle * M_PI / 180.0;
  m_boxWidth = std::cos(a) * s.width() + std::sin(a) * s.height();
  m_boxHeight = std::sin(a) * s.width() + std::cos(a) * s.height();
}

CVerticalLine::CVerticalLine() = default;

void CVerticalLine::set(double x) {
  m_xPos = x;
  m_hasYMin = false;
  m_hasYMax = false;
}

void CVerticalLine::set(double x, double yMin, double yMax) {
  m_xPos = x;
  m_yMin = yMin;
  m_yMax = yMax;
  m_hasYMin = true;
  m_hasYMax = true;
}

void CVerticalLine::setYMin(double y) {
  m_yMin = y;
  m_hasYMin = true;
}

void CVerticalLine::setYMax(double y) {
  m_yMax = y;
  m_hasYMax = true;
}

void CVerticalLine::setRelativeHeight(CGrapher::enRelativeHeight mode, CGraph* graph) {
  m_relativeHeight = mode;
  m_graph = graph;
}

void CVerticalLine::setLabel(const QString& text) {
  m_labelShown = true;
  m_label.setText(text);
  // Must follow setText, so that the line's colour wins over the markup's.
  m_label.setColor(m_color);
  m_label.setXpos(m_xPos + 3.0);
  if (m_relativeHeight == CGrapher::RH_Above)
    m_label.setYPos(m_yMin + 3.0);
  else if (m_relativeHeight == CGrapher::RH_Below)
    m_label.setYPos(m_yMax + 3.0);
}
