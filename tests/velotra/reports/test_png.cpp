// The report's spectrum picture written as PNG by our own encoder and read
// back by Qt's PNG reader (libpng): every pixel as drawn.
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cstring>

#include "ReportPng.h"

namespace {

// The image data of a PNG inflated by zlib, which unlike a PNG reader
// checks the stream's checksum; empty when it fails.
QByteArray inflatedData(const QByteArray& png, int size) {
  QByteArray stream;
  for (int at = 8; at + 12 <= png.size();) {
    const int length = qFromBigEndian<qint32>(png.constData() + at);
    if (png.mid(at + 4, 4) == "IDAT") stream += png.mid(at + 8, length);
    at += 12 + length;
  }
  QByteArray framed(4, Qt::Uninitialized);
  qToBigEndian<qint32>(size, framed.data());
  return qUncompress(framed + stream);
}

// The CRC-32 of PNG chunks as its definition gives it, a bit at a time.
quint32 bitwiseCrc(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char b : bytes) {
    crc ^= uchar(b);
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// Each chunk's CRC against its type and data; false at the first that differs.
bool chunkCrcsHold(const QByteArray& png) {
  int at = 8;
  for (; at + 12 <= png.size();) {
    const int length = qFromBigEndian<qint32>(png.constData() + at);
    if (length < 0 || at + 12 + length > png.size()) return false;
    const quint32 stored = qFromBigEndian<quint32>(png.constData() + at + 8 + length);
    if (stored != bitwiseCrc(png.mid(at + 4, 4 + length))) return false;
    at += 12 + length;
  }
  return at == png.size();
}

}  // namespace

class PngTest : public QObject {
  Q_OBJECT
 private slots:
  void readsBackAsDrawn_data();
  void readsBackAsDrawn();
  void blankAfter_data();
  void blankAfter();
  void bandsGiveTheSameFile_data();
  void bandsGiveTheSameFile();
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
  // Noise: nearly every pixel unlike the one above and the one before, some
  // 1.3 MB of literals.
  QImage noise(1100, 400, QImage::Format_RGB32);
  QRandomGenerator random(61);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random.generate() | 0xFF000000u);
  QTest::newRow("noise") << noise;
  // Rows longer than the pieces whose checksums are taken at once, a few
  // pixels of each piece unlike the row above.
  QImage wide(140000, 3, QImage::Format_RGB32);
  wide.fill(Qt::white);
  for (int x = 0; x < wide.width(); x += 997)
    wide.setPixel(x, 1 + x % 2, random.generate() | 0xFF000000u);
  QTest::newRow("rows of 140000 pixels") << wide;
  // Runs of changed pixels of every length from 1 to 90, one colour or
  // changing, starting and ending on either side of each 64th pixel.
  QImage runs(131, 91, QImage::Format_RGB32);
  runs.fill(Qt::white);
  for (int y = 1; y < runs.height(); ++y) {
    std::memcpy(runs.scanLine(y), runs.constScanLine(y - 1), size_t(runs.bytesPerLine()));
    const int from = (y * 37) % 131, length = y;
    for (int x = from; x < std::min(from + length, 131); ++x)
      runs.setPixel(x, y, y % 3 ? qRgb(y, 255 - y, 7) : qRgb(x * 3, 0, y));
  }
  QTest::newRow("runs across 64-pixel words") << runs;
  for (int width : {64, 128, 3})
    QTest::newRow(qPrintable(QStringLiteral("runs %1 wide").arg(width)))
        << runs.copy(0, 0, width, 91);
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
  // Shapes whose rows split unevenly into bands of rows packed apart, their
  // widths on either side of the blocks of 64 pixels a row is compared in.
  QImage row(3000, 1, QImage::Format_RGB32);
  for (int x = 0; x < row.width(); ++x) row.setPixel(x, 0, qRgb(x / 40, 9, x % 3 ? 255 : 0));
  QTest::newRow("a row") << row;
  QImage column(1, 3001, QImage::Format_RGB32);
  for (int y = 0; y < column.height(); ++y) column.setPixel(0, y, qRgb(y / 50, y % 7 ? 255 : 0, 3));
  QTest::newRow("a column") << column;
  for (int width : {63, 65, 129}) {
    QImage sparse(width, 13, QImage::Format_RGB32);
    sparse.fill(Qt::white);
    for (int y = 1; y < sparse.height(); y += 2)
      sparse.setPixel((y * 29) % width, y, random.generate() | 0xFF000000u);
    QTest::newRow(qPrintable(QStringLiteral("sparse %1 wide").arg(width))) << sparse;
  }
  QImage white(700, 500, QImage::Format_RGB32);
  white.fill(Qt::white);
  QTest::newRow("all white") << white;
}

void PngTest::readsBackAsDrawn() {
  QFETCH(QImage, image);
  const QByteArray png = reports::fastRgbPng(image);
  QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
  QImage back;
  QVERIFY(back.loadFromData(png, "PNG"));
  QCOMPARE(back.size(), image.size());
  QVERIFY(!back.hasAlphaChannel());
  const int rows = image.height() * (1 + 3 * image.width());
  QCOMPARE(inflatedData(png, rows).size(), rows);
  QVERIFY(chunkCrcsHold(png));
  const QImage drawn = image.convertToFormat(QImage::Format_RGB32);
  const QImage read = back.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if ((drawn.pixel(x, y) & 0xFFFFFF) != (read.pixel(x, y) & 0xFFFFFF))
        QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
}

// Packed and left blank: the same file, and not a pixel kept. Besides the
// pictures above, paper of the blank colour with a speck in one pixel of
// each row, at every place in and past the blocks of 64 pixels a row is
// compared in: a speck's block is the one not yet blank.
void PngTest::blankAfter_data() {
  readsBackAsDrawn_data();
  QImage specks(200, 200, QImage::Format_RGB32);
  specks.fill(qRgb(250, 251, 252));
  for (int y = 0; y < specks.height(); ++y) specks.setPixel(y, y, qRgb(0, 0, 0));
  QTest::newRow("specks on blank paper") << specks;
}

void PngTest::blankAfter() {
  QFETCH(QImage, image);
  QImage page = image.copy();
  const QRgb blank = qRgb(250, 251, 252);
  QCOMPARE(reports::fastRgbPngAndBlank(&page, blank), reports::fastRgbPng(image));
  QCOMPARE(page.size(), image.size());
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (page.pixel(x, y) != blank) QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
}

// Bands of rows packed at the same time and joined: the one-band file, bit
// for bit (its checksum too), and with a blank not a pixel kept, the rows at
// the bands' ends too.
void PngTest::bandsGiveTheSameFile_data() { blankAfter_data(); }

void PngTest::bandsGiveTheSameFile() {
  QFETCH(QImage, image);
  const QByteArray one = reports::internal::fastRgbPngInBands(image, 1);
  QCOMPARE(reports::fastRgbPng(image), one);
  const QRgb blank = qRgb(250, 251, 252);
  for (const int bands : {2, 3, 4, 5}) {
    if (bands > image.height()) break;
    QCOMPARE(reports::internal::fastRgbPngInBands(image, bands), one);
    QImage page = image.copy();
    QCOMPARE(reports::internal::fastRgbPngAndBlankInBands(&page, blank, bands), one);
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (page.pixel(x, y) != blank)
          QFAIL(qPrintable(QStringLiteral("%1 bands: pixel %2,%3").arg(bands).arg(x).arg(y)));
  }
}

void PngTest::nullImage() { QVERIFY(reports::fastRgbPng(QImage()).isEmpty()); }

QTEST_MAIN(PngTest)
#include "test_png.moc"
