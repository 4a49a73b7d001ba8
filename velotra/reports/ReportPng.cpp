#include "ReportPng.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace reports {

namespace {

// A deflate code as the stream holds it: its bits, first bit lowest.
struct Code {
  quint32 bits = 0;
  int length = 0;
};

quint32 reversed(quint32 code, int length) {
  quint32 r = 0;
  for (int i = 0; i < length; ++i) r |= ((code >> i) & 1u) << (length - 1 - i);
  return r;
}

// The fixed literal/length codes of deflate (RFC 1951, 3.2.6).
Code fixedCode(int symbol) {
  if (symbol < 144) return {reversed(0x30u + quint32(symbol), 8), 8};
  if (symbol < 256) return {reversed(0x190u + quint32(symbol - 144), 9), 9};
  if (symbol < 280) return {reversed(quint32(symbol - 256), 7), 7};
  return {reversed(0xC0u + quint32(symbol - 280), 8), 8};
}

struct FixedCodes {
  std::array<Code, 256> literal;
  // A copy of the byte before (distance 1) by its length, 3 to 258: the
  // length code, its extra bits and the five bits of distance code 0.
  std::array<Code, 259> copy;
  Code end;
};

const FixedCodes& fixedCodes() {
  static const FixedCodes codes = [] {
    static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    FixedCodes c;
    for (int b = 0; b < 256; ++b) c.literal[size_t(b)] = fixedCode(b);
    for (int length = 3; length <= 258; ++length) {
      int i = 28;
      while (base[i] > length) --i;
      const Code code = fixedCode(257 + i);
      c.copy[size_t(length)] = {code.bits | quint32(length - base[i]) << code.length, code.length + extra[i] + 5};
    }
    c.end = fixedCode(256);
    return c;
  }();
  return codes;
}

// The zlib stream of the filtered rows: one deflate block with the fixed
// codes, in which each byte is written as it is or, when it repeats the
// byte before, as a copy of that byte. The Adler-32 of a run is taken in
// one step, so a long run costs no more than a short one.
class RunPacker {
 public:
  explicit RunPacker(QByteArray* out) : out_(out), codes_(fixedCodes()) {
    out_->append("\x78\x01", 2);  // deflate, 32 KB window
    at_ = out_->size();
    put({3, 3});  // the last block, fixed codes
  }

  // One byte.
  void add(unsigned c) {
    a_ += c;
    b_ += a_;
    if (++unreduced_ >= kReduceAfter) reduce();
    if (int(c) == last_) {
      if (++run_ == 258) {
        put(codes_.copy[258]);
        run_ = 0;
      }
      return;
    }
    flushRun();
    put(codes_.literal[c]);
    last_ = int(c);
  }

  // n copies of byte c.
  void add(unsigned c, int n) {
    const quint64 k = quint64(n);
    b_ += k * a_ + c * (k * (k + 1) / 2);
    a_ += k * c;
    reduce();
    if (int(c) != last_) {
      flushRun();
      put(codes_.literal[c]);
      last_ = int(c);
      --n;
    }
    run_ += n;
    while (run_ >= 258) {
      put(codes_.copy[258]);
      run_ -= 258;
    }
  }

  void finish() {
    flushRun();
    put(codes_.end);
    reduce();
    room(12);
    for (; bitCount_ > 0; bitCount_ -= 8, bitBuffer_ >>= 8) byte(quint8(bitBuffer_));
    const quint32 adler = quint32(b_ << 16 | a_);
    for (int shift = 24; shift >= 0; shift -= 8) byte(quint8(adler >> shift));
    out_->resize(at_);
  }

 private:
  // The sums are taken modulo 65521 only now and then: between two
  // reductions they stay far below 2^64.
  static constexpr quint64 kReduceAfter = 1u << 20;
  void reduce() {
    a_ %= 65521;
    b_ %= 65521;
    unreduced_ = 0;
  }

  void room(int bytes) {
    if (at_ + bytes <= out_->size()) return;
    out_->resize(qMax(out_->size() * 2, at_ + bytes + 4096));
    buffer_ = out_->data();
  }
  void byte(quint8 b) { buffer_[at_++] = char(b); }

  void put(Code code) {
    bitBuffer_ |= quint64(code.bits) << bitCount_;
    bitCount_ += code.length;
    if (bitCount_ >= 32) {
      room(4);
      const quint32 word = quint32(bitBuffer_);
      for (int i = 0; i < 4; ++i) byte(quint8(word >> (8 * i)));
      bitBuffer_ >>= 32;
      bitCount_ -= 32;
    }
  }

  void flushRun() {
    if (run_ >= 3)
      put(codes_.copy[size_t(run_)]);
    else
      for (int i = 0; i < run_; ++i) put(codes_.literal[size_t(last_)]);
    run_ = 0;
  }

  QByteArray* out_;
  char* buffer_ = nullptr;
  int at_ = 0;  // the end of what is written; out_ may be longer
  const FixedCodes& codes_;
  quint64 bitBuffer_ = 0;
  int bitCount_ = 0;
  int last_ = -1;  // the byte written last
  int run_ = 0;    // copies of it not written yet
  quint64 a_ = 1, b_ = 0, unreduced_ = 0;
};

void putU32(QByteArray* out, quint32 v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out->append(b, 4);
}

// The CRC of a chunk's type and data, from the type at `from` to the end.
void putCrc(QByteArray* out, int from) {
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out->constData() + from),
                          uInt(out->size() - from));
  putU32(out, quint32(crc));
}

}  // namespace

QByteArray fastRgbPng(const QImage& source) {
  if (source.isNull()) return {};
  const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
  const int width = image.width(), height = image.height();
  // Opaque pixels compare whole; otherwise the alpha byte is left out.
  const bool opaque = image.format() == QImage::Format_RGB32;

  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  // Room for a plot on white, which packs to about a twentieth.
  png.reserve(int(qMin<qint64>(qint64(width) * height * 3 / 16 + 1024, 64 << 20)));
  putU32(&png, 13);
  const int header = png.size();
  png.append("IHDR", 4);
  putU32(&png, quint32(width));
  putU32(&png, quint32(height));
  png.append(char(8));  // bits per sample
  png.append(char(2));  // RGB
  png.append(char(0));  // deflate
  png.append(char(0));  // adaptive filtering, one filter a row
  png.append(char(0));  // not interlaced
  putCrc(&png, header);

  const int lengthAt = png.size();
  putU32(&png, 0);  // the data's length, known at the end
  const int data = png.size();
  png.append("IDAT", 4);
  RunPacker packer(&png);
  const QRgb* above = nullptr;
  for (int y = 0; y < height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    packer.add(2);  // each byte less the same byte of the pixel above
    if (above && opaque && std::memcmp(row, above, size_t(width) * sizeof(QRgb)) == 0) {
      packer.add(0, 3 * width);
    } else {
      for (int x = 0; x < width;) {
        int same = x;
        if (above) {
          // Two opaque pixels at a time while they match.
          if (opaque)
            while (same + 2 <= width && std::memcmp(row + same, above + same, 2 * sizeof(QRgb)) == 0) same += 2;
          while (same < width && ((row[same] ^ above[same]) & 0xFFFFFFu) == 0) ++same;
        }
        if (same > x) {
          packer.add(0, 3 * (same - x));
          x = same;
          continue;
        }
        const QRgb c = row[x], u = above ? above[x] : 0;
        packer.add(unsigned(qRed(c) - qRed(u)) & 0xFF);
        packer.add(unsigned(qGreen(c) - qGreen(u)) & 0xFF);
        packer.add(unsigned(qBlue(c) - qBlue(u)) & 0xFF);
        ++x;
      }
    }
    above = row;
  }
  packer.finish();
  const quint32 length = quint32(png.size() - data - 4);
  for (int i = 0; i < 4; ++i) png[lengthAt + i] = char(length >> (24 - 8 * i));
  putCrc(&png, data);

  putU32(&png, 0);
  const int end = png.size();
  png.append("IEND", 4);
  putCrc(&png, end);
  return png;
}

}  // namespace reports
