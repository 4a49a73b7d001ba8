// Lines of text laid down again as the pixels Qt blended for them before.
#pragma once

#include <QPainter>
#include <QPointF>
#include <QStaticText>

namespace grapher {

// Draws the text with its top left at `at` as p.drawStaticText would, from
// the pixels Qt drew for it before, and returns true; returns false, having
// drawn nothing, where it cannot. It can where the painter paints a 32-bit
// image of its own under a scale (a report's picture), the text was drawn
// before in the thread with the same font, colour and scale and on the same
// fraction of a pixel (which decides how Qt places its glyphs), and every
// pixel it touches is of one colour: Qt's blending then depends on the
// glyphs' coverage alone, the same pixels wherever the text lies. Blending
// a label's glyphs was a tenth of the report picture's steps, for labels
// that come back from one spectrum of a batch to the next.
bool drawKeptText(QPainter& p, const QPointF& at, const QStaticText& text);

}  // namespace grapher
