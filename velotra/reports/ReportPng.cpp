#include "ReportPng.h"

#include <zlib.h>

#include <vector>

namespace reports {

namespace {

void putU32(QByteArray* out, quint32 v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out->append(b, 4);
}

// A chunk: length, type, data and the CRC of type and data.
void putChunk(QByteArray* out, const char type[4], const QByteArray& data) {
  putU32(out, quint32(data.size()));
  const int from = out->size();
  out->append(type, 4);
  out->append(data);
  const uLong crc = crc32(crc32(0L, Z_NULL, 0),
                          reinterpret_cast<const Bytef*>(out->constData() + from), uInt(out->size() - from));
  putU32(out, quint32(crc));
}

}  // namespace

QByteArray fastRgbPng(const QImage& source) {
  if (source.isNull()) return {};
  const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
  const int width = image.width(), height = image.height();
  const std::size_t rowBytes = 1 + 3 * std::size_t(width);

  z_stream z{};
  if (deflateInit(&z, 3) != Z_OK) return {};
  QByteArray packed;
  packed.reserve(int(rowBytes) * 8);
  unsigned char out[1 << 16];
  // Compresses what z holds, with the flush given; false on a failure.
  auto drain = [&](int flush) {
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) return false;
      packed.append(reinterpret_cast<const char*>(out), int(sizeof out - z.avail_out));
      if (rc == Z_STREAM_END) return true;
    } while (z.avail_out == 0 || (flush == Z_FINISH));
    return true;
  };

  std::vector<unsigned char> row(rowBytes);
  bool ok = true;
  for (int y = 0; y < height && ok; ++y) {
    const QRgb* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    row[0] = 1;  // each byte less the same byte of the pixel on its left
    int r0 = 0, g0 = 0, b0 = 0;
    for (int x = 0; x < width; ++x) {
      const int r = qRed(pixels[x]), g = qGreen(pixels[x]), b = qBlue(pixels[x]);
      unsigned char* p = &row[1 + 3 * std::size_t(x)];
      p[0] = static_cast<unsigned char>(r - r0);
      p[1] = static_cast<unsigned char>(g - g0);
      p[2] = static_cast<unsigned char>(b - b0);
      r0 = r;
      g0 = g;
      b0 = b;
    }
    z.next_in = row.data();
    z.avail_in = uInt(rowBytes);
    ok = drain(Z_NO_FLUSH) && z.avail_in == 0;
  }
  ok = ok && drain(Z_FINISH);
  deflateEnd(&z);
  if (!ok) return {};

  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray header;
  putU32(&header, quint32(width));
  putU32(&header, quint32(height));
  header.append(char(8));  // bits per sample
  header.append(char(2));  // RGB
  header.append(char(0));  // deflate
  header.append(char(0));  // adaptive filtering, one filter a row
  header.append(char(0));  // not interlaced
  putChunk(&png, "IHDR", header);
  putChunk(&png, "IDAT", packed);
  putChunk(&png, "IEND", QByteArray());
  return png;
}

}  // namespace reports
