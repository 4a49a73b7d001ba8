// The report's spectrum picture as PNG data. Qt's writer lets libpng try
// every row filter on every row, and even zlib's fastest level spends more
// on a 1600 x 900 picture than a batch spends on the spectrum's analysis. A
// picture of white paper and lines is mostly rows like the one above and
// runs of one colour: each row is taken against the row above and packed
// as runs of repeated bytes and pixels, which makes a file about as small
// at a small share of zlib's cost.
#pragma once

#include <QByteArray>
#include <QImage>

namespace reports {

// An 8-bit RGB PNG of the image (any alpha is dropped); empty when the
// image is null.
QByteArray fastRgbPng(const QImage& image);

// The same, and every pixel of the image is `blank` after, for the next
// picture drawn into it: the rows are set as they are packed, while their
// memory is at hand. An image of another format is made 32-bit RGB first.
QByteArray fastRgbPngAndBlank(QImage* image, QRgb blank);

namespace internal {
// The same with the rows packed in `bands` bands at the same time (one to
// the image's height), whatever the image's size: the bytes do not change.
QByteArray fastRgbPngInBands(const QImage& image, int bands);
QByteArray fastRgbPngAndBlankInBands(QImage* image, QRgb blank, int bands);
}  // namespace internal

}  // namespace reports
