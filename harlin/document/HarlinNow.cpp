#include "HarlinNow.h"

namespace harlin {

// The midnight of the day last asked for is kept for the process: the
// samples of a day's documents read one value.
void MidnightOfMaking::make() const {
  alignas(KeptTime) static unsigned char storage[sizeof(KeptTime)];
  static KeptTime* const kept = new (storage) KeptTime;
  std::lock_guard<std::mutex> lock(kept->mutex);
  if (!pending_.load(std::memory_order_relaxed)) return;
  const QDate day = QDate::fromJulianDay(day_);
  if (!kept->value.isValid() || kept->value.date() != day)
    kept->value = QDateTime(day, QTime(0, 0, 0));
  value_ = kept->value;
  pending_.store(false, std::memory_order_release);
}

}  // namespace harlin
