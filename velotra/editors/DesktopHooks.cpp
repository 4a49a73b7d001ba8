/*
 * Supplies the default hooks: one hands a URL to the desktop, the other blocks until the menu
 * closes.
 */
#include "DesktopHooks.h"

#include <QDesktopServices>
#include <QMenu>

namespace editors {

UrlOpener desktopOpener() {
  return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

MenuRunner menuExec() {
  return [](QMenu* menu, const QPoint& pos) { return menu->exec(pos); };
}

}  // namespace editors
