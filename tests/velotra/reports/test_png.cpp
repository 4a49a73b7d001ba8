// The report's spectrum picture written as PNG by our own encoder and read
// back by Qt's PNG reader (libpng): every pixel as drawn.
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include "ReportPng.h"

class PngTest : public QObject {
  Q_OBJECT
 private slots:
  void readsBackAsDrawn_data();
  void readsBackAsDrawn();
  void nullImage();
};

void PngTest::readsBackAsDrawn_data() {
  QTest::addColumn<QImage>("image");
  QImage one(1, 1, QImage::Format_RGB32);
  one.fill(QColor(1, 2, 3));
  QTest::newRow("one pixel") << one;
  // Neighbours that differ by more than 127 in each direction wrap in the filter.
  QImage steps(7, 3, QImage::Format_RGB32);
  for (int y = 0; y < steps.height(); ++y)
    for (int x = 0; x < steps.width(); ++x)
      steps.setPixel(x, y, qRgb((x * 200 + y) % 256, (255 - x * 90) & 255, x % 2 ? 255 : 0));
  QTest::newRow("steps") << steps;
  QImage page(1600, 900, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 85, 255), 2));
    for (int x = 0; x < 1600; x += 7) p.drawLine(x, 899, x + 3, 899 - (x * 37) % 880);
    p.drawText(20, 20, QStringLiteral("Cs-137 661.66 keV"));
  }
  QTest::newRow("a page of lines and text") << page;
  // Rows that repeat the row above but for their last pixel.
  QImage lastPixel(9, 4, QImage::Format_RGB32);
  lastPixel.fill(Qt::white);
  lastPixel.setPixel(8, 2, qRgb(0, 0, 0));
  QTest::newRow("last pixel differs") << lastPixel;
  // More bytes than the checksum's sums are left unreduced for.
  QImage noise(1100, 400, QImage::Format_RGB32);
  QRandomGenerator random(61);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random.generate() | 0xFF000000u);
  QTest::newRow("noise") << noise;
  QImage alpha(5, 4, QImage::Format_ARGB32);
  alpha.fill(qRgba(10, 200, 30, 0));
  QTest::newRow("alpha dropped") << alpha;
  // Rows equal to the row above in colour, not in alpha.
  QImage alphaRows(6, 5, QImage::Format_ARGB32);
  for (int y = 0; y < alphaRows.height(); ++y)
    for (int x = 0; x < alphaRows.width(); ++x) alphaRows.setPixel(x, y, qRgba(10, 200, 30, 40 * y));
  QTest::newRow("alpha differs from the row above") << alphaRows;
  QImage indexed = steps.convertToFormat(QImage::Format_Indexed8);
  QTest::newRow("another format") << indexed;
}

void PngTest::readsBackAsDrawn() {
  QFETCH(QImage, image);
  const QByteArray png = reports::fastRgbPng(image);
  QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
  QImage back;
  QVERIFY(back.loadFromData(png, "PNG"));
  QCOMPARE(back.size(), image.size());
  QVERIFY(!back.hasAlphaChannel());
  const QImage drawn = image.convertToFormat(QImage::Format_RGB32);
  const QImage read = back.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if ((drawn.pixel(x, y) & 0xFFFFFF) != (read.pixel(x, y) & 0xFFFFFF))
        QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
}

void PngTest::nullImage() { QVERIFY(reports::fastRgbPng(QImage()).isEmpty()); }

QTEST_MAIN(PngTest)
#include "test_png.moc"
