// The rectangle short cut of the label overlap against the general polygon clip.
#include <gtest/gtest.h>

#include <QTransform>

#include "LabelOverlap.h"

namespace {

struct OverlapCase {
  const char* name;
  QRect a, b;
  QRect expected;  // bounding box of the shared area; null when none
};

TEST(LabelOverlap, RectanglesMatchThePolygonClip) {
  // QPolygon(QRect(x, y, w, h)) has its corners at x, x + w and y, y + h.
  const OverlapCase cases[] = {
      {"crossing", QRect(0, 0, 20, 10), QRect(10, 5, 20, 10), QRect(QPoint(10, 5), QPoint(20, 10))},
      {"disjoint", QRect(0, 0, 10, 10), QRect(30, 30, 5, 5), QRect()},
      {"touching side", QRect(0, 0, 10, 10), QRect(10, 0, 10, 10), QRect()},
      {"touching corner", QRect(0, 0, 10, 10), QRect(10, 10, 5, 5), QRect()},
      {"one column over", QRect(0, 0, 11, 10), QRect(10, 0, 10, 10),
       QRect(QPoint(10, 0), QPoint(11, 10))},
      {"nested", QRect(0, 0, 40, 30), QRect(5, 5, 10, 8), QRect(QPoint(5, 5), QPoint(15, 13))},
      {"same", QRect(3, 4, 15, 6), QRect(3, 4, 15, 6), QRect(QPoint(3, 4), QPoint(18, 10))},
      {"negative", QRect(-20, -8, 15, 6), QRect(-10, -5, 30, 2),
       QRect(QPoint(-10, -5), QPoint(-5, -3))},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QPolygon pa(c.a), pb(c.b);
    const QPolygon fast = grapher::labelOverlap(pa, pb);
    const QPolygon clip = pa.intersected(pb);
    EXPECT_EQ(fast.isEmpty(), clip.isEmpty());
    EXPECT_EQ(fast.boundingRect(), clip.boundingRect());
    EXPECT_EQ(fast.isEmpty() ? QRect() : fast.boundingRect(), c.expected);
  }
}

// A rotated outline is not a rectangle of the grid: the general clip decides.
TEST(LabelOverlap, RotatedOutlineUsesThePolygonClip) {
  QTransform tr;
  tr.translate(50, 50).rotate(30).translate(-50, -50);
  const QPolygon rotated = tr.map(QPolygon(QRect(40, 40, 60, 12)));
  const QPolygon upright(QRect(80, 55, 30, 30));
  int a, b, c, d;
  ASSERT_FALSE(grapher::axisRect(rotated, &a, &b, &c, &d));
  const QPolygon fast = grapher::labelOverlap(rotated, upright);
  const QPolygon clip = rotated.intersected(upright);
  ASSERT_FALSE(clip.isEmpty());
  EXPECT_EQ(fast, clip);
  // Their boxes meet, their areas do not: only the clip sees that.
  const QPolygon apart(QRect(40, 70, 10, 10));
  ASSERT_TRUE(rotated.boundingRect().intersects(apart.boundingRect()));
  EXPECT_TRUE(grapher::labelOverlap(rotated, apart).isEmpty());
}

}  // namespace
