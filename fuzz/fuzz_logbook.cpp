// libFuzzer target: the log book (tovrin_logbook.glog) read as its review
// dialog reads it; every entry taken has a date, a time and identifiers
// from -1.
#include <QString>
#include <QVector>
#include <cstdint>
#include <string>

#include "LogBook.h"
#include "fuzz_support.h"

namespace {
QString g_in;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_in = QString::fromStdString(fuzzScratchFolder("logbook") + "/tovrin_logbook.glog");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeInput(g_in.toStdString(), data, size)) return 0;
  QVector<LogBookEntry> entries;
  QString error;
  if (!readLogBook(g_in, &entries, &error)) {
    if (error.isEmpty() || !entries.isEmpty()) __builtin_trap();
    return 0;
  }
  for (const LogBookEntry& e : entries)
    if (!e.date.isValid() || !e.time.isValid() || e.userId < -1 || e.actionId < -1)
      __builtin_trap();
  return 0;
}
