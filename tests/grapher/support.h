// Shared helpers of the plotting tests.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

namespace grapher_test {

// Counts of an IAEA SPE file (the $DATA: block); empty when unreadable.
std::vector<uint32_t> readSpeCounts(const QString& path);

// An image of the given size filled with one colour.
QImage blankImage(int width, int height, QColor fill = Qt::white);

// Number of pixels of exactly this colour inside the rectangle.
int countColour(const QImage& image, const QRect& area, QColor colour);

// True when some pixel within `radius` of (x, y) has exactly this colour.
bool colourNear(const QImage& image, int x, int y, QColor colour, int radius = 1);

}  // namespace grapher_test
