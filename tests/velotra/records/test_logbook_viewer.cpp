// The log-book viewer on log books in the writer's layout: loading, the
// user, action and date filters, exports read back by strict readers, the
// file menu, and files it refuses.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include "LogBook.h"
#include "LogBookReviewDialog.h"
#include "MySortFilterProxyModel.h"
#include "Prompts.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "support_logbook.h"

namespace {

// The search covers the whole tree of children, by object name and type. A widget that was renamed
// or changed its type ends the whole run through qFatal, so callers use the pointer without
// checking it.
template <typename W>
W* w(QObject* d, const char* name) {
  auto* found = d->findChild<W*>(QLatin1String(name));
  if (!found) qFatal("no widget %s", name);
  return found;
}

// A file that cannot be opened gives the same empty array as an empty file, so a check on the
// content also fails for a missing file as long as it asks for some bytes to be there.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates, so tests that share the directory can write the same name again. The file
// is flushed and closed when f goes out of scope, before the caller loads it.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  f.write(bytes);
}

// Three days; users 3 (anna) and 7 (bo), one entry without a user (-1) and
// one of an unknown action (-1); the last day has an entry late at night.
const char* const kSmall = R"(<?xml version="1.0" encoding="UTF-8"?>
<TOVRIN>
    <DATE DATE="2026-03-01">
        <USER USERNAME="anna" ID="3">
            <ACTION NAME="Signed in" ID="0"><TIME>08:00:00</TIME><FILENAME></FILENAME><COMMENTS>a1</COMMENTS></ACTION>
            <ACTION NAME="" ID="2000"><TIME>09:30:00</TIME><FILENAME>/d/a.gxml</FILENAME><COMMENTS>a2</COMMENTS></ACTION>
        </USER>
        <USER USERNAME="" ID="-1">
            <ACTION NAME="Signed in" ID="0"><TIME>10:00:00</TIME><FILENAME></FILENAME><COMMENTS>n1</COMMENTS></ACTION>
        </USER>
    </DATE>
    <DATE DATE="2026-03-02">
        <USER USERNAME="bo" ID="7">
            <ACTION NAME="" ID="-1"><TIME>11:00:00</TIME><FILENAME>:usb:1234</FILENAME><COMMENTS>b1</COMMENTS></ACTION>
        </USER>
    </DATE>
    <DATE DATE="2026-03-03">
        <USER USERNAME="anna" ID="3">
            <ACTION NAME="Signed in" ID="0"><TIME>07:00:00</TIME><FILENAME></FILENAME><COMMENTS>a3</COMMENTS></ACTION>
            <ACTION NAME="Analysis" ID="16"><TIME>23:58:00</TIME><FILENAME></FILENAME><COMMENTS>late</COMMENTS></ACTION>
        </USER>
    </DATE>
</TOVRIN>
)";

// Reads column 4 through the proxy, so the list holds just the rows that passed the filters, in
// the order the table shows them. Comparing it checks both the selection and the order.
QStringList shownComments(LogBookReviewDialog& d) {
  QStringList c;
  for (int r = 0; r < d.proxyModel()->rowCount(); ++r)
    c << d.proxyModel()->index(r, 4).data().toString();
  return c;
}

// findText matches the whole text and its case by default. A missing entry stops the run here,
// because setCurrentIndex(-1) would quietly clear the selection and the test would go on with
// another filter.
int comboIndex(QComboBox* c, const QString& text) {
  const int i = c->findText(text);
  if (i < 0) qFatal("no entry %s", qPrintable(text));
  return i;
}

// A reader that takes only what RFC 4180 allows: fields separated by
// commas, records ended by CRLF, quotes only around a whole field with
// inner quotes doubled. Anything else fails the read.
bool readRfc4180(const QByteArray& bytes, QVector<QStringList>* records, QString* why) {
  // Positions count the characters of the decoded text, so the number in a "stray character"
  // message is not a byte offset once the text holds non-ASCII characters.
  const QString text = QString::fromUtf8(bytes);
  QStringList record;
  QString field;
  int i = 0;
  const int n = text.size();
  // Each pass reads one field and then the separator that ends it. With a,"b""c" and CRLF, the
  // first pass stores a at the comma; the second unescapes b"c and stores it at the CRLF, which
  // completes the record.
  while (i < n) {
    if (text[i] == QLatin1Char('"')) {
      ++i;
      for (;;) {
        // The assignment binds tighter than the comma, so this stores the reason and then returns
        // false. The other failing returns work the same way.
        if (i >= n) return *why = QStringLiteral("unterminated quote"), false;
        if (text[i] == QLatin1Char('"')) {
          // A quote followed by another is one literal quote of the value; a quote followed by
          // anything else, or by the end of the text, closes the field.
          if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
            field += QLatin1Char('"');
            i += 2;
            continue;
          }
          // What follows a closing quote must be a separator. In "a"b the closing quote is at 2,
          // so the b is reported as a stray character at 3.
          ++i;
          break;
        }
        // Inside quotes commas, tabs and line breaks belong to the value, so a comment that spans
        // lines remains one field.
        field += text[i++];
      }
    } else {
      // A bare field also stops at a lone CR or LF. Just CRLF is accepted as a record's end below,
      // so a, LF, b fails as a stray character at 1.
      while (i < n && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('\r') &&
             text[i] != QLatin1Char('\n')) {
        if (text[i] == QLatin1Char('"'))
          return *why = QStringLiteral("quote inside a bare field"), false;
        field += text[i++];
      }
    }
    // The field is stored even when it is empty, so a,,b gives three fields and the columns keep
    // their places.
    if (i < n && text[i] == QLatin1Char(',')) {
      record << field;
      field.clear();
      ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('\r') && text[i + 1] == QLatin1Char('\n')) {
      record << field;
      field.clear();
      records->push_back(record);
      record.clear();
      i += 2;
    } else if (i < n) {
      return *why = QStringLiteral("stray character at %1").arg(i), false;
    }
  }
  // A finished record leaves both empty. The text a,b without its CRLF leaves a in the record and
  // b in the field, and the read fails.
  if (!record.isEmpty() || !field.isEmpty())
    return *why = QStringLiteral("last record without CRLF"), false;
  return true;
}

// Answers a save dialog with a chosen filter as well as a path: the override fills in the filter,
// then ScriptedPrompts supplies the path.
struct FilterPrompts : ScriptedPrompts {
  QString saveFileName(QWidget* p, const QString& caption, const QString& dir,
                       const QString& filter, QString* selected) override {
    // Qt separates the filters of a file dialog with ";;". The first entry that contains
    // chosenFilter is taken, matching case; if there is none, value(0) gives an empty string
    // rather than an index error.
    if (selected && !chosenFilter.isEmpty())
      *selected = filter.split(QStringLiteral(";;")).filter(chosenFilter).value(0);
    return ScriptedPrompts::saveFileName(p, caption, dir, filter, selected);
  }
  // Part of a filter's text, such as "Comma". While it is empty, this override leaves the caller's
  // selection as it was.
  QString chosenFilter;
};

}  // namespace

// The tests share one temporary directory, removed with the object, so a file stays there for the
// tests that follow. Each test builds its own dialogs, drives them through widgets found by name,
// and reads the results from rowModel(), with every loaded row, or proxyModel(), with the filtered
// ones.
class LogBookViewerTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private slots:
  // Qt Test runs this before each test function and each data row. Clearing the settings keeps one
  // dialog's saved state from the next, and lets formAndClosing() prove that closing the dialog is
  // what wrote the geometry.
  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
  }

  void filters_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QStringList>("shown");
    // An invalid date tells filters() to leave that end of the range as loading set it.
    const QDateTime none;
    // Both moments fall exactly on entries: d1 is a2's time and d2 is b1's. Rows that use them
    // show whether a bound includes the entry lying on it; a1, at 08:00 on the first day, is just
    // outside.
    const QDateTime d1(QDate(2026, 3, 1), QTime(9, 30)), d2(QDate(2026, 3, 2), QTime(11, 0));
    const QStringList all = {"a1", "a2", "n1", "b1", "a3", "late"};
    // The range the dialog opens with ends at the last day's 23:59:59.
    QTest::newRow("all, as opened") << "All"
                                    << "All" << none << none << all;
    QTest::newRow("one user") << "anna"
                              << "All" << none << none << QStringList{"a1", "a2", "a3", "late"};
    QTest::newRow("None: rows without a user") << "None"
                                               << "All" << none << none << QStringList{"n1"};
    QTest::newRow("Unknown: rows of action -1") << "All"
                                                << "Unknown" << none << none << QStringList{"b1"};
    // a2 has an empty NAME and the ID 2000 in the file, so this row passes only if the filter uses
    // the name looked up for the id.
    QTest::newRow("action by its table name")
        << "All"
        << "Spectrum file" << none << none << QStringList{"a2"};
    // Both conditions must hold: n1 is also "Signed in" but has no user, and anna's "late" has
    // another action.
    QTest::newRow("user and action") << "anna"
                                     << "Signed in" << none << none << QStringList{"a1", "a3"};
    QTest::newRow("inclusive bounds") << "All"
                                      << "All" << d1 << d2 << QStringList{"a2", "n1", "b1"};
    // The later moment goes into the first editor, and the result must be the same as with the
    // bounds in order.
    QTest::newRow("swapped bounds") << "All"
                                    << "All" << d2 << d1 << QStringList{"a2", "n1", "b1"};
    QTest::newRow("one moment") << "All"
                                << "All" << d2 << d2 << QStringList{"b1"};
  }
  // The log book is loaded before any filter is set, because loading fills the combo boxes and the
  // date range. Entries are then chosen by their text, so the test does not depend on their
  // position.
  void filters() {
    QFETCH(QString, user);
    QFETCH(QString, action);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QStringList, shown);
    const QString path = dir.filePath(QStringLiteral("small.glog"));
    writeFile(path, kSmall);
    LogBookReviewDialog d;
    QVERIFY(d.loadLogBook(path));
    auto* users = w<QComboBox>(&d, "comboBoxFilterUsername");
    auto* actions = w<QComboBox>(&d, "comboBoxFilterAction");
    users->setCurrentIndex(comboIndex(users, user));
    actions->setCurrentIndex(comboIndex(actions, action));
    if (from.isValid()) w<QDateTimeEdit>(&d, "dateTimeEditFilterDateTime1")->setDateTime(from);
    if (to.isValid()) w<QDateTimeEdit>(&d, "dateTimeEditFilterDateTime2")->setDateTime(to);
    QCOMPARE(shownComments(d), shown);
  }

  void combosAndRangeAfterLoading() {
    const QString path = dir.filePath(QStringLiteral("small.glog"));
    writeFile(path, kSmall);
    LogBookReviewDialog d;
    QVERIFY(d.loadLogBook(path));
    auto* users = w<QComboBox>(&d, "comboBoxFilterUsername");
    QStringList texts;
    for (int i = 0; i < users->count(); ++i) texts << users->itemText(i);
    QCOMPARE(texts, QStringList({"All", "None", "--", "anna", "bo"}));
    // "None" carries -1, the ID that the file gives to entries without a user.
    QCOMPARE(users->itemData(1).toInt(), -1);
    auto* actions = w<QComboBox>(&d, "comboBoxFilterAction");
    QCOMPARE(actions->itemText(1), QStringLiteral("Unknown"));
    // The separator can never be the filter.
    users->setCurrentIndex(2);
    // Index 2 is the "--" separator. Choosing it must fall back to "All", so all six entries stay
    // visible.
    QCOMPARE(users->currentIndex(), 0);
    QCOMPARE(d.proxyModel()->rowCount(), 6);
    // The range is widened to whole days: the first entry is at 08:00 but the range starts at
    // midnight, and the last, at 23:58, lies before the end at 23:59:59.
    QCOMPARE(w<QDateTimeEdit>(&d, "dateTimeEditFilterDateTime1")->dateTime(),
             QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    QCOMPARE(w<QDateTimeEdit>(&d, "dateTimeEditFilterDateTime2")->dateTime(),
             QDateTime(QDate(2026, 3, 3), QTime(23, 59, 59)));
    // An action without a name shows the table's name of its id.
    QCOMPARE(d.rowModel()->item(1, 3)->text(), QStringLiteral("Spectrum file"));
    // Rows of rowModel() follow the file: a1, a2, n1, b1, so row 3 is the entry with the action ID
    // -1.
    QCOMPARE(d.rowModel()->item(3, 3)->text(), QStringLiteral("Unknown"));
    // Hiding a column takes it out of the view and of the export.
    w<QCheckBox>(&d, "checkBoxColumn4")->setChecked(false);
    // Column 4 holds the comments. The export is searched for the header's word, so the column
    // must be gone there too and not just hidden in the view.
    QVERIFY(w<QTableView>(&d, "tableViewData")->isColumnHidden(4));
    QVERIFY(!QString::fromUtf8(d.delimitedText(true)).contains(QStringLiteral("Comments")));
  }

  void tenThousandEntries() {
    const QString path = dir.filePath(QStringLiteral("big.glog"));
    // The helper writes 10000 entries, ten a day from the given date, and one more of its own,
    // which makes 10001 rows.
    logbooktest::writeLogBook(path, 10000, QDate(2024, 1, 1));
    LogBookReviewDialog d;
    QVERIFY(d.loadLogBook(path));
    QCOMPARE(d.rowModel()->rowCount(), 10001);
    QCOMPARE(d.proxyModel()->rowCount(), 10001);
    // The writer's own entry comes last, on the day after.
    QCOMPARE(d.rowModel()->item(10000, 0)->text(), QStringLiteral("writer"));
    QCOMPARE(d.rowModel()->item(10000, 1)->text(),
             QStringLiteral("2026-09-27"));  // 1000 days after the first
    QCOMPARE(d.rowModel()->item(9999, 5)->text(), QStringLiteral("/data/run9999.gxml"));
    auto* users = w<QComboBox>(&d, "comboBoxFilterUsername");
    users->setCurrentIndex(comboIndex(users, QStringLiteral("user3")));
    // A fifth of the 10000 entries; the writer's own entry belongs to another user. This filter
    // stays set while the date bound below narrows the rows further.
    QCOMPARE(d.proxyModel()->rowCount(), 2000);
    // Ten entries a day: the first ten days hold 100, a fifth of them user3's.
    w<QDateTimeEdit>(&d, "dateTimeEditFilterDateTime2")
        ->setDateTime(QDateTime(QDate(2024, 1, 10), QTime(23, 59, 59)));
    QCOMPARE(d.proxyModel()->rowCount(), 20);
  }

  // One entry carries what each format has to escape or replace: quotes, a comma, a tab, a line
  // feed, markup and non-ASCII letters. The same entry goes through every export.
  void exportsAreReadBackByStrictReaders() {
    const QString path = dir.filePath(QStringLiteral("odd.glog"));
    LogBookEntry e;
    e.date = QDate(2026, 5, 4);
    e.time = QTime(10, 11, 12);
    e.userId = 4;
    e.userName = QStringLiteral("Zoë \"the\" tester");
    e.actionId = 16;
    e.actionName = QStringLiteral("Analysis, full");
    e.fileName = QStringLiteral("/data/µ-café.gxml");
    e.comments = QStringLiteral("<script>alert(1)</script> a,b \"q\"\tand\nnext");
    // appendLogBookEntry() adds to a file that exists, so a leftover one would bring extra rows
    // and break the record counts below.
    QFile::remove(path);
    QVERIFY(appendLogBookEntry(path, e).written);
    LogBookReviewDialog d;
    QVERIFY(d.loadLogBook(path));
    // Listed in the order of the exported columns, where the comments come before the file name.
    const QStringList expected = {e.userName,   "2026-05-04", "10:11:12",
                                  e.actionName, e.comments,   e.fileName};

    QVERIFY(d.exportDelimitedText(dir.filePath("t.csv"), true));
    QVector<QStringList> records;
    QString why;
    QVERIFY2(readRfc4180(readAll(dir.filePath("t.csv")), &records, &why), qPrintable(why));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0], QStringList({"Username", "Date", "Time", "Action", "Comments", "File"}));
    // The comma format loses nothing: the quotes, the tab and the line feed inside the comment
    // must come back unchanged.
    QCOMPARE(records[1], expected);

    QVERIFY(d.exportDelimitedText(dir.filePath("t.txt"), false));
    // Splitting at every line feed also counts one left inside a value. The comment holds one, so
    // three pieces prove that it was replaced.
    const QStringList lines = QString::fromUtf8(readAll(dir.filePath("t.txt"))).split('\n');
    QCOMPARE(lines.size(), 3);  // header, one row, the empty rest after the last line feed
    QStringList cells = lines[1].split('\t');
    QCOMPARE(cells.size(), 7);  // each value followed by its tab
    // The tab and the line feed each became a space, since either would break this format's
    // columns or rows. Quotes and commas stay as they are.
    QCOMPARE(cells[4], QStringLiteral("<script>alert(1)</script> a,b \"q\" and next"));
    QCOMPARE(cells[5], e.fileName);

    QVERIFY(d.exportHtml(dir.filePath("t.html"), false));
    const QByteArray html = readAll(dir.filePath("t.html"));
    QVERIFY(html.contains("<meta charset=\"utf-8\">"));
    // The tag must be escaped in the source, yet readable on the page: the loop below looks for
    // the same text after QTextDocument has decoded it.
    QVERIFY(!html.contains("<script>"));
    QTextDocument page;
    page.setHtml(QString::fromUtf8(html));
    for (const QString& v :
         {e.userName, e.actionName, e.fileName, QStringLiteral("<script>alert(1)</script>")})
      QVERIFY2(page.toPlainText().contains(v), qPrintable(v));

    QVERIFY(d.exportHtml(dir.filePath("t.pdf"), true));
    QVERIFY(readAll(dir.filePath("t.pdf")).startsWith("%PDF"));
    // A PDF that cannot be written says so and leaves nothing.
    ScopedPrompts p;
    QVERIFY(!d.exportHtml(dir.filePath("no/such/t.pdf"), true));
    // p is created just before the failing export, and its questions are counted before the next
    // failure, so the one message belongs to the PDF.
    QCOMPARE(p.scripted.asked().size(), 1);
    QVERIFY(p.scripted.asked()[0].text.startsWith(QStringLiteral("Data couldn't be saved...")));
    QVERIFY(!d.exportDelimitedText(dir.filePath("no/such/t.csv"), true));
  }

  // The chosen filter, not the typed suffix, decides the format.
  void theChosenFilterDecides() {
    const QString path = dir.filePath(QStringLiteral("small.glog"));
    writeFile(path, kSmall);
    LogBookReviewDialog d;
    QVERIFY(d.loadLogBook(path));
    FilterPrompts p;
    // Prompts gets a pointer to a local object, so it has to be reset before p is destroyed at the
    // end of the test.
    Prompts::install(&p);
    p.chosenFilter = QStringLiteral("Comma");
    p.pushText(dir.filePath(QStringLiteral("typed.txt")));
    QTest::mouseClick(w<QPushButton>(&d, "pushButtonExport"), Qt::LeftButton);
    Prompts::install(nullptr);
    // The answer was typed.txt, but the "Comma" filter was selected: the suffix is replaced and
    // the content is comma-separated.
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("typed.csv"))));
    QVERIFY(readAll(dir.filePath(QStringLiteral("typed.csv"))).startsWith("Username,Date"));
  }

  void fileMenu_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("enabled");
    // The numbers are rows of the small log book: row 1 is a2, whose path fileMenu() points to a
    // real file, and row 3 is b1, whose file name is ":usb:1234".
    QTest::newRow("existing file") << 1 << "Open this file" << true;
    QTest::newRow("device") << 3 << "Device connection, no file to open" << false;
  }
  void fileMenu() {
    QFETCH(int, row);
    QFETCH(QString, entry);
    QFETCH(bool, enabled);
    const QString existing = dir.filePath(QStringLiteral("a.gxml"));
    writeFile(existing, "x");
    const QString path = dir.filePath(QStringLiteral("menu.glog"));
    // The entry needs a file that exists for its menu entry to be enabled, so the path in the text
    // is replaced by the one just written.
    writeFile(path, QByteArray(kSmall).replace("/d/a.gxml", existing.toUtf8()));
    LogBookReviewDialog d;
    QVERIFY(d.loadLogBook(path));
    d.resize(1200, 600);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QSignalSpy open(&d, &LogBookReviewDialog::sendOpenFileToMW);
    auto* table = w<QTableView>(&d, "tableViewData");
    QStringList seen;
    bool wasEnabled = false;
    // The timer must be armed before the menu is requested: the request below returns only when
    // the menu has closed, and the timer fires while it is open. If no menu appears, seen stays
    // empty and the comparison fails.
    QTimer::singleShot(50, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* a : menu->actions()) seen << a->text();
        // value(0) gives null for an empty menu, so actions()[0] is read only when there is an
        // entry.
        wasEnabled = menu->actions().value(0) && menu->actions()[0]->isEnabled();
        if (wasEnabled) menu->actions()[0]->trigger();
        // Closing the menu lets the request return; otherwise the test would wait for a user.
        menu->close();
      }
    });
    // The rectangle is in viewport coordinates, which a scroll area's customContextMenuRequested
    // uses as well. The dialog is shown first so that the table has been laid out.
    const QRect cell = table->visualRect(d.proxyModel()->index(row, 5));
    emit table->customContextMenuRequested(cell.center());
    QCOMPARE(seen, QStringList{entry});
    QCOMPARE(wasEnabled, enabled);
    QCOMPARE(open.size(), enabled ? 1 : 0);
    if (enabled) QCOMPARE(open.first().first().toString(), existing);
  }

  // The viewer refuses a damaged or foreign file and leaves it as it is;
  // the writer moves a damaged one aside at its next entry.
  void refusedFilesAreLeftAlone() {
    const QString broken = dir.filePath(QStringLiteral("broken.glog"));
    writeFile(broken, "<TOVRIN><DATE DATE=\"2026-01-01\">");
    LogBookReviewDialog d;
    QVERIFY(!d.loadLogBook(broken));
    QVERIFY(!d.loadError().isEmpty());
    QCOMPARE(readAll(broken), QByteArray("<TOVRIN><DATE DATE=\"2026-01-01\">"));
    LogBookEntry e;
    e.date = QDate(2026, 1, 2);
    e.time = QTime(1, 2, 3);
    const LogBookWrite written = appendLogBookEntry(broken, e);
    QVERIFY(written.written);
    QVERIFY(!written.message.isEmpty());
    // The pattern needs the underscore, so it finds the copy moved aside and not the new
    // broken.glog.
    QCOMPARE(QDir(dir.path()).entryList({"broken_*.glog"}).size(), 1);

    const QString rootless = dir.filePath(QStringLiteral("rootless.glog"));
    writeFile(rootless, "<OTHER/>");
    LogBookReviewDialog d2;
    QVERIFY(!d2.loadLogBook(rootless));
    // This file is well-formed XML with another root element, so the message must name the root
    // that was expected.
    QVERIFY(d2.loadError().contains(QStringLiteral("TOVRIN")));
    QCOMPARE(readAll(rootless), QByteArray("<OTHER/>"));

    // An empty log book loads, with nothing to show.
    const QString empty = dir.filePath(QStringLiteral("empty.glog"));
    writeFile(empty, "<TOVRIN>\n</TOVRIN>\n");
    LogBookReviewDialog d3;
    QVERIFY(d3.loadLogBook(empty));
    // Without entries the table gets no columns, and so no column check boxes; the user filter
    // stays empty too, without even "All".
    QCOMPARE(d3.rowModel()->columnCount(), 0);
    QCOMPARE(w<QComboBox>(&d3, "comboBoxFilterUsername")->count(), 0);
    QVERIFY(d3.findChildren<QCheckBox*>().isEmpty());
  }

  // The line above the table says what the chain says: users support off
  // with nothing written yet (not a fault), entries from before the chain,
  // a log book that follows, and one that was altered.
  void theChainIsShownAboveTheTable() {
    const auto line = [](LogBookReviewDialog& d) { return w<QLabel>(&d, "labelChain"); };
    userSession().applyUsersSupport(false);
    {
      LogBookReviewDialog d;
      // The file does not exist, yet loading succeeds with no rows, as nothing is written while
      // users support is off.
      QVERIFY(d.loadLogBook(dir.filePath(QStringLiteral("none-yet.glog"))));
      // isHidden() is asked because the dialog is never shown: isVisible() would be false for any
      // of its widgets.
      QVERIFY(!line(d)->isHidden());
      QVERIFY2(line(d)->text().startsWith(QStringLiteral("Users support is off: the log book is written only while it is on")),
               qPrintable(line(d)->text()));
      QCOMPARE(d.rowModel()->rowCount(), 0);
    }
    userSession().applyUsersSupport(true);
    const QString old = dir.filePath(QStringLiteral("old.glog"));
    writeFile(old, kSmall);
    {
      LogBookReviewDialog d;
      QVERIFY(d.loadLogBook(old));
      QVERIFY2(line(d)->text().startsWith(QStringLiteral("Every entry was written before log books were chained")),
               qPrintable(line(d)->text()));
    }
    LogBookEntry e;
    e.date = QDate(2026, 3, 4);
    e.time = QTime(8, 0);
    e.userId = 3;
    e.userName = QStringLiteral("anna");
    // This becomes entry 7, the first one with a chain, and it also covers the six entries before
    // it.
    QVERIFY(appendLogBookEntry(old, e).written);
    {
      LogBookReviewDialog d;
      QVERIFY(d.loadLogBook(old));
      QVERIFY2(line(d)->text().startsWith(QStringLiteral("Entries 1-6 were written before the log book was chained and "
                                                          "are covered from entry 7 on; the log book follows its chain up to entry 7")),
               qPrintable(line(d)->text()));
    }
    QByteArray bytes = readAll(old);
    // The edit is made to entry 2, but the message below names entry 7: entries 1-6 have no chain
    // of their own, so a change in them shows at the first entry that covers them.
    bytes.replace("<COMMENTS>a2</COMMENTS>", "<COMMENTS>a2, seen</COMMENTS>");
    writeFile(old, bytes);
    LogBookReviewDialog d;
    QVERIFY(d.loadLogBook(old));
    QVERIFY2(line(d)->text().startsWith(QStringLiteral("The log book was altered: Entry 7 (2026-03-04 08:00:00, anna) was "
                                                        "changed after it was written")),
             qPrintable(line(d)->text()));
    // An altered log book is still shown in full; the warning does not hide its rows.
    QCOMPARE(d.rowModel()->rowCount(), 7);
    userSession().applyUsersSupport(false);
  }

  // Room goes where the text is: long comments beside an empty file column
  // are shown whole, and file names get room where they are long.
  void columnsFollowTheirTexts() {
    const QString comment =
        QStringLiteral("Energy calibration applied to every open document after the check");
    QByteArray book =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOVRIN><DATE DATE=\"2026-03-01\">"
        "<USER USERNAME=\"anna\" ID=\"3\">";
    for (int i = 0; i < 5; ++i)
      book +=
          "<ACTION NAME=\"Analysis\" ID=\"16\"><TIME>08:00:00</TIME><FILENAME></FILENAME>"
          "<COMMENTS>" +
          comment.toUtf8() + "</COMMENTS></ACTION>";
    book += "</USER></DATE></TOVRIN>\n";
    const QString path = dir.filePath(QStringLiteral("comments.glog"));
    writeFile(path, book);
    LogBookReviewDialog d;
    QVERIFY(d.loadLogBook(path));
    d.resize(1200, 600);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* table = w<QTableView>(&d, "tableViewData");
    // Measured with the table's own font, so the comparison holds whatever font the platform uses.
    const int commentText = table->fontMetrics().horizontalAdvance(comment);
    QString widths;
    for (int c = 0; c < 6; ++c) widths += QStringLiteral(" %1").arg(table->columnWidth(c));
    QVERIFY2(table->columnWidth(4) > commentText, qPrintable(widths));
    QVERIFY(table->columnWidth(5) < table->columnWidth(4));
    int sum = 0;
    // All six columns together must fit the viewport, with one pixel of tolerance, so the wide
    // comments column cannot push the others out of sight.
    for (int c = 0; c < 6; ++c) sum += table->columnWidth(c);
    QVERIFY(sum <= table->viewport()->width() + 1);
  }

  void formAndClosing() {
    LogBookReviewDialog d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Velotra: review user actions logbook"));
    QVERIFY(w<QTableView>(&d, "tableViewData")->verticalHeader()->isHidden());
    QVERIFY(w<QDateTimeEdit>(&d, "dateTimeEditFilterDateTime1")->calendarPopup());
    QCOMPARE(w<QPushButton>(&d, "pushButtonExport")->text(), QStringLiteral("Export"));
    d.show();
    QTest::mouseClick(w<QPushButton>(&d, "pushButtonClose"), Qt::LeftButton);
    QVERIFY(!d.isVisible());
    // The Close button ends the dialog as rejected, and the geometry must be saved on that path
    // too.
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(VelotraSettings().contains(QStringLiteral("preferences/usersLogbookDialog/geometry")));
  }
};

// Creates the QApplication that the widgets need and runs the private slots in the order they are
// declared.
QTEST_MAIN(LogBookViewerTest)
#include "test_logbook_viewer.moc"
