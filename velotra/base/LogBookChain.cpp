/*
 * Reads and merges number ranges, hashes log book entries into a chain, and checks a whole log
 * book against that chain and against records kept elsewhere. entryHash() first brings an entry to
 * its stored form, so that writing and reading it back does not change its hash. verifyChain()
 * walks the entries in file order and moves its head by the same rules as chainHead(). It then
 * compares the outside records with the hashes gathered on the walk, and last marks the findings
 * that a later, matching check entry names.
 */
#include "LogBookChain.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>

#include "UnitsTexts.h"

namespace logbook {

using velotra::tr;

// ---- ranges ----

bool SeqRanges::parse(const QString& text, SeqRanges* out) {
  // Collected in r first, so *out keeps its old value when a part is malformed. Blank text gives
  // true and no ranges, which verifyChain() relies on for entries that name no altered numbers.
  SeqRanges r;
  // At most 15 digits, so toLongLong() cannot overflow.
  static const QRegularExpression part(QStringLiteral("^([0-9]{1,15})(?:-([0-9]{1,15}))?$"));
  for (const QString& p : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QRegularExpressionMatch m = part.match(p);
    if (!m.hasMatch()) return false;
    const qint64 from = m.captured(1).toLongLong();
    const qint64 to = m.captured(2).isEmpty() ? from : m.captured(2).toLongLong();
    if (from < 1 || to < from) return false;
    r.add(from, to);
  }
  *out = r;
  return true;
}

QString SeqRanges::text() const {
  QStringList parts;
  for (const auto& r : ranges_)
    parts << (r.first == r.second ? QString::number(r.first)
                                  : QStringLiteral("%1-%2").arg(r.first).arg(r.second));
  return parts.join(QLatin1Char(' '));
}

bool SeqRanges::covers(qint64 seq) const {
  for (const auto& r : ranges_)
    if (seq >= r.first && seq <= r.second) return true;
  return false;
}

bool SeqRanges::coversAll(const SeqRanges& other) const {
  // Looking for one range that holds all of o is enough because add() joins ranges that touch:
  // were 3-5 and 6-8 kept apart, 4-7 would lie in neither.
  for (const auto& o : other.ranges_) {
    bool inside = false;
    for (const auto& r : ranges_) inside |= o.first >= r.first && o.second <= r.second;
    if (!inside) return false;
  }
  return true;
}

void SeqRanges::add(qint64 from, qint64 to) {
  if (to < from) return;
  ranges_.append({from, to});
  std::sort(ranges_.begin(), ranges_.end());
  QVector<QPair<qint64, qint64>> merged;
  for (const auto& r : ranges_) {
    // The + 1 joins neighbours as well as overlaps: 3-5 and 6-8 become 3-8. The larger end is kept
    // because a later range can lie inside the one before, as 2-3 does in 1-10.
    if (!merged.isEmpty() && r.first <= merged.last().second + 1)
      merged.last().second = std::max(merged.last().second, r.second);
    else
      merged.append(r);
  }
  ranges_ = merged;
}

void SeqRanges::add(const SeqRanges& other) {
  for (const auto& r : other.ranges_) add(r.first, r.second);
}

// ---- the hash ----

QString xmlSafeText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const ushort u = c.unicode();
    // A proper pair is copied whole, and ++i steps over its second half, which would otherwise be
    // replaced as a lone surrogate.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += c;
      out += text.at(++i);
    } else if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF ||
               (u < 0x20 && u != '\t' && u != '\n' && u != '\r')) {
      out += QChar(0xFFFD);
    } else {
      out += c;
    }
  }
  return out;
}

// Replacing comes before trimming: a vertical tab at the end becomes U+FFFD and stays, where
// trimming first would drop it as white space.
QString storedText(const QString& text) { return xmlSafeText(text).trimmed(); }

LogBookEntry storedEntry(const LogBookEntry& e) {
  LogBookEntry s = e;
  for (QString* t : {&s.userName, &s.actionName, &s.fileName, &s.comments, &s.altered})
    *t = storedText(*t);
  // The file keeps whole seconds.
  s.time = QTime(e.time.hour(), e.time.minute(), e.time.second());
  return s;
}

namespace {
// The length in front keeps field borders unambiguous: "ab" then "c" gives 2:ab and 1:c, "a" then
// "bc" gives 1:a and 2:bc, so moving text between fields changes the hash.
void field(QByteArray& out, const QByteArray& bytes) {
  out += QByteArray::number(bytes.size());
  out += ':';
  out += bytes;
  out += '\n';
}
}  // namespace

QString genesisHash() {
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArrayLiteral("Velotra log book"), QCryptographicHash::Sha256)
          .toHex());
}

QString entryHash(const QString& previous, const LogBookEntry& given, qint64 seq) {
  const LogBookEntry e = storedEntry(given);
  // The number comes from seq, not from given.seq, so entries without a number can be hashed by
  // their place. Any change to the order or format of the fields below makes existing entries fail
  // the check.
  QByteArray bytes = QByteArray::fromHex(previous.toLatin1());
  field(bytes, QByteArray::number(seq));
  field(bytes, e.date.toString(Qt::ISODate).toLatin1());
  field(bytes, e.time.toString(QStringLiteral("HH:mm:ss")).toLatin1());
  field(bytes, QByteArray::number(e.userId));
  field(bytes, e.userName.toUtf8());
  field(bytes, QByteArray::number(e.actionId));
  field(bytes, e.actionName.toUtf8());
  field(bytes, e.fileName.toUtf8());
  field(bytes, e.comments.toUtf8());
  field(bytes, e.altered.toUtf8());
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool isHashText(const QString& text) {
  static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
  return hex.match(text).hasMatch();
}

namespace {
// Either mark is enough to count as chained, while a sound link needs both. An entry with a number
// but no hash is thus reported by verifyChain() rather than taken for one written before the
// chain.
bool chainedEntry(const LogBookEntry& e) { return e.seq != 0 || !e.hash.isEmpty(); }
bool soundLink(const LogBookEntry& e) { return e.seq >= 1 && isHashText(e.hash); }
}  // namespace

Head chainHead(const QVector<LogBookEntry>& entries) {
  Head h;
  bool chained = false;
  for (const LogBookEntry& e : entries) {
    if (!chainedEntry(e)) {
      // Three unchained entries at the start give a head with number 3, so the next entry becomes
      // 4. Once a sound link has been seen, entries without marks no longer move the head.
      if (!chained) h = Head{h.seq + 1, entryHash(h.hash, e, h.seq + 1)};
      continue;
    }
    if (!soundLink(e)) continue;
    chained = true;
    h = Head{e.seq, e.hash};
  }
  return h;
}

// ---- checking ----

QString entryName(const LogBookEntry& e) {
  const QString when = e.date.toString(Qt::ISODate) + QLatin1Char(' ') +
                       e.time.toString(QStringLiteral("HH:mm:ss"));
  const QString who = e.userName.isEmpty() ? tr("nobody signed in") : e.userName;
  return e.seq >= 1 ? tr("entry %1 (%2, %3)").arg(e.seq).arg(when, who)
                    : tr("the entry of %1 (%2)").arg(when, who);
}

namespace {

bool oneNumber(const SeqRanges& numbers) {
  const QString text = numbers.text();
  return !text.contains(QLatin1Char(' ')) && !text.contains(QLatin1Char('-'));
}

QString numbersText(const SeqRanges& numbers) {
  return oneNumber(numbers) ? tr("entry %1").arg(numbers.text())
                            : tr("entries %1").arg(numbers.text());
}

QString capital(QString text) {
  if (!text.isEmpty()) text[0] = text.at(0).toUpper();
  return text;
}

SeqRanges single(qint64 seq) {
  SeqRanges r;
  r.add(seq, seq);
  return r;
}

}  // namespace

QVector<Finding> ChainReport::unrecorded() const {
  QVector<Finding> out;
  for (const Finding& f : findings)
    if (f.recordedBy == 0) out << f;
  return out;
}

ChainReport verifyChain(const QVector<LogBookEntry>& entries,
                        const QVector<TrustedRecord>& records, bool missing,
                        const QString& unreadable) {
  ChainReport r;
  r.missing = missing;
  r.unreadable = unreadable;
  r.entries = entries.size();
  // Each finding starts as unrecorded; the last loop fills in recordedBy once all check entries
  // are known.
  const auto find = [&r](const SeqRanges& numbers, const QString& text) {
    r.findings.append(Finding{numbers, text, 0});
  };
  struct Check {
    qint64 seq;
    SeqRanges altered;
  };
  QVector<Check> checks;
  QHash<qint64, QString> stored;  // number -> hash, of the entries that follow
  Head h;
  bool chained = false;
  // An index, not a pointer, since appending to findings may move its elements.
  int changedRun = -1;  // the finding of the changed entries just before, if any
  QString changedFirst;
  for (const LogBookEntry& e : entries) {
    if (!chainedEntry(e)) {
      if (!chained) {
        h = Head{h.seq + 1, entryHash(h.hash, e, h.seq + 1)};
        ++r.unchained;
        continue;
      }
      // The chain goes on past it, from the entry before.
      find(single(h.seq + 1),
           tr("%1 after entry %2 carries no number and hash: the program did not write it there.")
               .arg(capital(entryName(e)))
               .arg(h.seq));
      continue;
    }
    if (!soundLink(e)) {
      // The head stays where it was, so the next sound entry is still checked against the last
      // sound link.
      find(single(h.seq + 1),
           tr("An entry after entry %1 carries a number or hash that the program never writes "
              "(\"%2\", \"%3\"): it was changed.")
               .arg(h.seq)
               .arg(e.seq)
               .arg(e.hash));
      continue;
    }
    chained = true;
    SeqRanges altered;
    // Hashed with the entry's own number after the stored hash of the entry before. As the head
    // takes over stored hashes, a change to entry 5 alone leaves entry 6 matching.
    const bool matches = SeqRanges::parse(e.altered, &altered) && entryHash(h.hash, e, e.seq) == e.hash;
    // With the head at 4 and this entry numbered 8, the gap is 5-7. A matching check entry that
    // names 5-7 passes; otherwise the finding covers 5-8, this entry included.
    if (e.seq > h.seq + 1) {
      SeqRanges gap;
      gap.add(h.seq + 1, e.seq - 1);
      // A check entry goes on after the entries it found missing.
      if (!matches || !altered.coversAll(gap)) {
        SeqRanges numbers = gap;
        numbers.add(e.seq, e.seq);
        find(numbers, (oneNumber(gap) ? tr("%1 does not follow entry %2: %3 is missing.")
                                      : tr("%1 does not follow entry %2: %3 are missing."))
                          .arg(capital(entryName(e)))
                          .arg(h.seq)
                          .arg(numbersText(gap)));
      }
    } else if (e.seq != h.seq + 1) {
      find(single(e.seq), tr("%1 does not follow entry %2: its number is not the next one.")
                              .arg(capital(entryName(e)))
                              .arg(h.seq));
    } else if (!matches) {
      // A run of changed entries (a name replaced all through) is one finding.
      if (changedRun >= 0 && changedRun == r.findings.size() - 1 &&
          r.findings.last().numbers.last() == h.seq) {
        Finding& f = r.findings.last();
        f.numbers.add(e.seq, e.seq);
        f.text = tr("%1 were changed after they were written, the first %2: they do not match "
                    "their hashes.")
                     .arg(capital(numbersText(f.numbers)), changedFirst);
      } else {
        find(single(e.seq), tr("%1 was changed after it was written: it does not match its hash.")
                                .arg(capital(entryName(e))));
        changedRun = r.findings.size() - 1;
        changedFirst = entryName(e);
      }
    }
    // Only an entry of a check that is as it was written records anything.
    if (matches && !altered.isEmpty()) checks.append(Check{e.seq, altered});
    stored.insert(e.seq, e.hash);
    h = Head{e.seq, e.hash};
  }
  r.head = h;

  // The records kept outside, by where they are kept, in number order; a
  // run of records that meet the same fault is one finding.
  QMap<QString, QMap<qint64, QString>> bySource;
  for (const TrustedRecord& t : records)
    if (t.seq >= 1) bySource[t.source].insert(t.seq, t.hash);
  for (auto s = bySource.cbegin(); s != bySource.cend(); ++s) {
    if (!r.sources.contains(s.key())) r.sources << s.key();
    enum Outcome { Same, Differs, Gone };
    Outcome runOutcome = Same;
    SeqRanges run;
    // Turns the collected run into one finding and empties it. It words the text by runOutcome, so
    // it has to be called before that is set to the next record's outcome.
    const auto flush = [&]() {
      if (run.isEmpty()) return;
      QString text;
      const bool one = oneNumber(run);
      const QString which = numbersText(run);
      if (runOutcome == Differs)
        text = (one ? tr("%1 differs from what %2 holds: it was changed and the chain made anew.")
                    : tr("%1 differ from what %2 holds: they were changed and the chain made anew."))
                   .arg(capital(which), s.key());
      else if (missing)
        text = tr("The log book does not exist, but %1 holds its %2: it was deleted or moved.")
                   .arg(s.key(), which);
      else if (!unreadable.isEmpty())
        text = tr("The log book cannot be read (%1), but %2 holds its %3.")
                   .arg(unreadable, s.key(), which);
      else
        text = (one ? tr("%1, which %2 holds, is not in the log book (its last is entry %3): it "
                         "was cut out or the log book replaced.")
                    : tr("%1, which %2 holds, are not in the log book (its last is entry %3): "
                         "they were cut out or the log book replaced."))
                   .arg(capital(which), s.key())
                   .arg(h.seq);
      find(run, text);
      run = SeqRanges();
    };
    for (auto rec = s.value().cbegin(); rec != s.value().cend(); ++rec) {
      const auto found = stored.constFind(rec.key());
      const Outcome o = found == stored.cend() ? Gone : found.value() == rec.value() ? Same : Differs;
      // If 3, 4 and 6 are gone but 5 is the same, this gives two findings, 3-4 and 6. A number the
      // source does not hold also ends a run.
      if (o != runOutcome || (!run.isEmpty() && run.last() + 1 != rec.key())) flush();
      runOutcome = o;
      if (o != Same) run.add(rec.key(), rec.key());
    }
    // The last run has no record after it to end it.
    flush();
  }
  // Without records nothing above mentions the read error. This finding has no numbers, so no
  // check entry can mark it as recorded.
  if (!unreadable.isEmpty() && records.isEmpty())
    find(SeqRanges(), tr("The log book cannot be read: %1").arg(unreadable));

  // The first check entry numbered after the finding that names all its numbers is taken: a
  // finding on 5-8 is recorded by entry 12 with "5-8", but not with "5-7".
  for (Finding& f : r.findings)
    for (const Check& c : checks)
      if (!f.numbers.isEmpty() && c.seq > f.numbers.last() && c.altered.coversAll(f.numbers)) {
        f.recordedBy = c.seq;
        break;
      }
  return r;
}

}  // namespace logbook
