// The log book's chain judged on entries in memory: each way a log book can
// be edited, cut, reordered, rewritten or deleted, with and without records
// kept outside it, is found and named; a check entry that recorded a finding
// keeps it from being told again.
#include <QtTest>

#include "LogBookChain.h"

using logbook::SeqRanges;
using logbook::TrustedRecord;

namespace {

LogBookEntry plain(int i) {
  LogBookEntry e;
  e.date = QDate(2024, 5, 1 + i / 3);
  e.time = QTime(9, 0, 0).addSecs(60 * i);
  e.userId = 3 + i % 2;
  e.userName = i % 2 ? QStringLiteral("ben") : QStringLiteral("anna");
  e.actionId = 16;
  e.actionName = QStringLiteral("Analysis");
  e.fileName = QStringLiteral("/data/run%1.gxml").arg(i);
  e.comments = QStringLiteral("step %1").arg(i);
  return e;
}

// Entries chained as the writer chains them, from head on.
void chainOn(QVector<LogBookEntry>& book, int from) {
  logbook::Head h = logbook::chainHead(book.mid(0, from));
  for (int i = from; i < book.size(); ++i) {
    book[i].seq = h.seq + 1;
    book[i].hash = logbook::entryHash(h.hash, book[i], book[i].seq);
    h = logbook::Head{book[i].seq, book[i].hash};
  }
}

// Seven entries; the first `unchained` of them written before the chain.
QVector<LogBookEntry> book(int unchained = 0) {
  QVector<LogBookEntry> b;
  for (int i = 0; i < 7; ++i) b << plain(i);
  chainOn(b, unchained);
  return b;
}

QVector<TrustedRecord> journalOf(const QVector<LogBookEntry>& b) {
  QVector<TrustedRecord> r;
  for (const LogBookEntry& e : b) r << TrustedRecord{e.seq, e.hash, QStringLiteral("the journal")};
  return r;
}

TrustedRecord ownHead(const LogBookEntry& e) {
  return TrustedRecord{e.seq, e.hash, QStringLiteral("the account's record")};
}

// The check entry the program writes after the entries it found.
LogBookEntry checkEntry(const QVector<LogBookEntry>& b, qint64 seq, const QString& altered) {
  LogBookEntry e = plain(20);
  e.actionId = 6000;
  e.altered = altered;
  const logbook::Head h = logbook::chainHead(b);
  e.seq = seq;
  e.hash = logbook::entryHash(h.hash, e, seq);
  return e;
}

QString numbersOf(const logbook::ChainReport& r) {
  QStringList out;
  for (const logbook::Finding& f : r.findings) out << f.numbers.text();
  return out.join(QStringLiteral(" | "));
}

}  // namespace

class LogBookChainTest : public QObject {
  Q_OBJECT
 private slots:
  void ranges_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("normal");
    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("one") << "7" << true << "7";
    QTest::newRow("merged") << "9 3-5 6 8" << true << "3-6 8-9";
    QTest::newRow("zero") << "0-3" << false << "";
    QTest::newRow("backwards") << "5-3" << false << "";
    QTest::newRow("a word") << "1 two" << false << "";
  }
  void ranges() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, normal);
    SeqRanges r;
    QCOMPARE(SeqRanges::parse(text, &r), valid);
    if (!valid) return;
    QCOMPARE(r.text(), normal);
    SeqRanges part;
    SeqRanges::parse(QStringLiteral("4-5"), &part);
    QCOMPARE(r.coversAll(part), normal.startsWith(QLatin1String("3-6")));
  }

  // Each alteration of a sound log book of seven entries, with the records
  // kept outside it, and the numbers of what is found (one finding each,
  // "|" between findings), the first finding's words.
  void alterations_data() {
    QTest::addColumn<int>("alteration");
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<QString>("words");
    QTest::newRow("intact") << 0 << "" << "";
    QTest::newRow("a user name replaced") << 1 << "4" << "Entry 4 (2024-05-02 09:03:00, mallory) was changed";
    QTest::newRow("an entry cut out (7 to 6)") << 2 << "4-5" << "entry 4 is missing";
    QTest::newRow("two entries swapped") << 3 << "2-3 | 2 | 3-4" << "Entry 3 (2024-05-01 09:02:00, anna) does not follow entry 1";
    QTest::newRow("an entry of another program put in") << 4 << "4" << "carries no number and hash";
    QTest::newRow("a number made up") << 5 << "4 | 4-5" << "never writes";
    QTest::newRow("the last two cut, the account's record") << 6 << "7" << "is not in the log book (its last is entry 5)";
    QTest::newRow("deleted, the account's record") << 7 << "7" << "does not exist";
    QTest::newRow("rewritten with a new chain, the journal") << 8 << "3-7" << "differ from what the journal holds";
    QTest::newRow("every entry's user renamed") << 11 << "1-7" << "Entries 1-7 were changed after they were written, the first entry 1 (2024-05-01 09:00:00, eve)";
    QTest::newRow("rewritten with a new chain, the account's record") << 9 << "7" << "differs from what the account's record holds";
    QTest::newRow("unreadable, the journal") << 10 << "1-7" << "cannot be read (broken), but the journal holds";
  }
  void alterations() {
    QFETCH(int, alteration);
    QFETCH(QString, numbers);
    QFETCH(QString, words);
    QVector<LogBookEntry> b = book();
    const QVector<LogBookEntry> sound = b;
    QVector<TrustedRecord> records{ownHead(sound.last())};
    bool missing = false;
    QString unreadable;
    switch (alteration) {
      case 1: b[3].userName = QStringLiteral("mallory"); break;
      case 2: b.remove(3); break;
      case 3: std::swap(b[1], b[2]); break;
      case 4: b.insert(3, plain(9)); break;
      case 5: b[3].seq = -1; break;
      case 6: b.resize(5); break;
      case 7: b.clear(); missing = true; break;
      case 8:
      case 9:
        b[2].comments = QStringLiteral("nothing to see");
        chainOn(b, 0);
        records = alteration == 8 ? journalOf(sound) : QVector<TrustedRecord>{ownHead(sound.last())};
        break;
      case 10: b.clear(); unreadable = QStringLiteral("broken"); records = journalOf(sound); break;
      case 11:
        for (LogBookEntry& e : b) e.userName = QStringLiteral("eve");
        break;
    }
    const logbook::ChainReport r = logbook::verifyChain(b, records, missing, unreadable);
    QCOMPARE(numbersOf(r), numbers);
    QCOMPARE(r.intact(), numbers.isEmpty());
    if (!words.isEmpty()) QVERIFY2(r.findings.first().text.contains(words), qPrintable(r.findings.first().text));
    QCOMPARE(r.unrecorded().size(), r.findings.size());
  }

  // What a check entry recorded is not told again; it goes on after the
  // entries it found missing without being a gap itself. What it did not
  // name still is.
  void aCheckEntryRecordsWhatItFound() {
    QVector<LogBookEntry> b = book();
    const TrustedRecord head = ownHead(b.last());
    b.resize(5);
    b << checkEntry(b, 8, QStringLiteral("6-7"));
    logbook::ChainReport r = logbook::verifyChain(b, {head});
    QCOMPARE(numbersOf(r), QStringLiteral("7"));
    QCOMPARE(r.findings.first().recordedBy, qint64(8));
    QVERIFY(r.unrecorded().isEmpty());
    QCOMPARE(r.head.seq, qint64(8));

    // A check entry naming less than it skips is a gap like any other.
    b.removeLast();
    b << checkEntry(b, 8, QStringLiteral("7"));
    r = logbook::verifyChain(b, {head});
    QCOMPARE(r.unrecorded().size(), 1);
    QVERIFY(r.unrecorded().first().text.contains(QLatin1String("entries 6-7 are missing")));

    // An entry of a check that was edited afterwards records nothing.
    b.removeLast();
    b << checkEntry(b, 8, QStringLiteral("6-7"));
    b.last().altered = QStringLiteral("1-7");
    r = logbook::verifyChain(b, {head});
    QVERIFY(!r.unrecorded().isEmpty());
  }

  // Entries written before the chain feed the first chained entry's hash:
  // they are covered from then on, and an edit of one shows.
  void entriesFromBeforeTheChainAreCovered() {
    QVector<LogBookEntry> b = book(3);
    logbook::ChainReport r = logbook::verifyChain(b, {});
    QVERIFY(r.intact());
    QCOMPARE(r.unchained, 3);
    QCOMPARE(b[3].seq, qint64(4));
    QCOMPARE(r.head.seq, qint64(7));
    b[1].comments = QStringLiteral("edited");
    r = logbook::verifyChain(b, {});
    QCOMPARE(numbersOf(r), QStringLiteral("4"));
    // A log book of old entries only: nothing to hold them against.
    r = logbook::verifyChain(b.mid(0, 3), {});
    QVERIFY(r.intact());
    QCOMPARE(r.unchained, 3);
  }

  // The hash covers every field the log book shows, as it shows them.
  void everyFieldIsCovered() {
    const LogBookEntry e = book().first();
    const QString h = e.hash;
    const auto changed = [&](const std::function<void(LogBookEntry&)>& edit) {
      LogBookEntry x = e;
      edit(x);
      return logbook::entryHash(logbook::genesisHash(), x, x.seq) != h;
    };
    QVERIFY(changed([](LogBookEntry& x) { x.date = x.date.addDays(1); }));
    QVERIFY(changed([](LogBookEntry& x) { x.time = x.time.addSecs(1); }));
    QVERIFY(changed([](LogBookEntry& x) { x.userId = 99; }));
    QVERIFY(changed([](LogBookEntry& x) { x.actionId = 17; }));
    QVERIFY(changed([](LogBookEntry& x) { x.actionName = QStringLiteral("Peaks"); }));
    QVERIFY(changed([](LogBookEntry& x) { x.fileName += QLatin1Char('x'); }));
    QVERIFY(changed([](LogBookEntry& x) { x.altered = QStringLiteral("1"); }));
    QVERIFY(changed([](LogBookEntry& x) { x.seq = 2; }));
    // Fields that run into each other are still told apart.
    QVERIFY(changed([](LogBookEntry& x) {
      x.fileName = x.fileName + x.comments.left(1);
      x.comments = x.comments.mid(1);
    }));
    // What the log book does not keep is not covered: the file holds whole
    // seconds and trimmed texts.
    QVERIFY(!changed([](LogBookEntry& x) { x.time = x.time.addMSecs(400); }));
    QVERIFY(!changed([](LogBookEntry& x) { x.comments = QStringLiteral("  ") + x.comments + QLatin1Char('\n'); }));
  }
};

QTEST_GUILESS_MAIN(LogBookChainTest)
#include "test_logbook_chain.moc"
