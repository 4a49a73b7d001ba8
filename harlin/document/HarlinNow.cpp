#include "HarlinNow.h"

#include "VelotraImportPath.h"

namespace harlin {

VELOTRA_IMPORT_PATH QDateTime localMidnight() {
  thread_local QDateTime kept;
  const QDate today = localNow().date();
  if (!kept.isValid() || kept.date() != today) kept = QDateTime(today, QTime(0, 0, 0));
  return kept;
}

}  // namespace harlin
