/*
 * Uses a Qt post routine, run during application teardown, to unregister each offscreen screen.
 */
#include "VelotraOffscreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

namespace {

void removeOffscreenScreens() {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) return;
  // A separate list, since each removal below shortens the application's own.
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (QScreen* screen : screens) {
    if (screen && screen->handle()) QWindowSystemInterface::handleScreenRemoved(screen->handle());
  }
}

}  // namespace

void velotra::releaseOffscreenScreensAtExit() {
  // Qt keeps duplicate registrations, so repeated calls would otherwise stack up.
  qRemovePostRoutine(removeOffscreenScreens);
  qAddPostRoutine(removeOffscreenScreens);
}
