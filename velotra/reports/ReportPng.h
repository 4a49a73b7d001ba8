// The report's spectrum picture as PNG data. Qt's writer lets libpng try
// every row filter on every row, which costs more than the whole analysis
// of a spectrum in a batch; a picture of white paper and lines packs as
// well with the one filter that takes each pixel against its left
// neighbour. zlib's level 3 packs such a picture a quarter smaller than its
// fastest level, in no more time.
#pragma once

#include <QByteArray>
#include <QImage>

namespace reports {

// An 8-bit RGB PNG of the image (any alpha is dropped); empty when the
// image is null or the compressor fails.
QByteArray fastRgbPng(const QImage& image);

}  // namespace reports
