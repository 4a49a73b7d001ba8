#include "ReportPng.h"

#include <zlib.h>

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "VelotraThreads.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELOTRA_PNG_AVX2 1
#endif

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
  // A copy of the bytes at distance 1 (the byte before) and at distance 3
  // (the pixel before) by its length, 3 to 258: the length code, its extra
  // bits and the five bits of the distance code.
  std::array<Code, 259> copy1, copy3;
  // Up to 258 bytes of zero, as zeros() writes them: the first a literal,
  // the rest a copy of it, or literals where they are fewer than three.
  std::array<Code, 259> zeros;
  Code end;
};

// Two codes as one, the first's bits first.
Code joined(Code first, Code second) {
  return {first.bits | second.bits << first.length, first.length + second.length};
}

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
      const quint32 bits = code.bits | quint32(length - base[i]) << code.length;
      const int n = code.length + extra[i];
      c.copy1[size_t(length)] = {bits, n + 5};                        // distance code 0
      c.copy3[size_t(length)] = {bits | reversed(2, 5) << n, n + 5};  // distance code 2
    }
    c.end = fixedCode(256);
    for (int n = 1; n <= 258; ++n) {
      Code code = c.literal[0];
      if (n - 1 >= 3)
        code = joined(code, c.copy1[size_t(n - 1)]);
      else
        for (int k = 1; k < n; ++k) code = joined(code, c.literal[0]);
      c.zeros[size_t(n)] = code;
    }
    return c;
  }();
  return codes;
}

// The Adler-32 sums of a piece of the stream: the sum of its bytes, and the
// sum of each byte times its place counted from the piece's end (the last
// byte 1), which the piece adds to the second sum besides the first sum
// times its length.
struct Sums {
  quint64 bytes = 0;
  quint64 weighted = 0;
};

// The sums a, b taken on by a pixel's three bytes c, red first.
inline void sumPixel(quint32 c, quint64* a, quint64* b) {
  const unsigned c0 = c >> 16, c1 = (c >> 8) & 0xFF, c2 = c & 0xFF;
  *b += 3 * *a + 3 * c0 + 2 * c1 + c2;
  *a += c0 + c1 + c2;
}

// The sums of a piece followed by a piece of n2 bytes.
Sums followed(Sums s1, qint64 n2, Sums s2) {
  return {s1.bytes + s2.bytes, s1.weighted + quint64(n2) * s1.bytes + s2.weighted};
}

// The zlib stream of the filtered rows: one deflate block of the fixed
// codes. A pixel is written as its three bytes, or, where it repeats the
// pixel before within a row, as a copy of it; the bytes of the pixels equal
// to the ones above (zero once filtered) as a copy of the byte before. Each
// pixel costs no branch on its bytes: the codes are written through a
// 64-bit buffer stored whole every time, and room() is asked once a row
// for the most a row can take. The Adler-32 of the first row is taken a
// pixel at a time; the rows after it bring their sums, taken with the
// rows' comparison.
// A band of rows packed apart has a packer of its own, its codes from the
// first bit of its own array and its sums from zero, and is joined to the
// stream's packer after the bands before it.
class Packer {
 public:
  explicit Packer(QByteArray* out) : out_(out), codes_(&fixedCodes()) {
    out_->append("\x78\x01", 2);  // deflate, 32 KB window
    at_ = out_->size();
    room(0);
    put({3, 3});  // the last block, fixed codes
  }

  struct Apart {};
  Packer(QByteArray* out, Apart) : out_(out), codes_(&fixedCodes()), a_(0) {
    at_ = out_->size();
    room(0);
  }

  // Room for a row of n pixels: each at most three 9-bit literals.
  void room(qint64 pixels) { roomFor((3 * pixels + 1) * 9 / 8 + 64); }

  void roomFor(qint64 bytes) {
    if (at_ + bytes <= out_->size()) return;
    // All the room reserved first, then twice that: doubled from the room
    // of a row, the size passed the reserve at twice the data written,
    // and a picture's data were copied into a new array on the way.
    const qint64 wanted = at_ + bytes + 4096;
    const qint64 capacity = out_->capacity();
    const qint64 size = wanted <= capacity ? capacity : qMax<qint64>(2 * capacity, wanted);
    out_->resize(int(qMin<qint64>(size, std::numeric_limits<int>::max())));
    buffer_ = out_->data();
  }

  // A row's filter type.
  void filter(unsigned type) {
    sum(type);
    put(codes_->literal[type]);
  }

  // The sums of n bytes of a row taken apart, n less than 2^24.
  void add(qint64 n, Sums sums) {
    count(n);
    b_ += quint64(n) * a_ + sums.weighted;
    a_ += sums.bytes;
  }

  // n bytes of zero, their sums added apart.
  void zeros(qint64 n) {
    if (n <= 0) return;
    if (n <= 258) return put(codes_->zeros[size_t(n)]);
    put(codes_->literal[0]);
    for (--n; n >= 258; n -= 258) put(codes_->copy1[258]);
    if (n >= 3)
      put(codes_->copy1[size_t(n)]);
    else
      for (; n > 0; --n) put(codes_->literal[0]);
  }

  // The pixels' three bytes each, as `bytes` gives them: the first written,
  // each following one equal to the one before it copied; with kSummed,
  // their sums added.
  template <bool kSummed, typename Bytes>
  void pixels(int from, int to, Bytes bytes) {
    const auto& literal = codes_->literal;
    quint32 last = 0xFFFFFFFFu;
    int repeats = 0;
    // The sums are counted for 65536 pixels at most at a time.
    for (int start = from, end; start < to; start = end) {
      end = kSummed && to - start > 65536 ? start + 65536 : to;
      if (kSummed) count(3 * qint64(end - start));
      for (int x = start; x < end; ++x) {
        const quint32 c = bytes(x);
        if (kSummed) sumPixel(c, &a_, &b_);
        if (c == last) {
          if (++repeats == 86) {  // 258 bytes, the longest copy
            put(codes_->copy3[258]);
            repeats = 0;
          }
          continue;
        }
        if (repeats) put(codes_->copy3[size_t(3 * repeats)]);
        repeats = 0;
        last = c;
        const Code l0 = literal[c >> 16], l1 = literal[(c >> 8) & 0xFF], l2 = literal[c & 0xFF];
        put({l0.bits | l1.bits << l0.length | l2.bits << (l0.length + l1.length),
             l0.length + l1.length + l2.length});
      }
    }
    if (repeats) put(codes_->copy3[size_t(3 * repeats)]);
  }

  // The end of a band packed apart: its last byte kept, its sums reduced.
  void endApart() {
    reduce();
    out_->resize(at_ + (bitCount_ ? 1 : 0));
  }
  qint64 bits() const { return 8 * qint64(at_) + bitCount_; }
  Sums sums() const { return {a_, b_}; }

  // A band's codes, `bits` of them, put after the ones so far, and its sums
  // for `bytes` bytes of the stream joined to these. The codes are moved by
  // the bits in the buffer 64 at a time.
  void append(const QByteArray& codes, qint64 bits, qint64 bytes, Sums sums) {
    roomFor(bits / 8 + 64);
    const char* s = codes.constData();
    const int k = bitCount_;
    quint64 carry = bitBuffer_;
    for (; bits >= 64; bits -= 64, s += 8) {
      quint64 w;
      std::memcpy(&w, s, sizeof w);
      w = qFromLittleEndian(w);
      const quint64 word = qToLittleEndian(carry | w << k);
      std::memcpy(buffer_ + at_, &word, sizeof word);
      at_ += 8;
      carry = k ? w >> (64 - k) : 0;
    }
    bitBuffer_ = carry;
    for (; bits > 0; bits -= 32, s += 4) {
      const int n = int(std::min<qint64>(bits, 32));
      quint32 w = 0;
      std::memcpy(&w, s, size_t(n + 7) / 8);
      w = qFromLittleEndian(w);
      put({n < 32 ? w & ((1u << n) - 1) : w, n});
    }
    reduce();
    const Sums joined = followed({a_, b_}, bytes % 65521, sums);
    a_ = joined.bytes % 65521;
    b_ = joined.weighted % 65521;
  }

  void finish() {
    put(codes_->end);
    reduce();
    put({0, (8 - bitCount_) % 8});  // the last byte filled up
    const quint32 adler = quint32(b_ << 16 | a_);
    for (int shift = 24; shift >= 0; shift -= 8) buffer_[at_++] = char(adler >> shift);
    out_->resize(at_);
  }

 private:
  // The sums are taken modulo 65521 only once 2^24 bytes have been added
  // since the last time (a row of a report's picture has some 5,000), not
  // for every run of a row: until then a_ stays below 2^33 and b_ below 2^56.
  static constexpr qint64 kMostUnreduced = qint64(1) << 24;
  void reduce() {
    a_ %= 65521;
    b_ %= 65521;
    unreduced_ = 0;
  }
  // Room in the sums for n more bytes.
  void count(qint64 n) {
    if (unreduced_ + n > kMostUnreduced) reduce();
    unreduced_ += n;
  }
  void sum(unsigned c) {
    count(1);
    a_ += c;
    b_ += a_;
  }

  // At most 32 bits of code, after fewer than 8 in the buffer: the
  // buffer's whole bytes are stored and dropped each time.
  void put(Code code) {
    bitBuffer_ |= quint64(code.bits) << bitCount_;
    bitCount_ += code.length;
    const quint64 word = qToLittleEndian(bitBuffer_);
    std::memcpy(buffer_ + at_, &word, sizeof word);
    at_ += bitCount_ >> 3;
    bitBuffer_ >>= bitCount_ & ~7;
    bitCount_ &= 7;
  }

  QByteArray* out_;
  char* buffer_ = nullptr;
  int at_ = 0;  // the end of what is written; out_ is longer
  const FixedCodes* codes_;
  quint64 bitBuffer_ = 0;
  int bitCount_ = 0;
  quint64 a_ = 1, b_ = 0;
  qint64 unreduced_ = 0;
};

quint32 rgb(QRgb c) { return c & 0xFFFFFFu; }

// Each colour byte of c less the same byte of u, modulo 256: the bytes'
// top bits are taken apart, so that no borrow reaches the next byte.
quint32 less(QRgb c, QRgb u) {
  constexpr quint32 high = 0x80808080u;
  return (((c | high) - (u & ~high)) ^ ((c ^ ~u) & high)) & 0xFFFFFFu;
}

// Sets every pixel of a row that is not `blank` to it, writing only the
// pixels that differ: a picture that is mostly paper is left mostly
// untouched, its memory not written again.
void blankRowPlain(QRgb* row, int width, QRgb blank) {
  int x = 0;
#ifdef __SSE2__
  const __m128i b = _mm_set1_epi32(int(blank));
  for (; x + 4 <= width; x += 4) {
    __m128i* at = reinterpret_cast<__m128i*>(row + x);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_loadu_si128(at), b)) != 0xFFFF)
      _mm_storeu_si128(at, b);
  }
#endif
  for (; x < width; ++x)
    if (row[x] != blank) row[x] = blank;
}

#ifdef VELOTRA_PNG_AVX2
// Thirty-two pixels at a time, most of a row being blank already.
__attribute__((target("avx2"))) void blankRowAvx2(QRgb* row, int width, QRgb blank) {
  const __m256i b = _mm256_set1_epi32(int(blank));
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    __m256i* at = reinterpret_cast<__m256i*>(row + x);
    const __m256i v0 = _mm256_xor_si256(_mm256_loadu_si256(at), b);
    const __m256i v1 = _mm256_xor_si256(_mm256_loadu_si256(at + 1), b);
    const __m256i v2 = _mm256_xor_si256(_mm256_loadu_si256(at + 2), b);
    const __m256i v3 = _mm256_xor_si256(_mm256_loadu_si256(at + 3), b);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(v0, v1), _mm256_or_si256(v2, v3));
    if (_mm256_testz_si256(any, any)) continue;
    if (!_mm256_testz_si256(v0, v0)) _mm256_storeu_si256(at, b);
    if (!_mm256_testz_si256(v1, v1)) _mm256_storeu_si256(at + 1, b);
    if (!_mm256_testz_si256(v2, v2)) _mm256_storeu_si256(at + 2, b);
    if (!_mm256_testz_si256(v3, v3)) _mm256_storeu_si256(at + 3, b);
  }
  blankRowPlain(row + x, width - x, blank);
}
#endif

void blankRow(QRgb* row, int width, QRgb blank) {
#ifdef VELOTRA_PNG_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return blankRowAvx2(row, width, blank);
#endif
  blankRowPlain(row, width, blank);
}

// Marks in bits the pixels of a row whose colour differs from the one
// above, bit x % 64 of word x / 64, and tells whether any does; sets each
// marked pixel's `filtered` to its colour bytes less those above it, and,
// where `blankAbove` is given (the row above, to be left blank), sets the
// row above to `blank` after: its pixels are not needed again, the row
// being filtered, and are set while they are at hand.
// The alpha bytes are set alike, so that only colours count. A whole row
// at once: a search from pixel to pixel costs a mispredicted branch at each
// end of the many short runs of a plot. `sums` are those of the filtered
// row's colour bytes.
bool markDifferingPlain(const QRgb* row, const QRgb* above, int width, quint64* w,
                        quint32* filtered, QRgb* blankAbove, QRgb blank, Sums* sums) {
  quint64 any = 0;
  int x = 0;
#ifdef __SSE2__
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
  for (; x + 64 <= width; x += 64) {
    quint64 word = 0;
    for (int k = 0; k < 64; k += 4) {
      const __m128i a =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + k)), alpha);
      const __m128i b =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x + k)), alpha);
      word |= quint64(unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b))))) << k;
    }
    w[x >> 6] = ~word;
    any |= ~word;
  }
#endif
  for (; x < width; x += 64) {
    quint64 word = 0;
    for (int k = 0; k < 64 && x + k < width; ++k)
      if ((row[x + k] ^ above[x + k]) & 0xFFFFFFu) word |= quint64(1) << k;
    w[x >> 6] = word;
    any |= word;
  }
  quint64 a = 0, b = 0;
  for (x = 0; x < width; ++x) {
    sumPixel(filtered[x] = less(row[x], above[x]), &a, &b);
  }
  *sums = {a, b};
  if (blankAbove) blankRowPlain(blankAbove, width, blank);
  return any != 0;
}

#ifdef VELOTRA_PNG_AVX2
// The same eight pixels at a time, where the processor has AVX2: a block of
// 64 pixels is first only told equal or not to the one above, as most of a
// plot's are; the differences and their sums are taken eight at a time in
// the blocks that have any, and the row above set blank a block at a time
// where it is not. `paperBlocks` tells of each block whether the row above
// is all `blank` there, and is set for this row: such a block of the row is
// told from blank alone, without the row above read again, and most of a
// plot's paper is told so.
__attribute__((target("avx2"))) bool markDifferingAvx2(const QRgb* row, const QRgb* above,
                                                       int width, quint64* w, quint32* filtered,
                                                       QRgb* blankAbove, QRgb blank, Sums* sums,
                                                       uchar* paperBlocks) {
  quint64 any = 0;
  int x = 0;
  const __m256i colour = _mm256_set1_epi32(0xFFFFFF);
  const __m256i paper = _mm256_set1_epi32(int(blank));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi16(1);
  // Each colour byte's place from the end of its eight pixels' 24 bytes,
  // blue, green, red as they lie in memory.
  const __m256i places = _mm256_setr_epi8(22, 23, 24, 0, 19, 20, 21, 0, 16, 17, 18, 0, 13, 14, 15,
                                          0, 10, 11, 12, 0, 7, 8, 9, 0, 4, 5, 6, 0, 1, 2, 3, 0);
  // By eight pixels: the bytes' sum so far; the sum of the sums before each
  // eight, which weights each eight's bytes by the eights after it; and the
  // bytes weighted by their places within their eight.
  __m256i bytes = zero, before = zero, within = zero;
  for (; x + 64 <= width; x += 64) {
    const auto* r = reinterpret_cast<const __m256i*>(row + x);
    const auto* u = reinterpret_cast<const __m256i*>(above + x);
    uchar& onPaper = paperBlocks[x >> 6];
    if (onPaper) {
      __m256i unlike = zero;
      for (int k = 0; k < 8; ++k)
        unlike = _mm256_or_si256(unlike, _mm256_xor_si256(_mm256_loadu_si256(r + k), paper));
      if (_mm256_testz_si256(unlike, unlike)) {
        w[x >> 6] = 0;
        before = _mm256_add_epi64(before, _mm256_slli_epi64(bytes, 3));
        continue;
      }
    }
    __m256i differ = zero, unlikePaper = zero;
    for (int k = 0; k < 8; ++k) {
      const __m256i up = _mm256_loadu_si256(u + k);
      differ = _mm256_or_si256(differ, _mm256_xor_si256(_mm256_loadu_si256(r + k), up));
      unlikePaper = _mm256_or_si256(unlikePaper, _mm256_xor_si256(up, paper));
    }
    // All blank only where the row above is and the row is the same in every bit.
    const __m256i unlike = _mm256_or_si256(differ, unlikePaper);
    onPaper = _mm256_testz_si256(unlike, unlike) ? 1 : 0;
    quint64 word = 0;
    if (_mm256_testz_si256(differ, colour)) {
      before = _mm256_add_epi64(before, _mm256_slli_epi64(bytes, 3));
    } else {
      for (int k = 0; k < 8; ++k) {
        // Bytes less bytes, modulo 256 each, as less() takes them.
        const __m256i f = _mm256_and_si256(
            _mm256_sub_epi8(_mm256_loadu_si256(r + k), _mm256_loadu_si256(u + k)), colour);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(filtered + x) + k, f);
        word |=
            quint64(unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(f, zero)))))
            << (8 * k);
        before = _mm256_add_epi64(before, bytes);
        bytes = _mm256_add_epi64(bytes, _mm256_sad_epu8(f, zero));
        within = _mm256_add_epi32(within, _mm256_madd_epi16(_mm256_maddubs_epi16(f, places), ones));
      }
      word = ~word;
    }
    w[x >> 6] = word;
    any |= word;
    if (blankAbove && !_mm256_testz_si256(unlikePaper, unlikePaper))
      for (int k = 0; k < 8; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(blankAbove + x) + k, paper);
  }
  alignas(32) quint64 b4[4], p4[4];
  alignas(32) quint32 w8[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(b4), bytes);
  _mm256_store_si256(reinterpret_cast<__m256i*>(p4), before);
  _mm256_store_si256(reinterpret_cast<__m256i*>(w8), within);
  quint64 weighted = 24 * (p4[0] + p4[1] + p4[2] + p4[3]);
  for (const quint32 v : w8) weighted += v;
  *sums = {b4[0] + b4[1] + b4[2] + b4[3], weighted};
  if (x < width) {
    Sums rest;
    any |= markDifferingPlain(row + x, above + x, width - x, w + (x >> 6), filtered + x,
                              blankAbove ? blankAbove + x : nullptr, blank, &rest)
               ? 1
               : 0;
    *sums = followed(*sums, 3 * qint64(width - x), rest);
  }
  return any != 0;
}
#endif

// Marks a row as markDifferingPlain does, and adds the sums of its filtered
// bytes to the packer's, a piece of at most 65536 pixels at a time so that
// the sums of a piece stay far from overflowing.
bool markDiffering(const QRgb* row, const QRgb* above, int width, std::vector<quint64>* words,
                   quint32* filtered, QRgb* blankAbove, QRgb blank, Packer* packer,
                   std::vector<uchar>* paperBlocks) {
  words->resize(size_t((width + 63) / 64));
  constexpr int kPiece = 65536;
  bool any = false;
  for (int from = 0; from < width; from += kPiece) {
    const int n = std::min(kPiece, width - from);
    quint64* const w = words->data() + from / 64;
    QRgb* const blankPiece = blankAbove ? blankAbove + from : nullptr;
    Sums sums;
#ifdef VELOTRA_PNG_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
      any |= markDifferingAvx2(row + from, above + from, n, w, filtered + from, blankPiece, blank,
                               &sums, paperBlocks->data() + from / 64);
    else
#endif
      any |= markDifferingPlain(row + from, above + from, n, w, filtered + from, blankPiece, blank,
                                &sums);
    packer->add(3 * qint64(n), sums);
  }
  return any;
}

void putU32(QByteArray* out, quint32 v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out->append(b, 4);
}

#ifdef VELOTRA_PNG_AVX2
// The CRC's steps, where the processor multiplies without carries.
#define VELOTRA_PNG_CLMUL __attribute__((target("pclmul,sse4.1")))
VELOTRA_PNG_CLMUL inline __m128i clmulLoad(const uchar* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
// a times the constant's halves, added to b.
VELOTRA_PNG_CLMUL inline __m128i clmulFold(__m128i a, __m128i k, __m128i b) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), b);
}
// The CRC-32 of n bytes, a multiple of 16 and at least 64, from the state
// `crc` (the CRC so far, inverted), by carry-less multiplication where the
// processor has it: 64 bytes at a time folded into four 128-bit sums,
// which are folded into one and reduced to 32 bits. The constants are x^n mod P
// bit-reflected and moved up a bit, for n = 544, 480 (a fold over 64
// bytes), 160, 96 (over 16), 64 and the reduction's floor(x^64 / P) and P
// (the 33 bits of 0x104C11DB7), all bit-reflected. Returns the new state.
VELOTRA_PNG_CLMUL quint32 crc32Folded(const uchar* s, qsizetype n, quint32 crc) {
  __m128i x1 = _mm_xor_si128(clmulLoad(s), _mm_cvtsi32_si128(int(crc)));
  __m128i x2 = clmulLoad(s + 16), x3 = clmulLoad(s + 32), x4 = clmulLoad(s + 48);
  s += 64;
  n -= 64;
  const __m128i by64 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  for (; n >= 64; s += 64, n -= 64) {
    x1 = clmulFold(x1, by64, clmulLoad(s));
    x2 = clmulFold(x2, by64, clmulLoad(s + 16));
    x3 = clmulFold(x3, by64, clmulLoad(s + 32));
    x4 = clmulFold(x4, by64, clmulLoad(s + 48));
  }
  const __m128i by16 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  x1 = clmulFold(x1, by16, x2);
  x1 = clmulFold(x1, by16, x3);
  x1 = clmulFold(x1, by16, x4);
  for (; n >= 16; s += 16, n -= 16) x1 = clmulFold(x1, by16, clmulLoad(s));
  // 128 bits to 64, then to 32 by Barrett's reduction.
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, by16, 0x10));
  x1 = _mm_xor_si128(
      _mm_srli_si128(x1, 4),
      _mm_clmulepi64_si128(_mm_and_si128(x1, low32), _mm_set_epi64x(0, 0x0163cd6124), 0x00));
  const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  return quint32(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}
#endif

// The CRC-32 of n bytes, as zlib's crc32 gives it.
quint32 crc32Of(const uchar* s, qsizetype n) {
  quint32 crc = 0;
#ifdef VELOTRA_PNG_AVX2
  static const bool folds = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  if (folds && n >= 64) {
    const qsizetype k = n & ~qsizetype(15);
    crc = ~crc32Folded(s, k, ~crc);
    s += k;
    n -= k;
  }
#endif
  // zlib takes at most 4 GB a call; a chunk is far shorter.
  return quint32(crc32(crc, s, uInt(n)));
}

// The CRC of a chunk's type and data, from the type at `from` to the end.
void putCrc(QByteArray* out, int from) {
  putU32(out, crc32Of(reinterpret_cast<const uchar*>(out->constData() + from), out->size() - from));
}

// Rows from `from` to `to` packed, each against the row above, the one
// before the band too. With a blank, each row but the band's last is set to
// it once the row after it is packed: the last is read by the next band.
void packBand(Packer* stream, uchar* bits, const uchar* constBits, qsizetype bytesPerLine,
              int width, int from, int to, const QRgb* blank) {
  const QRgb* above =
      from > 0 ? reinterpret_cast<const QRgb*>(constBits + (from - 1) * bytesPerLine) : nullptr;
  // The rows are packed by a copy kept here, whose state the compiler keeps
  // at hand better than the caller's, and which is handed back at the end.
  Packer packer = *stream;
  std::vector<quint64> differing;
  // Which blocks of 64 pixels of the row above are all paper, the first
  // row's not known; a picture packed and not blanked is taken to be on white.
  std::vector<uchar> paperBlocks(size_t((width + 63) / 64), 0);
  const QRgb paper = blank ? *blank : qRgb(255, 255, 255);
  std::vector<quint32> filtered(static_cast<size_t>(width));
  for (int y = from; y < to; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(constBits + y * bytesPerLine);
    packer.room(width);
    packer.filter(2);  // each byte less the same byte of the pixel above
    if (!above) {
      packer.pixels<true>(0, width, [row](int x) { return rgb(row[x]); });
    } else if (!markDiffering(row, above, width, &differing, filtered.data(),
                              blank && y > from
                                  ? reinterpret_cast<QRgb*>(bits + (y - 1) * bytesPerLine)
                                  : nullptr,
                              paper, &packer, &paperBlocks)) {
      packer.zeros(3 * qint64(width));
    } else {
      // Each run of marked pixels, the zeros before it first, found a word
      // at a time: a plot's runs are mostly a pixel or two long.
      const quint64* const w = differing.data();
      const int words = int(differing.size());
      int x = 0;
      for (int i = 0; i < words; ++i) {
        for (quint64 marked = w[i]; marked;) {
          const int start = i * 64 + __builtin_ctzll(marked);
          quint64 unmarked = ~marked & (~quint64(0) << (start & 63));
          while (unmarked == 0 && ++i < words) unmarked = ~w[i];
          // No bit is set past the row's end.
          const int end = i < words ? i * 64 + __builtin_ctzll(unmarked) : width;
          packer.zeros(3 * qint64(start - x));
          packer.pixels<false>(start, end, [d = filtered.data()](int k) { return d[k]; });
          x = end;
          if (i == words) break;
          marked = w[i] & (~quint64(0) << (end & 63));
        }
      }
      packer.zeros(3 * qint64(width - x));
    }
    above = row;
  }
  *stream = packer;
}

// Room for a plot on white, which packs to about a twentieth.
int reserveFor(int width, int rows) {
  return int(qMin<qint64>(qint64(width) * rows * 3 / 16 + 1024, 64 << 20));
}

// A band packed apart, on another thread where one is free.
struct Band {
  int from = 0, to = 0;
  uchar* imageBits = nullptr;
  const uchar* constBits = nullptr;
  qsizetype bytesPerLine = 0;
  int width = 0;
  const QRgb* blank = nullptr;

  QByteArray codes;
  qint64 bits = 0;
  Sums sums;

  void pack() {
    codes.reserve(reserveFor(width, to - from));
    Packer packer(&codes, Packer::Apart{});
    packBand(&packer, imageBits, constBits, bytesPerLine, width, from, to, blank);
    packer.endApart();
    bits = packer.bits();
    sums = packer.sums();
  }
};

// Below this many pixels a picture is packed in one band: handing bands to
// other threads would cost more than it spares. Above, as many bands as
// the process has cores, four at most.
constexpr qint64 kLeastPixelsInBands = 256 * 1024;
constexpr int kMostBands = 4;

int bandsFor(int width, int height) {
  if (qint64(width) * height < kLeastPixelsInBands) return 1;
  return std::max(1, std::min({velotra::usableCores(), kMostBands, height}));
}

// The PNG of 32-bit pixels, `bytesPerLine` apart; with a blank, each row
// is set to it once the rows after it no longer need it. The rows are packed
// in `bands` bands of about equal height at the same time, the first on the
// calling thread, and joined into the stream one band packs.
QByteArray packRgb(uchar* bits, const uchar* constBits, qsizetype bytesPerLine, int width,
                   int height, const QRgb* blank, int bands) {
  bands = std::max(1, std::min(bands, height));
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  png.reserve(reserveFor(width, height));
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
  Packer packer(&png);

  std::vector<Band> apart(size_t(bands - 1));
  for (int k = 1; k < bands; ++k) {
    Band& band = apart[size_t(k - 1)];
    band.from = int(qint64(height) * k / bands);
    band.to = int(qint64(height) * (k + 1) / bands);
    band.imageBits = bits;
    band.constBits = constBits;
    band.bytesPerLine = bytesPerLine;
    band.width = width;
    band.blank = blank;
  }
  const int firstEnd = bands > 1 ? apart.front().from : height;
  velotra::runParts(bands, [&](int k) {
    if (k == 0)
      packBand(&packer, bits, constBits, bytesPerLine, width, 0, firstEnd, blank);
    else
      apart[size_t(k - 1)].pack();
  });
  for (Band& band : apart) {
    packer.append(band.codes, band.bits, qint64(band.to - band.from) * (1 + 3 * qint64(width)),
                  band.sums);
    band.codes = QByteArray();
  }
  if (blank && height > 0) {
    blankRow(reinterpret_cast<QRgb*>(bits + (firstEnd - 1) * bytesPerLine), width, *blank);
    for (const Band& band : apart)
      blankRow(reinterpret_cast<QRgb*>(bits + (band.to - 1) * bytesPerLine), width, *blank);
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

bool packedAsItIs(const QImage& image) {
  return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
}

}  // namespace

namespace internal {

QByteArray fastRgbPngInBands(const QImage& source, int bands) {
  if (source.isNull()) return {};
  const QImage image = packedAsItIs(source) ? source : source.convertToFormat(QImage::Format_RGB32);
  return packRgb(nullptr, image.constBits(), image.bytesPerLine(), image.width(), image.height(),
                 nullptr, bands);
}

QByteArray fastRgbPngAndBlankInBands(QImage* image, QRgb blank, int bands) {
  if (image->isNull()) return {};
  if (!packedAsItIs(*image)) *image = image->convertToFormat(QImage::Format_RGB32);
  uchar* bits = image->bits();
  return packRgb(bits, bits, image->bytesPerLine(), image->width(), image->height(), &blank, bands);
}

}  // namespace internal

QByteArray fastRgbPng(const QImage& image) {
  return internal::fastRgbPngInBands(image, bandsFor(image.width(), image.height()));
}

QByteArray fastRgbPngAndBlank(QImage* image, QRgb blank) {
  return internal::fastRgbPngAndBlankInBands(image, blank,
                                             bandsFor(image->width(), image->height()));
}

}  // namespace reports
