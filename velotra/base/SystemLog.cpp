/*
 * Writes log book entries to the system log and reads them back for comparison. An entry is turned
 * into one line of text; with journal support built in, it goes to the journal along with separate
 * fields for log book, number and hash, and syslog gets the text alone if that fails. Reading
 * filters the journal by the log book field, so the path given must match the one used when
 * sending, byte for byte.
 */
#include "SystemLog.h"

#include <QFileInfo>
#include <sys/uio.h>
#include <syslog.h>

#ifdef VELOTRA_HAVE_JOURNAL
#include <systemd/sd-journal.h>
#endif

namespace systemlog {

namespace {

// openlog() may keep this pointer instead of copying the text, so it needs to live as long as the
// program.
const char kIdentifier[] = "velotra";

QString message(const QString& logBook, const LogBookEntry& e) {
  QString text = QStringLiteral("Log book %1: entry %2 %3: %4 %5, user %6 (%7), %8 (%9)")
                     .arg(logBook)
                     .arg(e.seq)
                     .arg(e.hash, e.date.toString(Qt::ISODate),
                          e.time.toString(QStringLiteral("HH:mm:ss")), e.userName)
                     .arg(e.userId)
                     .arg(e.actionName)
                     .arg(e.actionId);
  if (!e.fileName.isEmpty()) text += QStringLiteral(", file %1").arg(e.fileName);
  if (!e.comments.isEmpty()) text += QStringLiteral(": %1").arg(e.comments);
  if (!e.altered.isEmpty()) text += QStringLiteral(" [altered: %1]").arg(e.altered);
  return text;
}

#ifdef VELOTRA_HAVE_JOURNAL
// Where journald takes entries: without it the journal is not running.
bool journalRunning() { return QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket")); }

bool sendToJournal(const QString& logBook, const LogBookEntry& e) {
  const QByteArray fields[] = {
      "MESSAGE=" + message(logBook, e).toUtf8(),
      QByteArrayLiteral("PRIORITY=5"),
      QByteArray("SYSLOG_IDENTIFIER=") + kIdentifier,
      "VELOTRA_LOGBOOK=" + logBook.toUtf8(),
      "VELOTRA_LOGBOOK_SEQ=" + QByteArray::number(e.seq),
      "VELOTRA_LOGBOOK_HASH=" + e.hash.toLatin1(),
      "VELOTRA_LOGBOOK_ALTERED=" + e.altered.toLatin1(),
  };
  iovec parts[sizeof fields / sizeof fields[0]];
  int n = 0;
  for (const QByteArray& f : fields) {
    // The parts point into the byte arrays without copying, so the array must outlive the send
    // call. The cast is needed because iovec has no const form; sending only reads the data.
    parts[n].iov_base = const_cast<char*>(f.constData());
    parts[n].iov_len = size_t(f.size());
    ++n;
  }
  return sd_journal_sendv(parts, n) >= 0;
}

QString dataOf(sd_journal* j, const char* field) {
  const void* data = nullptr;
  size_t length = 0;
  if (sd_journal_get_data(j, field, &data, &length) < 0) return QString();
  // The journal hands out its own buffer, valid only until the next read, so it is copied at once.
  // It holds "FIELD=value", hence the cut after the first equals sign; later ones belong to the
  // value.
  const QByteArray whole(static_cast<const char*>(data), int(length));
  const int eq = whole.indexOf('=');
  return eq < 0 ? QString() : QString::fromUtf8(whole.mid(eq + 1));
}
#endif

}  // namespace

void sendLogBookEntry(const QString& logBook, const LogBookEntry& e) {
#ifdef VELOTRA_HAVE_JOURNAL
  if (journalRunning() && sendToJournal(logBook, e)) return;
#endif
  // Where there is no journal; syslog drops what no daemon takes.
  openlog(kIdentifier, LOG_PID, LOG_USER);
  // The text goes through "%s" so that a percent sign in a comment or file name is not read as a
  // format directive.
  syslog(LOG_NOTICE, "%s", message(logBook, e).toUtf8().constData());
  closelog();
}

QVector<LogBookRecord> logBookRecords(const QString& logBook, QString* source) {
  QVector<LogBookRecord> records;
  if (source) source->clear();
#ifdef VELOTRA_HAVE_JOURNAL
  sd_journal* j = nullptr;
  if (sd_journal_open(&j, SD_JOURNAL_LOCAL_ONLY) < 0) return records;
  // A journal that holds no file this process may read is none to check
  // against (journald never ran, or keeps nothing for this account).
  uint64_t usage = 0;
  const bool files = sd_journal_get_usage(j, &usage) >= 0 && usage > 0;
  const QByteArray match = "VELOTRA_LOGBOOK=" + logBook.toUtf8();
  if (files && sd_journal_add_match(j, match.constData(), size_t(match.size())) >= 0) {
    // Set before any record is read: a filled source with an empty result means the journal could
    // be consulted but holds nothing for this log book.
    if (source) *source = QStringLiteral("the system journal");
    SD_JOURNAL_FOREACH(j) {
      LogBookRecord r;
      bool ok = false;
      r.seq = dataOf(j, "VELOTRA_LOGBOOK_SEQ").toLongLong(&ok);
      r.hash = dataOf(j, "VELOTRA_LOGBOOK_HASH");
      // Fields with a leading underscore are added by journald itself and not by the sender.
      r.uid = dataOf(j, "_UID").toUInt();
      // A missing or non-numeric sequence field leaves ok false, and the entry is passed over.
      if (ok && r.seq >= 1) records.append(r);
    }
  }
  sd_journal_close(j);
#else
  (void)logBook;
#endif
  return records;
}

}  // namespace systemlog
