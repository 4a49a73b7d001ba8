/*
 * Gives the dialogs small stateless helpers: each settings access opens its own VelotraSettings,
 * and the desktop and menu calls come back as function objects that a caller can swap for its own.
 */
#include "EditorSupport.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>
#include <cmath>

#include "SavingFolders.h"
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

bool mayWrite(velotra::DocumentState* state, QWidget* parent, velotra::DocumentChanges what) {
  return !state || state->requireChange(parent, what);
}

void notifyChanged(velotra::DocumentState* state, velotra::DocumentChanges what) {
  if (state) state->notify(what);
}

namespace {
// A stored value of blanks alone counts as missing, and a relative path is resolved against the
// process's current folder.
QString dataFile(const QString& key, int kind) {
  VelotraSettings settings;
  const QString stored = settings.value(key).toString().trimmed();
  return stored.isEmpty() ? defaultDataFilePath(kind) : QFileInfo(stored).absoluteFilePath();
}
}  // namespace

QString detectorDatabasePath() {
  return dataFile(QStringLiteral("default_data_dirs/DetectorData"), kDetectorData);
}

QString materialsListPath() {
  return dataFile(QStringLiteral("default_data_dirs/MaterialsData"), kMaterialsData);
}

UrlOpener desktopOpener() {
  return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

MenuRunner menuExec() {
  return [](QMenu* menu, const QPoint& pos) { return menu->exec(pos); };
}

bool readCNumber(const QString& text, double* value) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  ok = ok && std::isfinite(v);
  if (ok && value) *value = v;
  return ok;
}

}  // namespace editors
