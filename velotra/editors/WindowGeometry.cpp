/*
 * Keeps a window's geometry in the settings as the byte array Qt makes of it; without a stored
 * value the window stays as it is.
 */
#include "WindowGeometry.h"

#include <QByteArray>
#include <QWidget>

#include "VelotraSettings.h"

namespace editors {

void restoreGeometry(QWidget* window, const QString& key) {
  VelotraSettings settings;
  if (settings.contains(key)) window->restoreGeometry(settings.value(key).toByteArray());
}

void storeGeometry(QWidget* window, const QString& key) {
  VelotraSettings settings;
  settings.setValue(key, window->saveGeometry());
}

}  // namespace editors
