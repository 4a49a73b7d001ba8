#include "TextStamps.h"

#include "Segments.h"

#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace grapher {

namespace {

// What decides the pixels Qt blends for a line of static text, but for
// where it lies: its layout, the painter's font, pen and hints, the device's
// resolution and pixel format, the scale, and where the text's origin falls
// within its device pixel. Qt places each glyph at its position's pixel,
// and picks its image by the position's fraction; the positions are the
// origin's plus offsets fixed by the layout, so that an origin moved by
// whole pixels moves every glyph by as many.
struct Key {
  QString text;
  QFont font;
  int format = 0, hints = 0, dpiX = 0, dpiY = 0;
  int textFormat = 0, performance = 0, alignment = 0, flags = 0, wrap = 0;
  double textWidth = 0, m11 = 0, m22 = 0, fractionX = 0, fractionY = 0;
  QRgb colour = 0;
  bool operator==(const Key& o) const {
    return text == o.text && font == o.font && format == o.format && hints == o.hints &&
           dpiX == o.dpiX && dpiY == o.dpiY && textFormat == o.textFormat &&
           performance == o.performance && alignment == o.alignment && flags == o.flags &&
           wrap == o.wrap && textWidth == o.textWidth && m11 == o.m11 && m22 == o.m22 &&
           fractionX == o.fractionX && fractionY == o.fractionY && colour == o.colour;
  }
};

uint hashOf(double v, uint seed) {
  quint64 bits;
  std::memcpy(&bits, &v, sizeof bits);
  return qHash(bits, seed);
}

uint qHash(const Key& k, uint seed = 0) {
  uint h = ::qHash(k.text, seed);
  h = h * 31 + hashOf(k.fractionX, seed);
  h = h * 31 + hashOf(k.fractionY, seed);
  h = h * 31 + hashOf(k.m11, seed);
  return h * 31 + k.colour;
}

// The text's pixels over a patch of one colour, `touched` from its origin's
// pixel: all that Qt's glyphs reach.
struct Stamp {
  bool made = false;  // seen once only, until made
  bool usable = false;
  QRect touched;
  QRgb paper = 0;
  QImage pixels;  // the touched pixels over paper
  quint64 lastUse = 0;
};

struct Stamps {
  QHash<Key, Stamp> kept;
  qint64 bytes = 0;
  quint64 uses = 0;
  // A great many texts and places: the half used longest ago goes.
  void makeRoom() {
    constexpr qint64 kMostBytes = qint64(16) << 20;
    constexpr int kMostTexts = 8192;
    if (bytes <= kMostBytes && kept.size() <= kMostTexts) return;
    std::vector<quint64> last;
    last.reserve(size_t(kept.size()));
    for (const Stamp& s : kept) last.push_back(s.lastUse);
    std::nth_element(last.begin(), last.begin() + last.size() / 2, last.end());
    const quint64 median = last[last.size() / 2];
    for (auto it = kept.begin(); it != kept.end();) {
      if (it->lastUse <= median) {
        bytes -= it->pixels.sizeInBytes();
        it = kept.erase(it);
      } else {
        ++it;
      }
    }
  }
};

// True when every pixel of r, inside the image, is `colour`.
bool allOf(const QImage& image, const QRect& r, QRgb colour) {
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + r.left();
    QRgb differs = 0;
    for (int x = 0; x < r.width(); ++x) differs |= row[x] ^ colour;
    if (differs) return false;
  }
  return true;
}

QRgb pixelAt(const QImage& image, const QPoint& at) {
  return reinterpret_cast<const QRgb*>(image.constScanLine(at.y()))[at.x()];
}

// The text drawn as p would draw it, on a picture of `paper` whose top left
// lies at `origin` of p's device, whole pixels from where p would.
QImage drawnOn(const QPainter& p, const QImage& device, const QPointF& at, const QStaticText& text,
               const QPoint& origin, const QSize& size, QRgb paper) {
  QImage picture(size, device.format());
  picture.setDotsPerMeterX(device.dotsPerMeterX());
  picture.setDotsPerMeterY(device.dotsPerMeterY());
  picture.fill(paper);
  QPainter sp(&picture);
  sp.setRenderHints(sp.renderHints(), false);
  sp.setRenderHints(p.renderHints(), true);
  sp.setLayoutDirection(p.layoutDirection());
  sp.setFont(p.font());
  sp.setPen(p.pen());
  const QTransform& t = p.transform();
  // The move is exact: the origin's coordinates on the device are no less
  // than the whole pixels taken off them.
  sp.setTransform(QTransform(t.m11(), 0, 0, t.m22(), -origin.x(), -origin.y()));
  sp.drawStaticText(at, text);
  return picture;
}

}  // namespace

bool drawKeptText(QPainter& p, const QPointF& at, const QStaticText& text) {
  QImage* own = ownImage(p);
  if (!own) return false;
  QImage& image = *own;
  const QImage::Format format = image.format();
  const QTransform& t = p.transform();
  const QPen& pen = p.pen();
  if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
       format != QImage::Format_ARGB32_Premultiplied) ||
      t.type() != QTransform::TxScale || t.dx() != 0 || t.dy() != 0 || !(t.m11() > 0) ||
      !(t.m22() > 0) || p.deviceTransform() != t || p.backgroundMode() != Qt::TransparentMode ||
      pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern || text.text().isEmpty())
    return false;
  // Glyphs this large Qt may fill as outlines rather than blend from its
  // glyph cache.
  if (QFontInfo(p.font()).pixelSize() * std::max(t.m11(), t.m22()) > 48) return false;
  // The origin on the device, as Qt maps it.
  const QPointF o = t.map(at);
  if (!(o.x() >= 0 && o.y() >= 0 && o.x() < image.width() && o.y() < image.height())) return false;
  const QPoint pixel(int(std::floor(o.x())), int(std::floor(o.y())));
  Key key;
  key.text = text.text();
  key.font = p.font();
  key.format = int(format);
  key.hints = int(p.renderHints());
  key.dpiX = image.logicalDpiX();
  key.dpiY = image.logicalDpiY();
  key.textFormat = int(text.textFormat());
  key.performance = int(text.performanceHint());
  key.alignment = int(text.textOption().alignment());
  key.flags = int(text.textOption().flags());
  key.wrap = int(text.textOption().wrapMode());
  key.textWidth = text.textWidth();
  key.m11 = t.m11();
  key.m22 = t.m22();
  key.fractionX = o.x() - pixel.x();
  key.fractionY = o.y() - pixel.y();
  key.colour = pen.color().rgba();

  thread_local Stamps stamps;
  auto it = stamps.kept.find(key);
  if (it == stamps.kept.end()) {
    stamps.makeRoom();
    stamps.kept.insert(key, Stamp());
    return false;
  }
  Stamp& s = *it;
  s.lastUse = ++stamps.uses;
  if (!s.made) {
    // Drawn twice over black and over white, on a picture with room about
    // the text: the pixels either changes are all it reaches, none of
    // them on the picture's edge.
    const QSizeF size(text.size().width() * t.m11(), text.size().height() * t.m22());
    const int margin = std::max(8, int(std::ceil(size.height() / 2)));
    const QPoint origin = pixel - QPoint(margin, margin);
    if (origin.x() < 0 || origin.y() < 0 || !std::isfinite(size.width()) || size.width() > 4096 ||
        size.height() > 1024)
      return false;
    s.made = true;
    const QSize room(int(std::ceil(size.width())) + 2 * margin + 2,
                     int(std::ceil(size.height())) + 2 * margin + 2);
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    const QImage onBlack = drawnOn(p, image, at, text, origin, room, black);
    const QImage onWhite = drawnOn(p, image, at, text, origin, room, white);
    int left = room.width(), right = -1, top = room.height(), bottom = -1;
    for (int y = 0; y < room.height(); ++y) {
      const QRgb* b = reinterpret_cast<const QRgb*>(onBlack.constScanLine(y));
      const QRgb* w = reinterpret_cast<const QRgb*>(onWhite.constScanLine(y));
      // Most of the room is bare: its rows are told by one pass that need
      // not stop, before any is searched from both ends.
      QRgb inked = 0;
      for (int x = 0; x < room.width(); ++x) inked |= (b[x] ^ black) | (w[x] ^ white);
      if (!inked) continue;
      int x = 0;
      while (x < room.width() && b[x] == black && w[x] == white) ++x;
      if (x == room.width()) continue;
      int last = room.width() - 1;
      while (b[last] == black && w[last] == white) --last;
      left = std::min(left, x);
      right = std::max(right, last);
      top = std::min(top, y);
      bottom = y;
    }
    const QRect touched(QPoint(left, top), QPoint(right, bottom));
    if (touched.isEmpty() || touched.left() == 0 || touched.top() == 0 ||
        touched.right() == room.width() - 1 || touched.bottom() == room.height() - 1)
      return false;
    s.usable = true;
    s.touched = touched.translated(-margin, -margin);
    const QPoint corner = pixel + s.touched.topLeft();
    const QRgb paper = image.rect().contains(corner) ? pixelAt(image, corner) : white;
    s.paper = paper == black ? black : white;
    s.pixels = (paper == black ? onBlack : onWhite).copy(touched);
    if (paper != black && paper != white) {
      s.paper = paper;
      s.pixels = drawnOn(p, image, at, text, origin, room, paper).copy(touched);
    }
    stamps.bytes += s.pixels.sizeInBytes();
  }
  if (!s.usable) return false;
  const QRect r = s.touched.translated(pixel);
  if (!image.rect().contains(r) || !allOf(image, r, s.paper)) return false;
  // The image is its own: bits() copies nothing under the painter.
  const qsizetype line = image.bytesPerLine();
  uchar* bits = image.bits() + r.top() * line + r.left() * qsizetype(sizeof(QRgb));
  for (int y = 0; y < r.height(); ++y, bits += line)
    std::memcpy(bits, s.pixels.constScanLine(y), size_t(r.width()) * sizeof(QRgb));
  return true;
}

Sprite spriteOf(const QImage& image) {
  Sprite s;
  s.image = image.format() == QImage::Format_ARGB32_Premultiplied
                ? image
                : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < s.image.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(s.image.constScanLine(y));
    for (int x = 0; x < s.image.width();) {
      if (row[x] == 0) {
        ++x;
        continue;
      }
      const int from = x;
      while (x < s.image.width() && row[x] != 0) ++x;
      s.runs.push_back({y, from, x - from});
    }
  }
  return s;
}

bool laySprite(QPainter& p, const QPoint& at, const Sprite& sprite) {
  QImage* own = ownImage(p);
  if (!own || p.deviceTransform().type() != QTransform::TxNone ||
      sprite.image.format() != QImage::Format_ARGB32_Premultiplied ||
      sprite.image.devicePixelRatioF() != 1.0)
    return false;
  QImage& image = *own;
  if (image.format() != QImage::Format_RGB32 &&
      image.format() != QImage::Format_ARGB32_Premultiplied)
    return false;
  const int width = image.width(), height = image.height();
  uchar* bits = image.bits();
  const qsizetype line = image.bytesPerLine();
  const uchar* spriteBits = sprite.image.constBits();
  const qsizetype spriteLine = sprite.image.bytesPerLine();
  for (const Sprite::Run& r : sprite.runs) {
    const int y = at.y() + r.y;
    if (y < 0 || y >= height) continue;
    const int from = std::max(at.x() + r.x, 0), to = std::min(at.x() + r.x + r.n, width);
    if (from >= to) continue;
    const QRgb* s = reinterpret_cast<const QRgb*>(spriteBits + r.y * spriteLine) + (from - at.x());
    QRgb* d = reinterpret_cast<QRgb*>(bits + y * line);
    for (int x = from; x < to; ++x, ++s) {
      const QRgb c = *s;
      if (c >= 0xFF000000u) {
        d[x] = c;
        continue;
      }
      // Each byte below times 255 - alpha, over 255 as Qt divides: t + t / 256, rounded, / 256.
      const uint a = 255 - qAlpha(c), below = d[x];
      uint rb = (below & 0xFF00FFu) * a;
      rb = ((rb + ((rb >> 8) & 0xFF00FFu) + 0x800080u) >> 8) & 0xFF00FFu;
      uint ag = ((below >> 8) & 0xFF00FFu) * a;
      ag = (ag + ((ag >> 8) & 0xFF00FFu) + 0x800080u) & 0xFF00FF00u;
      d[x] = c + (rb | ag);
    }
  }
  return true;
}

}  // namespace grapher
