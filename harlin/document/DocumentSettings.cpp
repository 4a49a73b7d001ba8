#include "DocumentSettings.h"

#include <mutex>

#include "SettingsStamp.h"
#include "VelotraSettings.h"

namespace harlin {

namespace {

DocumentSettings readStore() {
  DocumentSettings s;
  VelotraSettings settings;
  // The store's keys are listed once for all of them: a key the store does
  // not hold (most of these, as most users keep the defaults) costs a look
  // at every key. As the store resolves a key: its own spelling, else the
  // first stored one that differs only in case.
  const QStringList stored = settings.allKeys();
  auto value = [&](const char* key, const QVariant& fallback) {
    const QString wanted = QLatin1String(key);
    if (stored.contains(wanted)) return settings.value(wanted, fallback);
    // Folding case keeps a key's length: only keys of its length can match.
    for (const QString& k : stored)
      if (k.size() == wanted.size() && k.compare(wanted, Qt::CaseInsensitive) == 0) return settings.value(k, fallback);
    return fallback;
  };
  s.locale = QLocale(value("preferences/program/locales", QStringLiteral("C")).toString());
  s.activityUnit = value("preferences/model/units/activity", 0).toInt();
  s.massUnit = value("preferences/model/units/mass", 0).toInt();
  s.defaultDetector = value("preferences/model/defaultdetector", 1).toInt();
  s.mdaFwhmFactor = value("preferences/model/mda/fwhmfactor", 2.5).toDouble();
  s.roiCentroidMethod = value("preferences/model/roi/centroidmethod", 0).toInt();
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
