// Where a dock opens the first time it floats: beside the main window's
// documents (right of the window where the screen has room for it, else
// left of it, else over the window's right-hand side, its docks there
// before the documents), its top level with the documents' top so that the
// menus and toolbars stay uncovered, at the size that shows its pages whole
// as far as the screen allows, and with its frame inside the screen's
// available area.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QDockWidget;
class QMainWindow;

// The dock's geometry (without frame) for a window frame and its documents'
// area in global coordinates. Pure, for tests.
QRect floatingDockGeometry(const QSize& wanted, const QSize& minimum, const QRect& window,
                           const QRect& documents, const QRect& available, const QMargins& frame);

// Where the dock goes as it floats, docked or floating: null without a
// screen.
QRect floatingDockPlace(QDockWidget* dock, QMainWindow* window);

// Sizes and places the dock next to the window as it floats, before it is
// shown; a dock still docked keeps that place for when it comes loose.
void placeFloatingDock(QDockWidget* dock, QMainWindow* window);

// Places the shown floating dock once more when the window manager has
// mapped it: a place asked for in the same turn as the mapping is at times
// lost to a busy manager, which then keeps the place the window was mapped
// at. Nothing where it is mapped already.
void placeFloatingDockOnceMapped(QDockWidget* dock, QMainWindow* window);

// From now on, the floating dock widens whenever its content comes to want
// more width than it has (texts its refresh fills in), as far as the
// screen allows.
void keepFloatingDockWide(QDockWidget* dock);
