#include "DocumentSettings.h"

#include <mutex>

#include "SettingsStamp.h"
#include "VelotraSettings.h"

namespace harlin {

namespace {

DocumentSettings readStore() {
  DocumentSettings s;
  VelotraSettings settings;
  settings.beginGroup(QStringLiteral("preferences"));
  s.locale = QLocale(settings.value(QStringLiteral("program/locales"), QStringLiteral("C")).toString());
  s.activityUnit = settings.value(QStringLiteral("model/units/activity"), 0).toInt();
  s.massUnit = settings.value(QStringLiteral("model/units/mass"), 0).toInt();
  s.defaultDetector = settings.value(QStringLiteral("model/defaultdetector"), 1).toInt();
  s.mdaFwhmFactor = settings.value(QStringLiteral("model/mda/fwhmfactor"), 2.5).toDouble();
  s.roiCentroidMethod = settings.value(QStringLiteral("model/roi/centroidmethod"), 0).toInt();
  settings.endGroup();
  return s;
}

}  // namespace

DocumentSettings documentSettings() {
  static std::mutex mutex;
  static bool read = false;
  static velotra::SettingsStamp stamp;
  static DocumentSettings kept;
  std::lock_guard<std::mutex> lock(mutex);
  const velotra::SettingsStamp now = velotra::userSettingsStamp();
  if (!read || now != stamp) {
    // The stamp first: a change made while the store is read shows at the next call.
    stamp = now;
    kept = readStore();
    read = true;
  }
  return kept;
}

}  // namespace harlin
