/*
 * Reads the counts of a spectrum file, fills images with one colour, counts exact pixel colours in
 * them, and starts the test program. The search near a point is the rectangle count run on a small
 * square. The entry point chooses the platform before it builds the application, which then lives
 * until the tests have finished.
 */
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <gtest/gtest.h>

#include "support.h"
#include "GTestExit.h"
#include "VelotraOffscreen.h"

namespace grapher_test {

std::vector<uint32_t> readSpeCounts(const QString& path) {
  std::vector<uint32_t> counts;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return counts;
  const QList<QByteArray> lines = f.readAll().replace('\r', '\n').split('\n');
  int i = 0;
  while (i < lines.size() && lines[i].trimmed() != "$DATA:") ++i;
  if (i + 1 >= lines.size()) return counts;
  const QList<QByteArray> range = lines[i + 1].simplified().split(' ');
  if (range.size() != 2) return counts;
  bool ok1 = false, ok2 = false;
  const int first = range[0].toInt(&ok1), last = range[1].toInt(&ok2);
  if (!ok1 || !ok2 || last < first || last - first > 65535) return counts;
  // Both ends belong to the range, so 0 and 2047 announce 2048 counts.
  const int n = last - first + 1;
  for (int k = i + 2; k < lines.size() && static_cast<int>(counts.size()) < n; ++k) {
    const QByteArray t = lines[k].trimmed();
    if (t.isEmpty()) continue;
    if (t.startsWith('$')) break;
    for (const QByteArray& word : t.simplified().split(' ')) {
      bool ok = false;
      const qulonglong v = word.toULongLong(&ok);
      if (!ok || v > 0xffffffffULL) return {};
      counts.push_back(static_cast<uint32_t>(v));
    }
  }
  // Too few counts, or a surplus on the last line read, discard the result instead of returning
  // part of a spectrum.
  if (static_cast<int>(counts.size()) != n) return {};
  return counts;
}

QImage blankImage(int width, int height, QColor fill) {
  QImage img(width, height, QImage::Format_ARGB32);
  img.fill(fill);
  return img;
}

int countColour(const QImage& image, const QRect& area, QColor colour) {
  // Clipping keeps every read inside the image; an area wholly outside gives an empty rectangle
  // and a count of 0.
  const QRect r = area.intersected(image.rect());
  const QRgb want = colour.rgba();
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (image.pixel(x, y) == want) ++n;
  return n;
}

bool colourNear(const QImage& image, int x, int y, QColor colour, int radius) {
  // Radius 1 searches 3 by 3 pixels, radius 0 only the pixel itself.
  return countColour(image, QRect(x - radius, y - radius, 2 * radius + 1, 2 * radius + 1),
                     colour) > 0;
}

}  // namespace grapher_test

// Painting needs a GUI application on the offscreen platform. Listing the
// tests (discovery at build time) needs none.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QGuiApplication app(argc, argv);
  velotra::releaseOffscreenScreensAtExit();
  return velotra_test::gtestExit(RUN_ALL_TESTS());
}
