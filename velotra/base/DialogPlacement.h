// Where a dialog opens and how large: centred on the window that opens it,
// with its frame inside the screen's available area, at a size that shows
// its content. A size the user gives a dialog is kept in the settings
// ("dialogs/<object name, else class name>/size") and used the next time
// it opens.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Sizes and places the (not yet shown) dialog. parent defaults to the
// dialog's parent widget; without either it is centred on the screen.
void placeDialog(QWidget* dialog, QWidget* parent = nullptr);

// The geometry placeDialog gives: a window of the wanted size (at least
// minimum, at most what fits), centred on anchor and moved inside the
// available area with room for a title bar above it. Pure, for tests.
QRect placedGeometry(const QSize& wanted, const QSize& minimum, const QRect& anchor,
                     const QRect& available);

// Room a window manager's frame takes around a dialog; the placement keeps
// it on the screen too.
constexpr int kFrameTop = 32;
constexpr int kFrameSide = 4;
