// Where a window opens and how large: a dialog centred on the window that
// opens it, with its frame inside the screen's available area, at a size
// that shows its content. A size the user gives a dialog is kept in the
// settings ("dialogs/<object name, else class name>/size") and used the
// next time it opens.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QDockWidget;
class QWidget;

// Room a window manager's frame takes around a window before one is known;
// the placement keeps it on the screen too.
constexpr int kFrameTop = 32;
constexpr int kFrameSide = 4;

// The frame a shown window has (its window manager's title bar and
// borders); for a window not yet framed, room for one.
QMargins windowFrameMargins(const QWidget* window);

// Sizes and places the (not yet shown) dialog. parent defaults to the
// dialog's parent widget; without either it is centred on the screen.
// A print preview is as tall as the screen allows, so that its page is
// readable; a file dialog wide enough for its sizes and dates, which it
// shows in full once its folder is read.
void placeDialog(QWidget* dialog, QWidget* parent = nullptr);

// The geometry (without its frame) placeDialog gives: a window of the
// wanted size (at least minimum, at most what fits), centred on anchor and
// moved inside the available area with room for its frame. Pure, for tests.
QRect placedGeometry(const QSize& wanted, const QSize& minimum, const QRect& anchor,
                     const QRect& available,
                     const QMargins& frame = QMargins(kFrameSide, kFrameTop, kFrameSide,
                                                      kFrameSide));

// A window's geometry (without its frame) moved, and made smaller where it
// must, so that its frame lies inside the available area. Pure, for tests.
QRect keptOnScreen(const QRect& geometry, const QRect& available, const QMargins& frame);

// The same for a top-level window as it is now, on its screen.
void keepOnScreen(QWidget* window);

// A dock that floats is kept on the screen, frame and all, each time it
// comes loose or shows floating (its size, or the place it was left at,
// may reach past an edge).
void keepFloatingOnScreen(QDockWidget* dock);
