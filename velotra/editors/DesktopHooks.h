// What the editors ask of the desktop, replaceable so that tests never leave
// the process or wait on a menu: the opener of a reference document and the
// runner of context menus.
#pragma once

#include <QPoint>
#include <QUrl>
#include <functional>

class QAction;
class QMenu;

namespace editors {

// Opens a URL with the desktop's handler; the default is QDesktopServices.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener desktopOpener();

// Runs a context menu at a global position and returns the chosen action.
using MenuRunner = std::function<QAction*(QMenu*, const QPoint&)>;
MenuRunner menuExec();

}  // namespace editors
