// Lines of text laid down again as the pixels Qt blended for them before.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <QStaticText>
#include <vector>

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

// A small premultiplied picture laid again and again, as a marker is, with
// the runs of its pixels that are not clear: most of a ring's square is.
struct Sprite {
  QImage image;
  struct Run {
    int y, x, n;
  };
  std::vector<Run> runs;
};

// The sprite of a picture, made premultiplied 32-bit if it is not.
Sprite spriteOf(const QImage& image);

// Lays the sprite with its top left at `at` of the painter's device as
// p.drawImage(at, sprite.image) would, and returns true; returns false,
// having drawn nothing, where it cannot. It can where the painter paints a
// 32-bit RGB or premultiplied image of its own at full opacity, unclipped
// and untransformed: Qt then blends each pixel over the one below, an
// opaque pixel copied, a clear one leaving it, any other adding the pixel
// below times the part it leaves, each byte rounded as Qt rounds it. Qt's
// drawImage set up its blend anew for each of a report picture's thousand
// markers: a quarter of their steps.
bool laySprite(QPainter& p, const QPoint& at, const Sprite& sprite);

}  // namespace grapher
