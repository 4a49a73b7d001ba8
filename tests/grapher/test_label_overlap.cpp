// The rectangle short cut of the label overlap against the general polygon clip.
#include <gtest/gtest.h>

#include <QTransform>
#include <random>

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

// Under a plain scale the short cut must give the bounds and the rows the
// polygon route gives, rounding included: a report's picture is drawn
// scaled by factors such as 300 / 96.
TEST(LabelOverlap, ScaledRectanglesMatchThePolygonRoute) {
  const double scales[][2] = {
      {3.125, 3.125}, {300.0 / 72, 300.0 / 72}, {0.5, 2.0}, {1.5, 0.75}, {1.0 / 3, 7.0 / 3}};
  std::mt19937 random(20241214);
  std::uniform_int_distribution<int> at(-60, 400), size(0, 90);
  for (const auto& s : scales) {
    SCOPED_TRACE(s[0]);
    const QTransform tr = QTransform::fromScale(s[0], s[1]) * QTransform::fromTranslate(0.5, -0.25);
    ASSERT_TRUE(grapher::isPlainScale(tr));
    const QTransform inv = tr.inverted();
    int met = 0, touched = 0;
    for (int i = 0; i < 4000; ++i) {
      const QRect box(at(random), at(random), size(random), size(random));
      const QPolygon reach = tr.map(QPolygon(box));
      const QRect near = grapher::scaledOutlineBounds(tr, box);
      ASSERT_EQ(near, reach.boundingRect());
      // An outline kept from another label, shifted near this one's.
      const QRect other =
          (i % 4 == 0) ? box.translated(size(random) % 7 - 3, box.height() - size(random) % 3)
                       : QRect(at(random), at(random), size(random), size(random));
      const QPolygon outline = tr.map(QPolygon(other));
      int l, t, r, b;
      ASSERT_TRUE(grapher::axisRect(outline, &l, &t, &r, &b));
      const QPolygon inter = grapher::labelOverlap(reach, outline);
      int top = 0, bottom = 0;
      const bool meet = grapher::scaledOverlapRows(inv, near, l, t, r, b, &top, &bottom);
      ASSERT_EQ(meet, !inter.isEmpty()) << box.x() << "," << box.y() << " " << other.x();
      if (!meet) {
        touched += near.intersects(outline.boundingRect());
        continue;
      }
      ++met;
      const QRect rows = inv.map(inter).boundingRect();
      ASSERT_EQ(top, rows.top());
      ASSERT_EQ(bottom, rows.bottom());
    }
    // Both kinds were seen often.
    EXPECT_GT(met, 400);
    EXPECT_GT(touched, 20);
  }
  // Turned, mirrored or unscaled painters are not plain scales.
  EXPECT_FALSE(grapher::isPlainScale(QTransform()));
  EXPECT_FALSE(grapher::isPlainScale(QTransform::fromTranslate(3, 4)));
  EXPECT_FALSE(grapher::isPlainScale(QTransform::fromScale(2, -2)));
  EXPECT_FALSE(grapher::isPlainScale(QTransform().rotate(30)));
}
