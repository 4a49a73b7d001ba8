// Where a dock opens the first time it floats: beside the main window's
// documents (right of the window where the screen has room for it, else
// left of it, else over the documents' right-hand side), its top level
// with the documents' top so that the menus and toolbars stay uncovered,
// at the size that shows its pages whole as far as the screen allows, and
// with its frame inside the screen's available area.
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

// Sizes and places the floating, not yet shown dock next to the window.
void placeFloatingDock(QDockWidget* dock, QMainWindow* window);
