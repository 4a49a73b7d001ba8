// A line of text laid down from the pixels Qt blended for it before: the
// pixels Qt blends for it, wherever it lies on the same fraction of a pixel.
#include <gtest/gtest.h>

#include <QPainter>
#include <QStaticText>
#include <functional>
#include <random>
#include <thread>

#include "TextStamps.h"
#include "support.h"

using grapher::drawKeptText;
using grapher_test::blankImage;

namespace {

QStaticText laidOut(const QString& s, const QFont& font) {
  QStaticText t(s);
  t.setTextFormat(Qt::PlainText);
  t.setPerformanceHint(QStaticText::AggressiveCaching);
  t.prepare(QTransform(), font);
  return t;
}

struct Case {
  double scale;
  QColor paper, ink;
  bool antialiased;
};

// Each case in a thread of its own, which starts with no text kept.
template <typename F>
void inFreshThread(F f) {
  std::thread t(f);
  t.join();
}

}  // namespace

// Under scales that make whole device pixels of two logical units, the
// text kept from one place serves the places a whole number of pixels
// away; under one that does not, the place it was drawn at. Each time the
// picture is the one Qt draws.
TEST(TextStamps, KeptTextIsWhatQtDraws) {
  const Case cases[] = {{1.5, Qt::white, Qt::black, false},
                        {2.0, Qt::white, Qt::black, false},
                        {1.5, Qt::black, QColor(255, 255, 0), false},
                        {2.0, QColor(250, 240, 200), QColor(200, 0, 0), true},
                        {1.618034, Qt::white, Qt::black, false}};
  for (const Case& c : cases) {
    inFreshThread([&] {
      SCOPED_TRACE(testing::Message() << c.scale << " " << qPrintable(c.paper.name()) << " "
                                      << qPrintable(c.ink.name()) << " " << c.antialiased);
      QFont font(QStringLiteral("Arial"));
      font.setPointSize(12);
      const QStaticText text = laidOut(QStringLiteral("Eu-152 [121.78] fjq|"), font);
      const bool whole = c.scale != 1.618034;
      const auto drawn = [&](const QPointF& at, bool kept, bool* stamped) {
        QImage img = blankImage(700, 160, c.paper);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, c.antialiased);
        p.scale(c.scale, c.scale);
        p.setFont(font);
        p.setPen(QPen(c.ink));
        *stamped = kept && drawKeptText(p, at, text);
        if (!*stamped) p.drawStaticText(at, text);
        return img;
      };
      // Exact in binary, so that the moves by whole pixels are exact too.
      const QPointF first = whole ? QPointF(40.375, 30.625) : QPointF(40.3, 30.7);
      bool stamped = true;
      const QImage qt = drawn(first, true, &stamped);
      EXPECT_FALSE(stamped);  // seen for the first time
      EXPECT_TRUE(qt != blankImage(qt.width(), qt.height(), c.paper));
      for (const QPointF& d :
           {QPointF(0, 0), QPointF(2, 0), QPointF(0, 2), QPointF(60, 14), QPointF(-32, -8)}) {
        if (!whole && d != QPointF(0, 0)) continue;
        SCOPED_TRACE(testing::Message() << d.x() << " " << d.y());
        bool unused = false;
        const QImage kept = drawn(first + d, true, &stamped);
        EXPECT_TRUE(stamped);
        EXPECT_TRUE(kept == drawn(first + d, false, &unused));
      }
      // Another fraction of a pixel is another text, until seen twice.
      for (const QPointF& d : {QPointF(0.25, 0), QPointF(0, 0.125)}) {
        SCOPED_TRACE(testing::Message() << d.x() << " " << d.y());
        bool unused = false;
        const QImage moved = drawn(first + d, true, &stamped);
        EXPECT_FALSE(stamped);
        EXPECT_TRUE(moved == drawn(first + d, false, &unused));
      }
    });
  }
}

// Where anything but paper lies under the text, or the painter clips,
// turns or leaves the device's pixels as they are, nothing is laid down:
// Qt draws the text itself.
TEST(TextStamps, NothingKeptWhereQtMustDraw) {
  inFreshThread([] {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(12);
    const QStaticText text = laidOut(QStringLiteral("Cs-137 [661.66]"), font);
    const QPointF at(30.25, 40.5);
    const auto tried = [&](const std::function<void(QPainter&)>& set) {
      QImage img = blankImage(600, 200, Qt::white);
      QPainter p(&img);
      p.setFont(font);
      p.setPen(QPen(Qt::black));
      set(p);
      const QImage before = img.copy();
      const bool stamped = drawKeptText(p, at, text);
      p.end();
      EXPECT_EQ(stamped, img != before);
      return stamped;
    };
    const auto scaled = [](QPainter& p) { p.scale(1.75, 1.75); };
    EXPECT_FALSE(tried(scaled));
    EXPECT_TRUE(tried(scaled));
    EXPECT_FALSE(tried([&](QPainter& p) {
      scaled(p);
      p.drawLine(QPointF(at.x() + 20, at.y() + 2), QPointF(at.x() + 20, at.y() + 12));
    }));
    EXPECT_FALSE(tried([&](QPainter& p) {
      scaled(p);
      p.setClipRect(0, 0, 300, 100);
    }));
    EXPECT_FALSE(tried([&](QPainter& p) {
      scaled(p);
      p.rotate(0.5);
    }));
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(tried([](QPainter&) {}));
  });
}

// One pixel off the paper anywhere under the text, in any column and in
// any byte, however little, keeps the kept pixels from being laid there.
TEST(TextStamps, EveryPixelUnderTheTextIsLookedAt) {
  inFreshThread([] {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    const QStaticText text = laidOut(QStringLiteral("Am-241 [59.54] y"), font);
    const QPointF at(20.25, 30.5);
    const QRgb paper = qRgb(255, 255, 255);
    const auto draw = [&](QImage& img, bool kept) {
      QPainter p(&img);
      p.scale(2.0, 2.0);
      p.setFont(font);
      p.setPen(QPen(Qt::black));
      const bool stamped = kept && drawKeptText(p, at, text);
      if (!stamped) p.drawStaticText(at, text);
      return stamped;
    };
    QImage qt = blankImage(400, 120, QColor(paper));
    ASSERT_FALSE(draw(qt, true));  // seen once: Qt draws it
    QRect inked;
    for (int y = 0; y < qt.height(); ++y)
      for (int x = 0; x < qt.width(); ++x)
        if (qt.pixel(x, y) != paper) inked |= QRect(x, y, 1, 1);
    ASSERT_GT(inked.width(), 40);
    {
      QImage img = blankImage(400, 120, QColor(paper));
      ASSERT_TRUE(draw(img, true));
      EXPECT_TRUE(img == qt);
    }
    // Every column of the text, on its top and bottom rows and one between,
    // each byte of the pixel one step off.
    const int rows[] = {inked.top(), inked.center().y(), inked.bottom()};
    const QRgb offs[] = {qRgb(254, 255, 255), qRgb(255, 254, 255), qRgb(255, 255, 254),
                         qRgba(255, 255, 255, 254)};
    for (int x = inked.left(); x <= inked.right(); ++x) {
      const int y = rows[x % 3];
      const QRgb off = offs[(x / 3) % 4];
      QImage img = blankImage(400, 120, QColor(paper));
      img.setPixel(x, y, off);
      QImage expected = img.copy();
      draw(expected, false);
      ASSERT_FALSE(draw(img, true)) << x << "," << y;
      ASSERT_TRUE(img == expected) << x << "," << y;
    }
  });
}

namespace {

// A premultiplied pixel of the alpha and colour bytes' fractions of it.
QRgb premultiplied(quint32 bits, uint alpha) {
  const auto part = [alpha](uint v) { return v * alpha / 255; };
  return qRgba(int(part((bits >> 16) & 255)), int(part((bits >> 8) & 255)), int(part(bits & 255)),
               int(alpha));
}

}  // namespace

// A sprite laid on the pixels is what Qt's drawImage paints there, over
// pixels of every colour, with every alpha, clear and opaque pixels and
// runs of both, inside the picture and across each of its edges.
TEST(Sprites, LaidAsQtDrawsThem) {
  std::mt19937 random(17);
  QImage picture(19, 13, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const quint32 bits = random();
      // Every alpha once on the middle rows; clear and opaque runs on others.
      const uint alpha = y < 3 ? 0 : y < 5 ? 255 : (y * picture.width() + x) % 256;
      reinterpret_cast<QRgb*>(picture.scanLine(y))[x] = premultiplied(bits, alpha);
    }
  const grapher::Sprite sprite = grapher::spriteOf(picture);
  ASSERT_FALSE(sprite.runs.empty());
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    QImage below(40, 30, format);
    for (int y = 0; y < below.height(); ++y)
      for (int x = 0; x < below.width(); ++x) {
        const quint32 bits = random();
        reinterpret_cast<QRgb*>(below.scanLine(y))[x] =
            format == QImage::Format_RGB32 ? bits | 0xFF000000u : premultiplied(bits, bits >> 24);
      }
    for (const QPoint at : {QPoint(10, 8), QPoint(-5, -4), QPoint(30, 25), QPoint(-19, 0),
                            QPoint(0, 30), QPoint(40, -13)}) {
      SCOPED_TRACE(testing::Message() << format << " " << at.x() << "," << at.y());
      QImage qt = below.copy(), laid = below.copy();
      {
        QPainter p(&qt);
        p.drawImage(at, sprite.image);
      }
      QPainter p(&laid);
      ASSERT_TRUE(grapher::laySprite(p, at, sprite));
      p.end();
      EXPECT_TRUE(laid == qt);
    }
  }
}

// Where Qt would blend otherwise, or would not paint each pixel, nothing is laid.
TEST(Sprites, NothingLaidWhereQtMustDraw) {
  QImage picture(6, 6, QImage::Format_ARGB32_Premultiplied);
  picture.fill(qRgba(0, 0, 128, 128));
  const grapher::Sprite sprite = grapher::spriteOf(picture);
  const std::function<void(QPainter&)> settings[] = {
      [](QPainter& p) { p.scale(1.5, 1.5); }, [](QPainter& p) { p.translate(1, 0); },
      [](QPainter& p) { p.setClipRect(0, 0, 4, 4); }, [](QPainter& p) { p.setOpacity(0.5); },
      [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }};
  QImage white(20, 20, QImage::Format_RGB32);
  white.fill(Qt::white);
  for (const auto& set : settings) {
    QImage img = white.copy();
    QPainter p(&img);
    set(p);
    EXPECT_FALSE(grapher::laySprite(p, QPoint(2, 2), sprite));
    p.end();
    EXPECT_TRUE(img == white);
  }
  {
    QImage img = white.copy();
    QPainter p(&img);
    EXPECT_TRUE(grapher::laySprite(p, QPoint(2, 2), sprite));
    p.end();
    EXPECT_FALSE(img == white);
  }
  QImage straight(20, 20, QImage::Format_ARGB32);
  straight.fill(Qt::white);
  QPainter p(&straight);
  EXPECT_FALSE(grapher::laySprite(p, QPoint(2, 2), sprite));
}
