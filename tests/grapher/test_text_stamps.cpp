// A line of text laid down from the pixels Qt blended for it before: the
// pixels Qt blends for it, wherever it lies on the same fraction of a pixel.
#include <gtest/gtest.h>

#include <QPainter>
#include <QStaticText>
#include <functional>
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
