/*
 * Keeps one process-wide copy of the document preferences and hands out copies of it. Both public
 * functions lock the same mutex; documentSettings compares the store's stamp on each call and
 * reads again when it differs, while documentSettingsAsRead reads only if nothing has been read
 * yet.
 */
#include "DocumentSettings.h"

#include <mutex>

#include "SettingsStamp.h"
#include "VelotraSettings.h"
#include "VelotraImportPath.h"

namespace harlin {

namespace {

// The fallbacks equal the initial values in DocumentSettings, so an empty store gives the same
// result as a default object; change them together.
VELOTRA_IMPORT_PATH DocumentSettings readStore(const velotra::SettingsStamp& now) {
  DocumentSettings s;
  const VelotraSettings settings(now);
  s.locale = QLocale(settings.value(QStringLiteral("preferences/program/locales"), QStringLiteral("C")).toString());
  s.activityUnit = settings.value(QStringLiteral("preferences/model/units/activity"), 0).toInt();
  s.massUnit = settings.value(QStringLiteral("preferences/model/units/mass"), 0).toInt();
  s.defaultDetector = settings.value(QStringLiteral("preferences/model/defaultdetector"), 1).toInt();
  s.mdaFwhmFactor = settings.value(QStringLiteral("preferences/model/mda/fwhmfactor"), 2.5).toDouble();
  s.roiCentroidMethod = settings.value(QStringLiteral("preferences/model/roi/centroidmethod"), 0).toInt();
  return s;
}

struct Kept {
  std::mutex mutex;
  bool read = false;
  velotra::SettingsStamp stamp;
  DocumentSettings settings;

  // Under the mutex.
  VELOTRA_IMPORT_PATH void readWhereChanged() {
    const velotra::SettingsStamp now = velotra::userSettingsStamp();
    if (!read || now != stamp) {
      // The stamp first: a change made while the store is read shows at the next call.
      stamp = now;
      settings = readStore(now);
      read = true;
    }
  }
};

VELOTRA_IMPORT_PATH Kept& kept() {
  // Built at the first call, which the language makes safe even when several threads arrive
  // together.
  static Kept k;
  return k;
}

}  // namespace

VELOTRA_IMPORT_PATH DocumentSettings documentSettings() {
  Kept& k = kept();
  // Held during the read as well: a second caller waits and then finds the stamp up to date.
  std::lock_guard<std::mutex> lock(k.mutex);
  k.readWhereChanged();
  return k.settings;
}

VELOTRA_IMPORT_PATH DocumentSettings documentSettingsAsRead() {
  Kept& k = kept();
  std::lock_guard<std::mutex> lock(k.mutex);
  // Leaves the stamp unchecked once values exist, so a change in the store does not show here
  // until documentSettings has picked it up.
  if (!k.read) k.readWhereChanged();
  return k.settings;
}

}  // namespace harlin
