// The log book's entries in the system log, which an ordinary account
// cannot edit: the systemd journal where it runs (through libsystemd), else
// syslog. Each entry goes there with its log book, number and hash, so that
// a log book edited, cut or deleted can be held against what was sent.
//
// Only the journal can be read back, and only as far as the account may
// read it (its own entries where the journal keeps a file per user, every
// entry for root and the journal's readers); syslog is written only.
#pragma once

#include <QString>
#include <QVector>

#include "LogBook.h"

namespace systemlog {

// Sends one entry of the log book whose file is logBook (its canonical
// path). Nothing is said when there is no system log.
void sendLogBookEntry(const QString& logBook, const LogBookEntry& e);

struct LogBookRecord {
  qint64 seq = 0;
  QString hash;
  unsigned uid = 0;  // the account that sent it, as the journal saw it
};

// The records of the log book that this process may read, in the order
// they were sent; *source names the system log they were read from, and
// is empty where none could be read.
QVector<LogBookRecord> logBookRecords(const QString& logBook, QString* source);

}  // namespace systemlog
