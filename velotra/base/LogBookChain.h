// The chain that shows an edit of the log book. Every entry carries its
// sequence number (SEQ, 1 for the first entry of a log book) and a hash
// (HASH) of its own content joined to the hash of the entry before it, so
// that changing, removing, inserting or reordering an entry breaks the chain
// from there on. A log book written before entries were chained holds
// entries without either; they are numbered by their place and feed the
// chain of the first chained entry, which so covers them as they stood then.
//
// The hash of entry n, as hexadecimal text of 64 digits:
//   h(0) = SHA-256("Velotra log book")
//   h(n) = SHA-256(h(n-1) as its 32 bytes, then the entry's fields)
// where the fields are, in this order, the sequence number, the date
// (yyyy-MM-dd), the time (HH:mm:ss), the user's id, the user name, the
// action's code, the action's name, the file name, the comments and the
// numbers an entry of a check says were found altered (ALTERED, as "3 6-9",
// empty elsewhere); each as its UTF-8 length in decimal, ":", its UTF-8
// bytes and a line feed, and each as the log book gives it back (the
// reader's trimmed text; what XML cannot hold as U+FFFD).
//
// A chain anybody can recompute is no proof alone: whoever rewrites the
// whole file can make a new one. So each entry's number and hash are also
// kept where the log book's editors cannot reach them (the account's own
// record of its last entry, the system log), and the log book is held
// against those too.
#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include "LogBook.h"

namespace logbook {

// Sequence numbers as ranges ("3 6-9"), as check entries name them.
class SeqRanges {
 public:
  // False for anything but blank-separated numbers and ranges from 1.
  static bool parse(const QString& text, SeqRanges* out);
  QString text() const;
  bool isEmpty() const { return ranges_.isEmpty(); }
  bool covers(qint64 seq) const;
  bool coversAll(const SeqRanges& other) const;
  void add(qint64 from, qint64 to);
  void add(const SeqRanges& other);
  qint64 last() const { return ranges_.isEmpty() ? 0 : ranges_.last().second; }

 private:
  QVector<QPair<qint64, qint64>> ranges_;  // ascending, apart
};

// The text with what XML 1.0 cannot hold (control characters, lone
// surrogates) as U+FFFD, so that every entry keeps the file readable.
QString xmlSafeText(const QString& text);
// A text as the log book gives it back once written: what XML 1.0 cannot
// hold as U+FFFD, surrounding white space gone.
QString storedText(const QString& text);
// The entry's fields as they are stored (its texts in stored form).
LogBookEntry storedEntry(const LogBookEntry& e);

QString genesisHash();
// The hash of the entry, numbered seq, after the entry whose hash is
// previous (hexadecimal text); the entry's texts are taken as stored.
QString entryHash(const QString& previous, const LogBookEntry& e, qint64 seq);
bool isHashText(const QString& text);

// The last link of a log book's chain: what the next entry follows.
struct Head {
  qint64 seq = 0;
  QString hash = genesisHash();
};
// The head as the entries give it: the last chained entry's own number and
// hash, or the chain computed over entries that are all unchained.
Head chainHead(const QVector<LogBookEntry>& entries);

// A record of one entry kept outside the log book.
struct TrustedRecord {
  qint64 seq = 0;
  QString hash;
  QString source;  // where it is kept, for the message
};

// Something that does not follow in the log book. Its numbers are the
// entries concerned (a missing one too); a later check entry that names
// them all has recorded it.
struct Finding {
  SeqRanges numbers;
  QString text;
  qint64 recordedBy = 0;  // the check entry that recorded it, or 0
};

struct ChainReport {
  bool missing = false;   // no log book at the path
  QString unreadable;     // why the file could not be read, or empty
  int entries = 0;
  int unchained = 0;      // written before the log book was chained
  Head head;
  QVector<Finding> findings;
  QStringList sources;    // the records outside the log book it was held against

  bool intact() const { return findings.isEmpty(); }
  // The findings no check entry has recorded yet.
  QVector<Finding> unrecorded() const;
};

// Checks the entries' chain and holds them against the records kept
// outside the log book. missing: there is no log book (unreadable: it could
// not be read), so every record names an entry that is gone.
ChainReport verifyChain(const QVector<LogBookEntry>& entries,
                        const QVector<TrustedRecord>& records, bool missing = false,
                        const QString& unreadable = QString());

// How an entry is named in a finding: its number, date, time and user.
QString entryName(const LogBookEntry& e);

}  // namespace logbook
