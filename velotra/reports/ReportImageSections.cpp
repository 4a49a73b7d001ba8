// The logo and the spectrum-plot image, embedded in the page as PNG data
// and sized to the width of the report's page.
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QtGlobal>

#include "CGrapher.h"
#include "Console.h"
#include "LaterPictures.h"
#include "PageSections.h"
#include "ReportHtml.h"
#include "ReportPng.h"
#include "ReportPrinting.h"
#include "VelotraSettings.h"
#include "gx.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELOTRA_BASE64_AVX2 1
#endif

namespace reports {

namespace {

// The plot's type, sized for a window, prints at this share of its size.
constexpr double kPrintedTypeShare = 0.75;
// Taller than a window's plot: room to stack the labels of some 50 peaks
// in type this large.
constexpr int kPictureWidth = 1600, kPictureHeight = 1200;
const QString kQuestionMark = QStringLiteral(":/main/icons/main/QuestionMark.png");
const QString kImgText = QStringLiteral("<img width=\"%1\" src=\"data:image/png;base64, ");
const QString kPictureImgText =
    QStringLiteral("<img width=\"%1\" alt=\"%2\" src=\"data:image/png;base64, ");
const QString kAlignedImgText = QStringLiteral("<img width=\"%1\" align=\"%2\" src=\"data:image/png;base64, ");

QByteArray pngOf(const QImage& image, int quality = -1) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG", quality);
  return png;
}

// An RGB picture of the given size, not yet filled, whose 7.7 MB of pixels
// are asked of the system in 2 MB pages where it has them (transparent huge pages on
// request): a handful of page faults instead of some 1,900, which on a
// virtual machine cost a silent run more than drawing the picture.
QImage pictureImage(int width, int height) {
  constexpr std::size_t kHugePage = std::size_t(2) << 20;
  const int bytesPerLine = 4 * width;
  const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(height);
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* pixels = std::aligned_alloc(kHugePage, rounded);
  if (!pixels) return QImage(width, height, QImage::Format_RGB32);
#ifdef MADV_HUGEPAGE
  madvise(pixels, rounded, MADV_HUGEPAGE);  // a hint: without it, ordinary pages
#endif
  return QImage(
      static_cast<uchar*>(pixels), width, height, bytesPerLine, QImage::Format_RGB32,
      [](void* p) { std::free(p); }, pixels);
}

// The image in a file, or a null image with the reason.
QImage readLimitedImage(const QString& path, QString* why) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *why = file.errorString();
    return {};
  }
  if (file.size() > kLogoMaxBytes) {
    *why = QStringLiteral("the file is larger than %1 bytes").arg(kLogoMaxBytes);
    return {};
  }
  QImageReader reader(&file);
  const QSize size = reader.size();
  if (!reader.canRead()) {
    *why = QStringLiteral("not an image the program can read");
    return {};
  }
  if (size.width() > kLogoMaxPixels || size.height() > kLogoMaxPixels) {
    *why = QStringLiteral("the image is larger than %1 x %1 pixels").arg(kLogoMaxPixels);
    return {};
  }
  const QImage image = reader.read();
  if (image.isNull()) *why = reader.errorString();
  return image;
}

int pageWidthFromSettings() {
  VelotraSettings s;
  return static_cast<int>(pageWidthPoints(s.value(QStringLiteral("reports/pageSize"), 0).toInt(),
                                          s.value(QStringLiteral("reports/pageOrientation"), 0).toInt()));
}

// How much larger the picture is than the plot drawn in it: on paper it is
// as wide as the text of an upright page of the report's paper, in either
// orientation (printFitted), where a pixel of the plot prints at the share
// kPrintedTypeShare of a screen pixel's 3/4 pt: 12 pt type at 9 pt.
double pictureScale() {
  const int size = VelotraSettings().value(QStringLiteral("reports/pageSize"), 0).toInt();
  const double column = textColumnPoints(pageWidthPoints(size, 0));
  return kPictureWidth * 0.75 * kPrintedTypeShare / column;
}

QColor colourSetting(const VelotraSettings& s, const QString& key, const QColor& fallback) {
  const QVariant v = s.value(key, fallback);
  const QColor c = v.value<QColor>();
  return c.isValid() ? c : fallback;
}

int base64Length(int bytes) { return (bytes + 2) / 3 * 4; }

}  // namespace

namespace {

#ifdef VELOTRA_BASE64_AVX2
// Twenty-four bytes at a time, as 32 characters of UTF-16, where the
// processor has AVX2: the bytes are spread to four 6-bit values a group of
// three, each value moved to its character by the one offset its range of
// the alphabet adds. Returns how many bytes it took, a multiple of 24; it
// reads four bytes past the last it takes.
__attribute__((target("avx2"))) int base64Avx2(const uchar* s, int n, ushort* d) {
  // Each lane's four groups of three bytes, each group's bytes as 1 0 2 1.
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  // The offset from a value to its character: A-Z, a-z, 0-9, '+' and '/'.
  const __m256i offsets =
      _mm256_setr_epi8('A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 0, 0,  //
                       'A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 0, 0);
  int i = 0;
  for (; i + 28 <= n; i += 24, d += 32) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 12));
    const __m256i in =
        _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), spread);
    // In each 32 bits, bytes b1 b0 b2 b1 from low to high: the four values
    // b0 >> 2, (b0 << 4 | b1 >> 4), (b1 << 2 | b2 >> 6) and b2 are moved to
    // one byte each by a multiply a 16-bit half.
    const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0FC0FC00)),
                                            _mm256_set1_epi32(0x04000040));
    const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003F03F0)),
                                           _mm256_set1_epi32(0x01000010));
    const __m256i values = _mm256_or_si256(high, low);
    // 0-25 take offset 0, 26-51 offset 1, 52-61 offsets 2-11, 62 and 63
    // offsets 12 and 13.
    __m256i which = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
    which = _mm256_sub_epi8(which, _mm256_cmpgt_epi8(values, _mm256_set1_epi8(25)));
    const __m256i text = _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, which));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_cvtepu8_epi16(_mm256_castsi256_si128(text)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16),
                        _mm256_cvtepu8_epi16(_mm256_extracti128_si256(text, 1)));
  }
  return i;
}
#endif

}  // namespace

void appendBase64(QString* out, const QByteArray& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The two characters of each 12 bits at once: a picture's data is most
  // of a report.
  struct Pair {
    ushort units[2];
  };
  static const std::array<Pair, 4096> pairs = [] {
    std::array<Pair, 4096> t{};
    for (uint v = 0; v < 4096; ++v)
      t[v] = {{ushort(uchar(alphabet[v >> 6])), ushort(uchar(alphabet[v & 63]))}};
    return t;
  }();
  const int from = out->size(), n = bytes.size();
  out->resize(from + base64Length(n));
  ushort* d = reinterpret_cast<ushort*>(out->data() + from);
  const auto* s = reinterpret_cast<const uchar*>(bytes.constData());
  int i = 0;
#ifdef VELOTRA_BASE64_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    i = base64Avx2(s, n, d);
    d += i / 3 * 4;
  }
#endif
  for (; i + 3 <= n; i += 3, d += 4) {
    const uint v = uint(s[i]) << 16 | uint(s[i + 1]) << 8 | s[i + 2];
    std::memcpy(d, &pairs[v >> 12], sizeof(Pair));
    std::memcpy(d + 2, &pairs[v & 4095], sizeof(Pair));
  }
  if (i < n) {
    const uint v = uint(s[i]) << 16 | (i + 1 < n ? uint(s[i + 1]) << 8 : 0u);
    *d++ = uchar(alphabet[v >> 18]);
    *d++ = uchar(alphabet[(v >> 12) & 63]);
    *d++ = i + 1 < n ? uchar(alphabet[(v >> 6) & 63]) : uchar('=');
    *d++ = uchar('=');
  }
}

double pageWidthPoints(int pageSize, int orientation) {
  const bool known = pageSize >= 0 && pageSize <= QPageSize::LastPageSize && pageSize != QPageSize::Custom;
  const QPageSize page(known ? QPageSize::PageSizeId(pageSize) : QPageSize::A4);
  const QSizeF inches = page.size(QPageSize::Inch);
  return 72.0 * (orientation == 0 ? inches.width() : inches.height());
}

QByteArray logoPng(const QString& path) {
  if (!path.isEmpty() && QFileInfo(path).isFile()) {
    QString why;
    const QImage image = readLimitedImage(path, &why);
    if (!image.isNull()) return pngOf(image);
    qCWarning(velotraNotes, "Report logo %s not used: %s", qPrintable(path), qPrintable(why));
  }
  QFile builtIn(kQuestionMark);
  return builtIn.open(QIODevice::ReadOnly) ? builtIn.readAll() : QByteArray();
}

QString reportLogo(const ReportContext&) {
  VelotraSettings s;
  s.beginGroup(QStringLiteral("preferences/program"));
  if (!s.value(QStringLiteral("reportlogoinc"), false).toBool()) return QString();
  const QString path = s.value(QStringLiteral("reportlogofile"), kQuestionMark).toString();
  const int percent = s.value(QStringLiteral("reportlogosize"), 20).toInt();
  const QString position = s.value(QStringLiteral("reportlogopos"), QStringLiteral("left")).toString();
  s.endGroup();

  const int width = static_cast<int>(percent * 0.01 * pageWidthFromSettings());
  const bool centred = position == QLatin1String("center");
  QString image = centred ? kImgText.arg(width) : kAlignedImgText.arg(width).arg(esc(position));
  appendBase64(&image, logoPng(path));
  image += QStringLiteral("\"/>");
  QStringList lines = {QStringLiteral("<table width=\"100%\">"), QStringLiteral("<tr>"), QStringLiteral("<td>")};
  if (centred)
    lines << QStringLiteral("<center>") << image << QStringLiteral("</center>");
  else
    lines << image;
  lines << QStringLiteral("</td>") << QStringLiteral("</tr>") << QStringLiteral("</table>") << QStringLiteral("<br /><br />");
  return joined(lines);
}

namespace {

// What the picture's drawing reads of the settings: read by the thread that
// makes the page, whichever thread draws.
struct PictureLook {
  double magnified = 1.0;
  QColor top, bottom;  // the screen's background, given back after
};

PictureLook pictureLook() {
  PictureLook look;
  look.magnified = pictureScale();
  VelotraSettings s;
  s.beginGroup(QStringLiteral("preferences/spectrumplot"));
  look.top = colourSetting(s, QStringLiteral("backcolor1"), QColor(0, 85, 255));
  look.bottom = colourSetting(s, QStringLiteral("backcolor2"), Qt::white);
  s.endGroup();
  return look;
}

// The grapher's picture as PNG data in base64, appended to *out with room
// for `room` characters more.
void appendPicture(CGrapher* grapher, bool logCounts, const PictureLook& look, QString* out,
                   int room) {
  // The page is printed on white; the screen's colours come back after.
  // Every report a thread makes draws into one picture: a new one would
  // take all of its 7.7 MB fresh from the system, page by page, for each
  // report of a batch.
  // Its packing leaves it white again, row by row as it reads them, while
  // they are at hand: the first graph's white background is then not
  // painted over the picture's 7.7 MB for every report.
  thread_local QImage image;
  thread_local bool white = false;
  if (image.size() != QSize(kPictureWidth, kPictureHeight)) {
    image = pictureImage(kPictureWidth, kPictureHeight);
    white = false;
  }
  if (!white) image.fill(Qt::white);
  // Drawn on from here: white again only once its packing is through.
  white = false;
  for (int g = 0; g < 2; ++g) grapher->setBackground(Qt::white, Qt::white, g);
  const CGrapher::enScaleType scale = grapher->yScaleType(0);
  const double low = grapher->yScaleMin(0), high = grapher->yScaleMax(0);
  if (logCounts && scale != CGrapher::ST_Log) {
    grapher->setYScaleType(CGrapher::ST_Log, 0);
    // Room above the highest channel on a logarithmic axis as well.
    grapher->setYScale(std::max(low, 0.8), std::max(high, 10.0) * 2.0, 0);
  }
  {
    // Drawn smaller than the picture and scaled up to it: drawn at its
    // full size, the plot's type would print at some 5 pt.
    QPainter painter(&image);
    painter.scale(look.magnified, look.magnified);
    grapher->drawPicture(&painter, qRound(image.width() / look.magnified),
                         qRound(image.height() / look.magnified), Qt::white);
  }
  if (logCounts && scale != CGrapher::ST_Log) {
    grapher->setYScaleType(scale, 0);
    grapher->setYScale(low, high, 0);
  }
  for (int g = 0; g < 2; ++g) grapher->setBackground(look.top, look.bottom, g);
  const QByteArray png = fastRgbPngAndBlank(&image, QColor(Qt::white).rgba());
  white = true;
  out->reserve(out->size() + base64Length(png.size()) + room);
  appendBase64(out, png);
}

}  // namespace

QString reportSpectrumPlot(const ReportContext& c, bool withTitle, bool logCounts) {
  QStringList lines;
  if (withTitle) appendHead(&lines, ViewText::tr("Spectrum plot"));
  int channels = 0;
  if (!readable(c) || !c.grapher || gxSPCGetNoChannels(c.document, &channels) != 0 ||
      channels <= 0) {
    lines << ViewText::tr("No spectrum available.");
    return joined(lines).replace(QLatin1Char('_'), QLatin1String("&#95;"));
  }
  const PictureLook look = pictureLook();
  // The picture's text is most of a report: it is written once, straight
  // into the section. The underscores of the title, the alt text and the
  // path are written as the page writes them, so that nothing in the
  // section is searched or copied again.
  lines << QStringLiteral("<center>")
        << kPictureImgText.arg(pageWidthFromSettings()).arg(esc(spectrumPictureAlt()));
  const QString after = QStringLiteral("\"/>\n<br><small style=\"color: #606060;\">") +
                        esc(c.documentPath).replace(QLatin1Char('_'), QLatin1String("&#95;")) +
                        QStringLiteral("</small>\n</center>\n<br /><br />");
  QString section = joined(lines).replace(QLatin1Char('_'), QLatin1String("&#95;"));
  LaterPictures* later = c.laterPictures;
  if (later && later->none()) {
    // Drawn of a copy of the grapher on the pictures' thread: the page
    // holds its mark until it is written.
    section += later->start(*c.grapher, [logCounts, look](CGrapher& copy) {
      QString text;
      appendPicture(&copy, logCounts, look, &text, 0);
      return text;
    });
  } else {
    // A page's picture after one left for later is drawn of the grapher
    // that one was drawn of, once it is.
    CGrapher* grapher = later ? later->drawnGrapher() : c.grapher;
    appendPicture(grapher, logCounts, look, &section, after.size());
  }
  section += after;
  return section;
}

}  // namespace reports
