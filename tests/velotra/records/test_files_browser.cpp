// The files browser on stored documents written through the document API:
// reading many files with a corrupt one and a duplicate, the cells, the
// filters, removing rows, the clipboard, the control chart's figures,
// hover texts, callout pointer and clicks, and the exports read back.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QWidgetAction>
#include <QFontMetricsF>
#include <QtCharts/QLegendMarker>
#include <QScrollBar>
#include <QtTest>
#include <unistd.h>

#include "FilesBrowser.h"
#include "FilesBrowserChart.h"
#include "HarlinAdminRecords.h"
#include "HarlinRecords.h"
#include "Prompts.h"
#include "VelotraSettings.h"
#include "gx.h"

using namespace QtCharts;

namespace {

const QDateTime kFirstStop(QDate(2025, 1, 1), QTime(12, 0));
constexpr int kValueRole = Qt::UserRole + 1;

struct Spec {
  QDateTime stop;
  QString serial = QStringLiteral("SN-A");
  int geometry = 1;
  double a1 = 0.25;
  QString operatorName = QStringLiteral("Op");
  bool identifiedPeak = false;
  double centroid = 180;
  int lines = 0;  // further identified peaks, each a line of its own
  QString lineLabel = QStringLiteral("Cs-137");  // of the identified peak
  // What the quantification left in the file for the identified peak; 0
  // for a result it has none of.
  double activity = 0, mda = 0;
  QString sampleId, measurementId;
  bool compton = false;  // an identified Compton edge of a line as well
};

// A peak's quantification as a quantified document's file holds it, put
// into the file the document API wrote (which writes none for a peak that
// was not quantified).
void writeQuantification(const QString& path, const QString& label, double activity, double mda) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
  QString xml = QString::fromUtf8(f.readAll());
  f.close();
  const int peak = xml.indexOf(QStringLiteral("<LIB_LABEL>") + label + QStringLiteral("</LIB_LABEL>"));
  const QString none = QStringLiteral("<QUANTIFIED>0</QUANTIFIED>");
  const int at = xml.indexOf(none, peak);
  if (peak < 0 || at < 0) qFatal("no peak %s in %s", qPrintable(label), qPrintable(path));
  xml.replace(at, none.size(),
              QStringLiteral("<QUANTIFIED>1</QUANTIFIED><QUANT><QUANT_ACTIVITY>%1 %2</QUANT_ACTIVITY>"
                             "<QUANT_MASS>0 0</QUANT_MASS><QUANT_MDA>%3 %4</QUANT_MDA></QUANT>")
                  .arg(activity, 0, 'e', 10)
                  .arg(activity * 0.01, 0, 'e', 10)
                  .arg(mda, 0, 'e', 10)
                  .arg(mda * 0.1, 0, 'e', 10));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
  f.write(xml.toUtf8());
}

QString writeDocument(const QString& path, const Spec& s) {
  void* doc = nullptr;
  gxAddHarlin(&doc);
  std::vector<uint32_t> counts(256, 7);
  gxSPCSetSpectrum(doc, counts.data(), 256);
  gxSPCSetAcqTimes(doc, 600, 612);
  gxMESSetStart(doc, s.stop.addSecs(-612));
  gxMESSetStop(doc, s.stop);
  gxMESSetOpName(doc, s.operatorName);
  if (!s.sampleId.isEmpty()) gxSAMSetSampleID(doc, s.sampleId);
  if (!s.measurementId.isEmpty()) gxMESSetID(doc, s.measurementId);
  gxDETSetDetectorData(doc, 2, QStringLiteral("Ge ") + s.serial, QStringLiteral("HPGe"), s.serial,
                       QString(), QString(), QString());
  gxSAMSetSampleType(doc, s.geometry);
  gxCALEnSetCoeff(doc, 0.5, 0.01, s.a1, 0.001, 0, 0);
  gxPEAKAdd(doc, {100.0, 0.1}, peakManual, nullptr);
  gxPEAKSetLabel(doc, 100.0, QStringLiteral("P1"));
  if (s.identifiedPeak) {
    gxPEAKAdd(doc, {s.centroid, 0.1}, peakManual, nullptr);
    stNucLib line;
    line.radiationKey = 7;
    line.radiationType = 1;
    line.analytical = true;
    line.label = s.lineLabel;
    gxPEAKAddNucLibData(doc, s.centroid, line);
  }
  if (s.compton) {
    gxPEAKAdd(doc, {30.0, 0.1}, peakManual, nullptr);
    stNucLib edge;
    edge.radiationKey = 9;
    edge.radiationType = 9;
    edge.label = QStringLiteral("Compton [Pb-214 [74.81]]");
    gxPEAKAddNucLibData(doc, 30.0, edge);
  }
  for (int j = 0; j < s.lines; ++j) {
    const double centroid = 200.5 + 1.5 * j;
    gxPEAKAdd(doc, {centroid, 0.1}, peakManual, nullptr);
    stNucLib line;
    line.radiationKey = 100 + j;
    line.label = QStringLiteral("L-%1 [%2]").arg(j).arg(centroid * 2, 0, 'f', 2);
    gxPEAKAddNucLibData(doc, centroid, line);
  }
  gxDOCSetFileName(doc, path);
  if (gxWriteGXML(doc, path, 0xFFFFFFFFu) != 0) qFatal("cannot write %s", qPrintable(path));
  gxDelHarlin(&doc);
  if (s.activity > 0 || s.mda > 0) writeQuantification(path, s.lineLabel, s.activity, s.mda);
  return path;
}

// Answers every question with its default and keeps what was asked, the
// texts of the message boxes run as dialogs too.
struct BrowserPrompts : ScriptedPrompts {
  BrowserPrompts() { Prompts::install(this); }
  ~BrowserPrompts() override { Prompts::install(nullptr); }
  int exec(QDialog* d) override {
    if (auto* box = qobject_cast<QMessageBox*>(d)) {
      boxes << box->windowTitle() + QLatin1Char('|') + box->text();
      details << box->detailedText();
      box->show();
      boxSizes << box->frameGeometry().size();
      box->hide();
    }
    return ScriptedPrompts::exec(d);
  }
  QStringList messages() const {
    QStringList out;
    for (const Asked& a : asked())
      if (a.kind == QLatin1String("message")) out << a.title + QLatin1Char('|') + a.text;
    return out + boxes;
  }
  void clearAsked() {
    ScriptedPrompts::clearAsked();
    boxes.clear();
    details.clear();
    boxSizes.clear();
  }
  QStringList boxes, details;
  QVector<QSize> boxSizes;
};

QString cellText(const FilesBrowser& b, int row, const QString& key) {
  const QVariant text = b.tableModel()->index(row, b.columnOf(key)).data();
  return text.isValid() ? text.toString() : QStringLiteral("<none>");
}
QVariant cellValue(const FilesBrowser& b, int row, const QString& key) {
  return b.tableModel()->index(row, b.columnOf(key)).data(kValueRole);
}

// Shows exactly these columns (FILE always stays).
void showOnly(FilesBrowser& b, const QStringList& keys) {
  auto* tree = b.findChild<QTreeWidget*>(QStringLiteral("treeWidgetParameters"));
  QTreeWidgetItem* root = tree->topLevelItem(0);
  root->setCheckState(0, Qt::Unchecked);
  QTreeWidgetItemIterator it(tree);
  for (; *it; ++it) {
    QTreeWidgetItem* item = *it;
    if (item->childCount()) continue;
    const auto name = [](QTreeWidgetItem* i) { return i->data(0, FilesBrowser::kTreeNameRole).toString(); };
    const QString key = item->parent() && item->parent()->parent()
                            ? name(item->parent()) + "_-_" + name(item)
                            : name(item);
    if (keys.contains(key)) item->setCheckState(0, Qt::Checked);
  }
}

// A CSV reader after RFC 4180, written apart from the program's writer.
QVector<QStringList> parseCsv(const QString& text, QChar sep) {
  QVector<QStringList> rows;
  QStringList row;
  QString cell;
  bool quoted = false;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == sep) {
      row << cell;
      cell.clear();
    } else if (c == '\n') {
      row << cell;
      rows << row;
      row.clear();
      cell.clear();
    } else {
      cell += c;
    }
  }
  return rows;
}

// A PDF's text with the type's ligatures ("fi", "fl", ...) as letters.
QString unligated(QString text) {
  const char* letters[] = {"ff", "fi", "fl", "ffi", "ffl"};
  for (int i = 0; i < 5; ++i) text.replace(QChar(0xFB00 + i), QLatin1String(letters[i]));
  return text;
}

// The text of each page of a PDF, as pdftotext reads it.
QStringList pdfPages(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  QStringList pages = unligated(QString::fromUtf8(p.readAllStandardOutput())).split(QLatin1Char('\f'));
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class FilesBrowserTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QStringList many;  // 200 documents in reading order
  QString corrupt;

  QStringList smallSet(const QString& name, const QVector<double>& values) {
    QDir().mkpath(dir.filePath(name));
    QStringList out;
    for (int i = 0; i < values.size(); ++i) {
      Spec s;
      s.stop = kFirstStop.addDays(i);
      s.a1 = values[i];
      s.operatorName = QStringLiteral("Op %1").arg(i);
      out << writeDocument(dir.filePath(name + QStringLiteral("/doc %1.gxml").arg(i)), s);
    }
    return out;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir.isValid());
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    s.setValue(QStringLiteral("default_saving_dirs/root"), dir.path());
    QDir().mkpath(dir.filePath(QStringLiteral("many")));
    for (int i = 0; i < 200; ++i) {
      Spec spec;
      spec.stop = kFirstStop.addDays(i);
      spec.serial = i % 2 ? QStringLiteral("SN-B") : QStringLiteral("SN-A");
      spec.geometry = i % 4 < 2 ? 1 : 2;
      spec.a1 = 0.25 + 0.001 * i;
      spec.operatorName = QStringLiteral("Op %1").arg(i);
      spec.identifiedPeak = i % 2 == 0;
      spec.centroid = 180 + 0.01 * i;
      many << writeDocument(
          dir.filePath(QStringLiteral("many/doc%1.gxml").arg(i, 3, 10, QLatin1Char('0'))), spec);
    }
    corrupt = dir.filePath(QStringLiteral("many/broken.gxml"));
    QFile f(corrupt);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?>\n<TOVRIN><SPECTRUM>12 13");
  }

  // 200 documents, a corrupt file and a duplicate, with a close asked for
  // in the middle of the reading.
  void readsManyDocuments() {
    BrowserPrompts p;
    auto* b = new FilesBrowser(nullptr, {});
    QPointer<FilesBrowser> alive(b);
    auto* progress = b->findChild<QProgressBar*>(QStringLiteral("progressBarLoadingFiles"));
    QVector<int> values;
    connect(progress, &QProgressBar::valueChanged, [&values](int v) { values << v; });
    bool closedWhileReading = false;
    QTimer::singleShot(0, b, [b, &closedWhileReading] {
      closedWhileReading = b->isReading();
      b->close();
    });
    QStringList files = many.mid(0, 100);
    files << corrupt << many[5] << many.mid(100);
    b->loadFiles(files);
    QVERIFY(closedWhileReading);
    QVERIFY(alive);
    QVERIFY(b->isVisible());
    QVERIFY(!values.isEmpty());
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QCOMPARE(values.last(), 100);
    QCOMPARE(p.messages().size(), 1);
    QVERIFY(p.messages().first().contains(QStringLiteral("broken.gxml: not a Velotra document")));
    QCOMPARE(b->tableModel()->rowCount(), 200);
    QCOMPARE(b->fileListModel()->rowCount(), 200);

    for (int row : {0, 9, 57, 199}) {
      QCOMPARE(cellText(*b, row, QStringLiteral("FILE")), QFileInfo(many[row]).fileName());
      QCOMPARE(cellValue(*b, row, QStringLiteral("FILE")).toString(), many[row]);
      QCOMPARE(cellValue(*b, row, QStringLiteral("MEASUREMENT_-_STOP")).toDateTime(),
               kFirstStop.addDays(row));
      QCOMPARE(cellText(*b, row, QStringLiteral("MEASUREMENT_-_OPERATOR")),
               QStringLiteral("Op %1").arg(row));
      QCOMPARE(cellText(*b, row, QStringLiteral("DETECTOR_-_SN")),
               row % 2 ? QStringLiteral("SN-B") : QStringLiteral("SN-A"));
      QCOMPARE(cellValue(*b, row, QStringLiteral("SPECTRUM_-_ELT")).toDouble(), 600.0);
      QCOMPARE(cellValue(*b, row, QStringLiteral("ENERGY_-_A1")).toDouble(), 0.25 + 0.001 * row);
      const QVariant centroid = cellValue(*b, row, QStringLiteral("Cs-137_-_CENTROID"));
      if (row % 2)
        QVERIFY2(!centroid.isValid(), "a document without the line has nothing to chart");
      else
        QCOMPARE(centroid.toDouble(), 180 + 0.01 * row);
    }
    // The followed parameter: a point for every document that has it.
    b->plotParameter(QStringLiteral("Cs-137_-_CENTROID"));
    int valued = 0;
    for (int r = 0; r < 200; ++r) valued += b->rowFile(r).isEmpty() ? 0 : 1;
    QCOMPARE(valued, 100);
    QCOMPARE(b->statistics().n, 100);

    // Filters: two detectors, two geometries.
    auto* detectors = b->findChild<QComboBox*>(QStringLiteral("comboBoxDetectors"));
    auto* samples = b->findChild<QComboBox*>(QStringLiteral("comboBoxSamples"));
    QCOMPARE(detectors->count(), 3);
    QCOMPARE(detectors->itemText(0), QStringLiteral("All detectors"));
    detectors->setCurrentIndex(detectors->findData(QStringLiteral("SN-B")));
    QCOMPARE(b->tableModel()->rowCount(), 100);
    QCOMPARE(cellText(*b, 0, QStringLiteral("DETECTOR_-_SN")), QStringLiteral("SN-B"));
    samples->setCurrentIndex(samples->findData(2));
    QCOMPARE(b->tableModel()->rowCount(), 50);  // odd documents with i % 4 of 2 or 3
    QCOMPARE(cellText(*b, 0, QStringLiteral("FILE")), QFileInfo(many[3]).fileName());
    detectors->setCurrentIndex(0);
    samples->setCurrentIndex(0);
    QCOMPARE(b->tableModel()->rowCount(), 200);

    // Only identified: the unidentified P1 has no columns until unchecked.
    QVERIFY(b->columnOf(QStringLiteral("Cs-137_-_CENTROID")) >= 0);
    QCOMPARE(b->columnOf(QStringLiteral("P1_-_CENTROID")), -1);
    b->findChild<QCheckBox*>(QStringLiteral("checkBoxOnlyIdentified"))->setChecked(false);
    QVERIFY(b->columnOf(QStringLiteral("P1_-_CENTROID")) >= 0);
    QCOMPARE(cellValue(*b, 1, QStringLiteral("P1_-_CENTROID")).toDouble(), 100.0);

    // Headers and parameter names are shown whole, in a narrow window too:
    // the columns take their texts' width, the tree scrolls.
    b->resize(700, 600);
    QApplication::processEvents();
    {
      auto* table = b->findChild<QTableView*>(QStringLiteral("tableViewData"));
      const QFontMetrics header = table->horizontalHeader()->fontMetrics();
      QStringList cut;
      for (int c = 0; c < table->model()->columnCount(); ++c) {
        const QString text = table->model()->headerData(c, Qt::Horizontal).toString();
        int widest = 0;  // a header shows the parameter's group over its leaf
        for (const QString& line : text.split(QLatin1Char('\n')))
          widest = std::max(widest, header.horizontalAdvance(line));
        if (!table->isColumnHidden(c) && table->columnWidth(c) < widest) cut << text;
      }
      QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char(' '))));
      auto* tree = b->findChild<QTreeWidget*>(QStringLiteral("treeWidgetParameters"));
      tree->expandAll();
      QApplication::processEvents();
      const QAbstractItemView* view = tree;
      QVERIFY2(
          tree->columnWidth(0) >= view->sizeHintForColumn(0),
          qPrintable(
              QStringLiteral("%1 < %2").arg(tree->columnWidth(0)).arg(view->sizeHintForColumn(0))));
    }

    // Removing rows 1 and 3 leaves the others in order.
    b->removeFiles({b->fileListModel()->index(1, 0), b->fileListModel()->index(3, 0)});
    QCOMPARE(b->tableModel()->rowCount(), 198);
    QCOMPARE(cellText(*b, 1, QStringLiteral("FILE")), QFileInfo(many[2]).fileName());
    QCOMPARE(cellText(*b, 2, QStringLiteral("FILE")), QFileInfo(many[4]).fileName());
    // A removed file can be read again at once.
    b->loadFiles({many[1]});
    QCOMPARE(b->tableModel()->rowCount(), 199);

    // The clipboard: the header line, then the visible cells of each row.
    showOnly(*b, {QStringLiteral("MEASUREMENT_-_OPERATOR"), QStringLiteral("SPECTRUM_-_ELT")});
    auto* table = b->findChild<QTableView*>(QStringLiteral("tableViewData"));
    table->selectionModel()->select(
        QItemSelection(table->model()->index(0, 0), table->model()->index(1, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keySequence(b, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("File\tMeasurement: operator\tSpectrum: live time [s]\t\r\n"
                            "doc000.gxml\tOp 0\t600\r\ndoc002.gxml\tOp 2\t600"));
    b->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);  // it deletes itself on close
  }

  // Ten thousand files that are no documents: one box that fits the
  // screen, the first ones with their reasons, every one in its details.
  void manyUnreadableFilesInOneBox() {
    BrowserPrompts p;
    FilesBrowser b(nullptr, {});
    b.setAttribute(Qt::WA_DeleteOnClose, false);
    QDir().mkpath(dir.filePath(QStringLiteral("unreadable/folder.gxml")));
    const QString empty = dir.filePath(QStringLiteral("unreadable/empty.gxml"));
    QFile(empty).open(QIODevice::WriteOnly);
    QStringList files{empty, dir.filePath(QStringLiteral("unreadable/folder.gxml")), corrupt};
    for (int i = 0; i < 10000; ++i)
      files << dir.filePath(QStringLiteral("unreadable/missing%1.gxml").arg(i));
    b.loadFiles(files);
    QCOMPARE(p.boxes.size(), 1);
    QCOMPARE(p.boxes[0].count(QLatin1Char('\n')), 11);  // the first line, ten files, the rest
    QVERIFY(p.boxes[0].contains(QStringLiteral("\nempty.gxml: the file is empty")));
    QVERIFY(p.boxes[0].contains(QStringLiteral("folder.gxml: it is not a regular file")));
    QVERIFY(p.boxes[0].contains(QStringLiteral("and 9993 more")));
    const QStringList all = p.details[0].split(QLatin1Char('\n'));
    QCOMPARE(all.size(), 10003);
    QCOMPARE(all.last(), files.last() + QStringLiteral(": the file does not exist"));
    QCOMPARE(all.filter(corrupt + QStringLiteral(": not a Velotra document")).size(), 1);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(
        p.boxSizes[0].height() <= screen.height() && p.boxSizes[0].width() <= screen.width(),
        qPrintable(QStringLiteral("%1x%2").arg(p.boxSizes[0].width()).arg(p.boxSizes[0].height())));
    QCOMPARE(b.tableModel()->rowCount(), 0);
  }

  // The chart's figures against values worked out by hand.
  void statisticsAgainstHandValues() {
    BrowserPrompts p;
    QStringList files = smallSet(QStringLiteral("hand"), {1, 3, 2, 5});
    FilesBrowser b(nullptr, files);
    b.setAttribute(Qt::WA_DeleteOnClose, false);
    b.plotParameter(QStringLiteral("ENERGY_-_A1"));
    const controlchart::Statistics& s = b.statistics();
    QCOMPARE(s.n, 4);
    QVERIFY(qAbs(s.mean - 2.75) < 1e-9);
    QVERIFY(qAbs(s.sigma - 1.707825) < 1e-6);
    QVERIFY(qAbs(s.trend - 0.831522) < 1e-6);
    QVERIFY(qAbs(s.trendUncertainty - 0.392792) < 1e-6);
    const controlchart::Limits l = b.limitsInForce();
    QVERIFY(qAbs(l.warningLow + 0.665650) < 1e-6 && qAbs(l.warningHigh - 6.165650) < 1e-6);
    QVERIFY(qAbs(l.alertLow + 2.373475) < 1e-6 && qAbs(l.alertHigh - 7.873475) < 1e-6);
    QLineSeries* trend = b.line(QStringLiteral("Trend"));
    QVERIFY(trend && trend->count() == 2);
    QCOMPARE(trend->at(0).x(), double(kFirstStop.addDays(-1).toMSecsSinceEpoch()));
    QVERIFY(qAbs(trend->at(0).y()) < 1e-6);
    QCOMPARE(trend->at(1).x(), double(kFirstStop.addDays(4).toMSecsSinceEpoch()));
    QVERIFY(qAbs(trend->at(1).y() - 5.5) < 1e-6);
    QVERIFY(trend->name().contains(QStringLiteral("0.832 ± 0.393")));
    QVERIFY(b.line(QStringLiteral("Mean"))->name().contains(QStringLiteral("2.750 ± 1.708")));
    auto counts = [&] {
      QTextDocument d;
      d.setHtml(b.summaryHtml(true));
      // One line per row: "label : value".
      return d.toPlainText().replace(QStringLiteral(" : \n"), QStringLiteral(" : "));
    };
    QVERIFY(counts().contains(QStringLiteral("GOOD : 4")));
    QVERIFY(counts().contains(QStringLiteral("Mean : 2.750 ± 1.708 (62.103%)")));
    QVERIFY(counts().contains(QStringLiteral("Trend : 0.832 ± 0.393")));
    QVERIFY(counts().contains(QStringLiteral("Excluded : 0")));

    // One point out: the mean of 1, 3, 2; the counts still add up to four.
    b.excludeRow(3);
    QVERIFY(qAbs(b.statistics().mean - 2.0) < 1e-9);
    QVERIFY(counts().contains(QStringLiteral("GOOD : 3")));
    QVERIFY(counts().contains(QStringLiteral("Excluded : 1")));
    b.includeAll();
    QCOMPARE(b.statistics().n, 4);
    // The date filter includes its ends: days 1 and 2 give 3 and 2.
    auto* from = b.findChild<QDateTimeEdit*>(QStringLiteral("dateTimeEditFilterDateFrom"));
    auto* to = b.findChild<QDateTimeEdit*>(QStringLiteral("dateTimeEditFilterDateTo"));
    from->setDateTime(kFirstStop.addDays(1));
    to->setDateTime(kFirstStop.addDays(2));
    b.findChild<QGroupBox*>(QStringLiteral("groupBoxFilterDate"))->setChecked(true);
    QCOMPARE(b.statistics().n, 2);
    QVERIFY(qAbs(b.statistics().mean - 2.5) < 1e-9);
    QVERIFY(counts().contains(QStringLiteral("Excluded : 2")));
    // Every point out: no dates or values to show, not the sentinels.
    b.excludeRow(1);
    b.excludeRow(2);
    QVERIFY(counts().contains(QStringLiteral("Dates range : – - –")));
    QVERIFY(!counts().contains(QStringLiteral("e+30")) &&
            !counts().contains(QStringLiteral("000000")));
  }

  // What the chart's axes and lines say: nothing before a parameter is
  // charted, a day either side of a single measurement, whole date labels
  // in a narrow chart, and a reference taken as given, not as the box of
  // three decimals rounds it.
  void axesAndReference() {
    BrowserPrompts p;
    {
      FilesBrowser empty(nullptr, {});
      empty.setAttribute(Qt::WA_DeleteOnClose, false);
      for (QAbstractAxis* a : empty.view()->chart()->axes()) QVERIFY(!a->labelsVisible());
    }
    {
      FilesBrowser one(nullptr, smallSet(QStringLiteral("single"), {2.5}));
      one.setAttribute(Qt::WA_DeleteOnClose, false);
      one.plotParameter(QStringLiteral("ENERGY_-_A1"));
      auto* dates = qobject_cast<QDateTimeAxis*>(one.view()->chart()->axes(Qt::Horizontal).first());
      QVERIFY(dates->labelsVisible());
      QCOMPARE(dates->min(), kFirstStop.addDays(-1));
      QCOMPARE(dates->max(), kFirstStop.addDays(1));
    }
    QVector<double> values;
    for (int i = 0; i < 30; ++i) values << 1.00012 + 0.00003 * ((i * 7) % 5 - 2);
    FilesBrowser b(nullptr, smallSet(QStringLiteral("narrow"), values));
    b.setAttribute(Qt::WA_DeleteOnClose, false);
    b.resize(1400, 800);
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    // The files list shortens a path in its folder's middle, never by
    // scrolling it out of sight at its end.
    auto* files = b.findChild<QAbstractItemView*>(QStringLiteral("listViewFiles"));
    QVERIFY(files && files->model()->rowCount() == 30);
    const QModelIndex first = files->model()->index(0, 0);
    QVERIFY(files->fontMetrics().horizontalAdvance(first.data().toString()) > files->viewport()->width());
    QCOMPARE(files->horizontalScrollBar()->maximum(), 0);
    QVERIFY(files->visualRect(first).right() <= files->viewport()->rect().right());
    b.plotParameter(QStringLiteral("ENERGY_-_A1"));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QChart* chart = b.view()->chart();
    auto* dates = qobject_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal).first());
    const QFontMetricsF metrics(dates->labelsFont());
    const double label = metrics.horizontalAdvance(dates->min().toString(dates->format()));
    QVERIFY2(
        chart->plotArea().width() / dates->tickCount() >= label + 8,  // a label gets width / ticks
        qPrintable(QStringLiteral("%1 ticks over %2 px")
                       .arg(dates->tickCount())
                       .arg(chart->plotArea().width())));
    QVERIFY(dates->tickCount() >= 2);

    const double mean = b.statistics().mean;
    b.findChild<QGroupBox*>(QStringLiteral("groupBoxPlotManualConstraints"))->setChecked(true);
    QCOMPARE(b.reference(), mean);
    QVERIFY(!b.line(QStringLiteral("Reference"))->isVisible());
    b.setFollowedParameter(QString(), 1.0001234);
    QCOMPARE(b.reference(), 1.0001234);
    QVERIFY(b.line(QStringLiteral("Reference"))->isVisible());
    QCOMPARE(b.line(QStringLiteral("Reference"))->at(0).y(), 1.0001234);
  }

  // Linked bands around a followed reference (mean 10, sigma 0.5).
  void followedReferenceClassifiesRows() {
    BrowserPrompts p;
    FilesBrowser b(nullptr, smallSet(QStringLiteral("linked"), {9.5, 10, 10.5}));
    b.setAttribute(Qt::WA_DeleteOnClose, false);
    b.setFollowedParameter(QStringLiteral("ENERGY_-_A1"), 12.0);
    QCOMPARE(b.followed(), QStringLiteral("ENERGY_-_A1"));
    QCOMPARE(b.reference(), 12.0);
    const controlchart::Limits l = b.limitsInForce();
    QVERIFY(qAbs(l.warningLow - 10.8) < 1e-9 && qAbs(l.warningHigh - 13.2) < 1e-9);
    QVERIFY(qAbs(l.alertLow - 10.2) < 1e-9 && qAbs(l.alertHigh - 13.8) < 1e-9);
    QCOMPARE(QStringList({b.rowClass(0), b.rowClass(1), b.rowClass(2)}),
             QStringList({"ALERT", "ALERT", "WARNING"}));
    QCOMPARE(b.series(QStringLiteral("ALERT"))->count(), 2);
    QCOMPARE(b.series(QStringLiteral("WARNING"))->count(), 1);
    QVERIFY(b.line(QStringLiteral("Reference"))->isVisible());
    // The rows carry their class's colour in the table and the file list.
    const int file = b.columnOf(QStringLiteral("FILE"));
    QCOMPARE(b.tableModel()->index(0, file).data(Qt::BackgroundRole).value<QBrush>().color(),
             b.series(QStringLiteral("ALERT"))->color());
    QCOMPARE(b.fileListModel()->item(2)->background().color(),
             b.series(QStringLiteral("WARNING"))->color());
  }

  // The pointer of the bubble in each region around it, inside and on an edge.
  void calloutPointer_data() {
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<bool>("pointer");
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("second");
    // Bubble (0, 0) to (100, 50), centre (50, 25).
    QTest::newRow("above, left half")
        << QPointF(30, -20) << true << QPointF(10, 0) << QPointF(20, 0);
    QTest::newRow("above, right half")
        << QPointF(70, -20) << true << QPointF(80, 0) << QPointF(90, 0);
    QTest::newRow("below, left half")
        << QPointF(30, 80) << true << QPointF(10, 50) << QPointF(20, 50);
    QTest::newRow("below, right half")
        << QPointF(70, 80) << true << QPointF(80, 50) << QPointF(90, 50);
    QTest::newRow("left, upper half")
        << QPointF(-20, 10) << true << QPointF(0, 10) << QPointF(0, 20);
    QTest::newRow("left, lower half")
        << QPointF(-20, 40) << true << QPointF(0, 30) << QPointF(0, 40);
    QTest::newRow("right, upper half")
        << QPointF(130, 20) << true << QPointF(100, 10) << QPointF(100, 20);
    QTest::newRow("corner above left")
        << QPointF(-20, -20) << true << QPointF(10, 0) << QPointF(20, 0);
    QTest::newRow("corner below right")
        << QPointF(130, 80) << true << QPointF(80, 50) << QPointF(90, 50);
    QTest::newRow("corner below left, steep")
        << QPointF(-5, 90) << true << QPointF(10, 50) << QPointF(20, 50);
    QTest::newRow("corner below left, wide")
        << QPointF(-40, 60) << true << QPointF(0, 30) << QPointF(0, 40);
    QTest::newRow("on the top edge") << QPointF(30, 0) << true << QPointF(10, 0) << QPointF(20, 0);
    QTest::newRow("inside") << QPointF(60, 40) << false << QPointF() << QPointF();
  }
  void calloutPointer() {
    QFETCH(QPointF, anchor);
    QFETCH(bool, pointer);
    QFETCH(QPointF, first);
    QFETCH(QPointF, second);
    QPointF a, b;
    QCOMPARE(calloutPointerBase(QRectF(0, 0, 100, 50), anchor, &a, &b), pointer);
    if (!pointer) return;
    QCOMPARE(a, first);
    QCOMPARE(b, second);
  }

  void hoverMenuAndLegend() {
    BrowserPrompts p;
    FilesBrowser b(nullptr, smallSet(QStringLiteral("chart"), {1, 3, 2, 5}));
    b.setAttribute(Qt::WA_DeleteOnClose, false);
    b.resize(1400, 900);
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    b.plotParameter(QStringLiteral("ENERGY_-_A1"));
    QApplication::processEvents();
    QScatterSeries* good = b.series(QStringLiteral("GOOD"));
    const QPointF point = b.rowPoints()[1];
    emit good->hovered(point, true);
    Callout* tip = b.view()->tooltip();
    QVERIFY(tip && tip->isVisible());
    const QString date = QLocale::system().toString(kFirstStop.addDays(1), QLocale::ShortFormat);
    QCOMPARE(tip->text(), QStringLiteral("filename: doc 1.gxml\ndate: %1\nvalue: 3").arg(date));
    QCOMPARE(tip->colour(), good->color());
    emit good->hovered(point, false);
    QVERIFY(!tip->isVisible());
    b.excludeRow(1);
    emit b.series(QStringLiteral("Excluded"))->hovered(point, true);
    QVERIFY(tip->text().startsWith(QStringLiteral("Excluded from stats...\nfilename: doc 1.gxml")));
    QCOMPARE(tip->colour(), QColor(Qt::black));
    b.includeAll();

    // Right clicks: a point 10 px away is taken, 10.1 px is not.
    QChart* chart = b.view()->chart();
    const QPointF at =
        b.view()->viewportTransform().map(chart->mapToScene(chart->mapToPosition(point, good)));
    QCOMPARE(b.rowNear(at + QPointF(6, 8)), 1);
    QCOMPARE(b.rowNear(at + QPointF(0, 10.1)), -1);
    std::unique_ptr<QMenu> near(b.chartMenu(at + QPointF(0, 10)));
    QStringList texts;
    for (QAction* a : near->actions()) texts << a->text();
    QVERIFY(texts.first().startsWith(QStringLiteral("doc 1\n[")));
    QVERIFY(texts.contains(QStringLiteral("Exclude this point from stats")));
    // Its title shows both lines, in bold.
    near->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(near.get()));
    auto* heading = qobject_cast<QWidgetAction*>(near->actions().first());
    QVERIFY(heading && qobject_cast<QLabel*>(heading->defaultWidget()));
    QVERIFY(heading->defaultWidget()->font().bold());
    QVERIFY(near->actionGeometry(heading).height() >= 2 * QFontMetrics(heading->defaultWidget()->font()).lineSpacing());
    near->hide();
    QAction* exclude = near->actions()[2];
    exclude->trigger();
    QVERIFY(!b.rowInStatistics(1));
    std::unique_ptr<QMenu> far(b.chartMenu(at + QPointF(0, 10.1)));
    texts.clear();
    for (QAction* a : far->actions()) texts << a->text();
    QVERIFY(texts.first().startsWith(QStringLiteral("date/time: ")));
    QVERIFY(texts.contains(QStringLiteral("Set lower date filter")));
    QVERIFY(texts.contains(QStringLiteral("Set higher date filter")));

    // A legend click hides the series and the rows of its class.
    QLegendMarker* marker = chart->legend()->markers(good).first();
    emit marker->clicked();
    QVERIFY(!good->isVisible());
    QVERIFY(qAbs(marker->labelBrush().color().alphaF() - 0.5) < 0.01);
    auto* table = b.findChild<QTableView*>(QStringLiteral("tableViewData"));
    QVERIFY(table->isRowHidden(0));
    emit marker->clicked();
    QVERIFY(good->isVisible() && !table->isRowHidden(0));
  }

  void exportsReadBack() {
    BrowserPrompts p;
    QDir().mkpath(dir.filePath(QStringLiteral("exports")));
    Spec s;
    s.stop = kFirstStop;
    s.operatorName = QStringLiteral("Dr \"µ\", ±\t<b>x</b>");
    QStringList files{writeDocument(dir.filePath(QStringLiteral("exports/a, b.gxml")), s)};
    files << smallSet(QStringLiteral("exports"), {1, 3});
    FilesBrowser b(nullptr, files);
    b.setAttribute(Qt::WA_DeleteOnClose, false);
    b.plotParameter(QStringLiteral("ENERGY_-_A1"));
    showOnly(b, {QStringLiteral("MEASUREMENT_-_OPERATOR"), QStringLiteral("SPECTRUM_-_ELT")});
    const QStringList header{"File", "Measurement: operator", "Spectrum: live time [s]"};

    // Text and CSV through an independent reader; the file's extension
    // follows the format.
    const QString base = dir.filePath(QStringLiteral("exports/table"));
    p.pushText(base + QStringLiteral(".csv"));
    b.exportTableData(FilesBrowser::TableScope::Whole);
    // Each cell's text and its separator, the last cell's too: no padding.
    QVector<QStringList> csv =
        parseCsv(QString::fromUtf8(readAll(base + QStringLiteral(".csv"))), ',');
    QCOMPARE(csv.size(), 4);
    QCOMPARE(csv[0], header + QStringList{QString()});
    QCOMPARE(csv[1], QStringList({"a, b.gxml", s.operatorName, "600", ""}));
    QVERIFY(b.writeTableText(base + QStringLiteral(".csv"), false));
    const QByteArray tabs = readAll(base + QStringLiteral(".txt"));
    QVector<QStringList> txt = parseCsv(QString::fromUtf8(tabs), '\t');
    QCOMPARE(txt.size(), 4);
    QCOMPARE(txt[1][1], s.operatorName);
    QCOMPARE(txt[2], QStringList({"doc 0.gxml", "Op 0", "600", ""}));
    QVERIFY(tabs.startsWith("File\tMeasurement: operator\tSpectrum: live time [s]\t\n"));

    // HTML: the texts stay texts.
    QVERIFY(b.writeTableHtml(base, false));
    const QByteArray html = readAll(base + QStringLiteral(".html"));
    QVERIFY(html.contains("charset=\"utf-8\""));
    QVERIFY(html.contains("&lt;b&gt;x&lt;/b&gt;"));
    QTextDocument page;
    page.setHtml(QString::fromUtf8(html));
    QVERIFY(page.toPlainText().contains(QStringLiteral("<b>x</b>")));
    QVERIFY(page.toPlainText().contains(QStringLiteral("Dr \"µ\", ±")));

    // PDF, read back by pdftotext.
    QVERIFY(b.writeTableHtml(base, true));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {base + QStringLiteral(".pdf"), QStringLiteral("-")});
    if (!text.waitForFinished(60000) || text.exitCode() != 0) QSKIP("pdftotext is not available");
    const QString pdfText = unligated(QString::fromUtf8(text.readAllStandardOutput()));
    QVERIFY(pdfText.contains(QStringLiteral("Measurement")) && pdfText.contains(QStringLiteral("operator")));
    QVERIFY(!pdfText.contains(QStringLiteral("_-_")));
    QVERIFY(pdfText.contains(QStringLiteral("doc 1.gxml")));

    // Every column's header is on the page: a table too wide for it comes
    // in parts, each led by the file names.
    b.findChild<QTreeWidget*>(QStringLiteral("treeWidgetParameters"))
        ->topLevelItem(0)
        ->setCheckState(0, Qt::Checked);
    const FilesBrowser::VisibleTable wide = b.visibleTable();
    QVERIFY(wide.headers.size() > 60);
    QVERIFY(b.writeTableHtml(base + QStringLiteral("_all"), true));
    text.start(QStringLiteral("pdftotext"),
               {base + QStringLiteral("_all.pdf"), QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString allText = unligated(QString::fromUtf8(text.readAllStandardOutput()));
    QStringList missing;
    for (const QString& h : wide.headers)
      // Word by word: a column's words may wrap in its head.
      for (const QString& part : h.split(QRegularExpression(QStringLiteral("[:\\s]+")), Qt::SkipEmptyParts))
        if (!allText.contains(part)) missing << part;
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
    QVERIFY(allText.count(QStringLiteral("doc 1.gxml")) > 5);
    showOnly(b, {QStringLiteral("MEASUREMENT_-_OPERATOR"), QStringLiteral("SPECTRUM_-_ELT")});

    // The report: a 900 x 400 chart, 800 wide in HTML.
    const QString report = b.reportHtml(false, nullptr);
    QVERIFY(report.contains(QStringLiteral("<img width=\"800\"")));
    QVERIFY(!report.contains(QStringLiteral("General settings:")));
    const int start = report.indexOf(QStringLiteral("base64, ")) + 8;
    const QByteArray png =
        QByteArray::fromBase64(report.mid(start, report.indexOf('"', start) - start).toLatin1());
    QImage image;
    QVERIFY(image.loadFromData(png, "PNG"));
    QCOMPARE(image.size(), QSize(900, 400));
    QVERIFY(report.contains(QStringLiteral("&plusmn;")));

    // QA mode: the definition's settings, the period in its own unit.
    stQAQC qa;
    qa.id = QStringLiteral("Ge <weekly>");
    qa.description = QStringLiteral("Weekly check");
    qa.interval = 864000;
    const QString pageQa = b.reportHtml(false, &qa);
    QVERIFY(pageQa.contains(QStringLiteral("QA/QC analysis report")));
    QVERIFY(pageQa.contains(QStringLiteral("Ge &lt;weekly&gt;")));
    QVERIFY(pageQa.contains(QStringLiteral("<td>10 days</td>")));
    // Asked for a report of a definition that is not there: said, nothing written.
    b.setQaFile(QStringLiteral("missing"));
    p.pushText(base + QStringLiteral("_report.html"));
    p.clearAsked();
    b.exportReport();
    QVERIFY(!QFile::exists(base + QStringLiteral("_report.html")));
    QCOMPARE(p.messages().size(), 1);
    QVERIFY(p.messages().first().contains(QStringLiteral("doesn't exist")));
    b.setQaFile(QString());
    // The format is the filter's (the last one used), not the typed name's.
    VelotraSettings().setValue(QStringLiteral("reportexport/fileformat"), QStringLiteral("pdf"));
    p.pushText(base + QStringLiteral("_report.html"));
    b.exportReport();
    text.start(QStringLiteral("pdftotext"),
               {base + QStringLiteral("_report.pdf"), QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    QVERIFY(QString::fromUtf8(text.readAllStandardOutput())
                .contains(QStringLiteral("Statistical analysis report")));
    // On the A4 page the chart keeps within the text width (margins of 15
    // mm): its width in points from its pixels and its resolution.
    QProcess images;
    images.start(QStringLiteral("pdfimages"),
                 {QStringLiteral("-list"), base + QStringLiteral("_report.pdf")});
    QVERIFY(images.waitForFinished(60000) && images.exitCode() == 0);
    const QStringList rows = QString::fromUtf8(images.readAllStandardOutput())
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(rows.size() >= 3);
    const QStringList fields = rows[2].simplified().split(QLatin1Char(' '));
    const double points = fields.value(3).toDouble() * 72 / fields.value(12).toDouble();
    const double textWidth = (210 - 30) / 25.4 * 72;
    QVERIFY2(points <= textWidth + 1 && points > 0.8 * textWidth, qPrintable(rows[2]));

    // The chart as an image: the format of the typed suffix, the view's size.
    p.pushText(base + QStringLiteral("_plot.bmp"));
    b.savePlotImage();
    QImage plot(base + QStringLiteral("_plot.bmp"), "BMP");
    QCOMPARE(plot.size(), b.view()->size());
    QCOMPARE(VelotraSettings().value(QStringLiteral("imageexport/fileformat")).toString(),
             QStringLiteral("bmp"));

    // A folder that cannot take the file: the message, the old file kept.
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    QFile old(locked + QStringLiteral("/t.csv"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old\n");
    old.close();
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool root = geteuid() == 0;
    p.clearAsked();
    const bool written = b.writeTableText(locked + QStringLiteral("/t.csv"), true);
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!root) {
      QVERIFY(!written);
      QCOMPARE(readAll(locked + QStringLiteral("/t.csv")), QByteArray("old\n"));
      QCOMPARE(p.messages().size(), 1);
    }
    // A folder that is a file stops the superuser too.
    p.clearAsked();
    QVERIFY(!b.writeTableText(base + QStringLiteral(".csv/t.csv"), true));
    QCOMPARE(p.messages().size(), 1);
    QVERIFY(p.messages().first().startsWith(QStringLiteral("Data couldn't be saved...")));
  }

  // The report's picture of the chart is the chart as it paints at the
  // picture's size, not with the date ticks of its size in the window.
  void reportPictureAsTheChartPaints() {
    BrowserPrompts p;
    QVector<double> values;
    for (int i = 0; i < 30; ++i) values << 10 + 0.3 * std::sin(i * 1.3);
    FilesBrowser b(nullptr, smallSet(QStringLiteral("report picture"), values));
    b.setAttribute(Qt::WA_DeleteOnClose, false);
    b.resize(900, 600);  // a chart narrower than the report's picture
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    b.plotParameter(QStringLiteral("ENERGY_-_A1"));
    QApplication::processEvents();
    const QString html = b.reportHtml(false, nullptr);
    const QString mark = QStringLiteral("base64, ");
    const int from = html.indexOf(mark) + mark.size();
    QVERIFY(from > mark.size());
    QImage picture;
    const QString base64 = html.mid(from, html.indexOf(QLatin1Char('"'), from) - from);
    QVERIFY(picture.loadFromData(QByteArray::fromBase64(base64.toLatin1()), "PNG"));
    QCOMPARE(picture.size(), QSize(900, 400));
    // The chart held at that size in the window, once its layout has had
    // its events.
    ChartView* view = b.view();
    QVERIFY(view->width() < 900);
    b.resize(1500, 800);
    view->setFixedSize(900, 400);
    QTRY_COMPARE(view->size(), QSize(900, 400));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QImage settled(900, 400, QImage::Format_ARGB32);
    settled.fill(Qt::white);
    {
      QPainter painter(&settled);
      view->render(&painter, QRectF(0, 0, 900, 400), QRect(), Qt::KeepAspectRatio);
    }
    QVERIFY2(picture.convertToFormat(QImage::Format_RGB32) ==
                 settled.convertToFormat(QImage::Format_RGB32),
             "the picture shows the chart before its layout");
  }

  // On a real X screen: the chart as the review of a QA/QC run opens it
  // shows on the screen what it draws, from its first paint on.
  void chartOnScreenAsDrawn() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      QSKIP("needs an X screen (velotra_records_files_browser_xvfb_tests)");
    BrowserPrompts p;
    QVector<double> values;
    for (int i = 0; i < 30; ++i) values << 10 + 0.3 * std::sin(i * 1.3);
    auto* b = new FilesBrowser(nullptr, smallSet(QStringLiteral("on screen"), values));
    QPointer<FilesBrowser> alive(b);
    b->setFollowedParameter(QStringLiteral("ENERGY_-_A1"), 0);
    QVERIFY(QTest::qWaitForWindowExposed(b));
    QWidget* viewport = b->view()->viewport();
    auto differing = [viewport] {
      const QImage shown =
          QGuiApplication::primaryScreen()
              ->grabWindow(viewport->winId(), 0, 0, viewport->width(), viewport->height())
              .toImage()
              .convertToFormat(QImage::Format_RGB32);
      const QImage drawn = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
      if (shown.size() != drawn.size()) return -1;
      int n = 0;
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) n += shown.pixel(x, y) != drawn.pixel(x, y);
      return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(differing(), 0, 20000);
    // Resized, as a user drags its frame: the screen follows.
    b->resize(b->width() + 200, b->height());
    QTRY_COMPARE_WITH_TIMEOUT(differing(), 0, 20000);
    b->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
  }

  // A nuclide line's label as a laboratory writes it; what is no label of
  // a line with its energy stays as it is.
  void lineWords_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("words");
    QTest::newRow("gamma line") << "Cs-137 [661.66]" << "Cs-137 661.7 keV";
    QTest::newRow("rounded up") << "Co-60 [1332.49]" << "Co-60 1332.5 keV";
    QTest::newRow("x-ray") << "Pb-214 X-ray-K\u03b1 [74.81]" << "Pb-214 X-ray-K\u03b1 74.8 keV";
    QTest::newRow("artefact of a line") << "Backscatter [Cs-137 [661.66]]" << "Backscatter of Cs-137 661.7 keV";
    QTest::newRow("no energy") << "Annihilation" << "Annihilation";
    QTest::newRow("not a number") << "P1 [left]" << "P1 [left]";
    QTest::newRow("artefact of no line") << "Sum [P1 [left]]" << "Sum [P1 [left]]";
  }
  void lineWords() {
    QFETCH(QString, label);
    QFETCH(QString, words);
    QCOMPARE(::lineWords(label), words);
  }

  // Three weekly checks of a Cs-137 source, the last one not quantified
  // and only the first with an MDA, as a quality manager reads them: the
  // parameters named in words, grouped by kind and found by typing, the
  // list opening on the activity, units on the value axis and over the
  // table's column, kinds by name, no 0 where the file has no result, and
  // an export of the chosen parameter that names each row.
  void parametersInALaboratorysWords() {
    BrowserPrompts p;
    QDir().mkpath(dir.filePath(QStringLiteral("words")));
    QStringList files;
    const double activities[] = {597.4, 601.25, 0};
    for (int i = 0; i < 3; ++i) {
      Spec s;
      s.stop = kFirstStop.addDays(7 * i);
      s.identifiedPeak = true;
      s.centroid = 180;
      s.lineLabel = QStringLiteral("Cs-137 [661.66]");
      s.activity = activities[i];
      s.mda = i == 0 ? 12.5 : 0;
      s.sampleId = QStringLiteral("Source %1").arg(i + 1);
      s.measurementId = QStringLiteral("M-%1").arg(i + 1);
      s.compton = true;
      files << writeDocument(dir.filePath(QStringLiteral("words/check %1.gxml").arg(i + 1)), s);
    }
    FilesBrowser b(nullptr, files);
    b.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* list = b.findChild<QComboBox*>(QStringLiteral("comboBoxParameterToPlot"));
    const QString activity = QStringLiteral("Cs-137 661.7 keV: activity [Bq]");
    const QString activityKey = QStringLiteral("Cs-137 [661.66]_-_QUANT_ACTIVITY");
    // The list opens on the first activity that a file has.
    QCOMPARE(list->currentText(), activity);
    QCOMPARE(b.followed(), activityKey);
    QCOMPARE(b.view()->chart()->title(), activity);
    const auto* values = qobject_cast<QValueAxis*>(b.view()->chart()->axes(Qt::Vertical).first());
    QCOMPARE(values->titleText(), QStringLiteral("Activity [Bq]"));
    QCOMPARE(b.statistics().n, 2);
    QVERIFY(qAbs(b.statistics().mean - 599.325) < 1e-9);
    // Each kind under its title, in the laboratory's order; an artefact
    // line named as such.
    QStringList titles;
    for (int i = 0; i < list->count(); ++i)
      if (!(list->model()->flags(list->model()->index(i, 0)) & Qt::ItemIsEnabled)) titles << list->itemText(i);
    QCOMPARE(titles.mid(0, 6), QStringList({"Activity", "MDA", "Area", "Centroid and energy", "FWHM", "Calibration"}));
    QVERIFY(list->findText(QStringLiteral("Compton of Pb-214 74.8 keV: centroid [channel]")) >= 0);
    QVERIFY(list->findText(QStringLiteral("Energy calibration: gain [keV/channel]")) >= 0);
    for (int i = 0; i < list->count(); ++i) QVERIFY2(!list->itemText(i).contains(QStringLiteral("_-_")), qPrintable(list->itemText(i)));

    // Typed: every parameter holding the words is offered; the one taken is
    // charted.
    QCompleter* completer = list->completer();
    QApplication::setActiveWindow(&b);
    list->lineEdit()->setFocus();
    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), QStringLiteral("mda [bq]"));
    QTRY_VERIFY(completer->popup()->isVisible());
    QStringList found;
    for (int r = 0; r < completer->completionModel()->rowCount(); ++r)
      found << completer->completionModel()->index(r, 0).data().toString();
    QCOMPARE(found, QStringList({"Compton of Pb-214 74.8 keV: MDA [Bq]", "Cs-137 661.7 keV: MDA [Bq]"}));
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QCOMPARE(b.followed(), QStringLiteral("Cs-137 [661.66]_-_QUANT_MDA"));
    QCOMPARE(values->titleText(), QStringLiteral("MDA [Bq]"));
    QCOMPARE(b.statistics().n, 1);

    // The cells: results where the file has them, blank where not, never
    // 0; the peak's kind by name.
    QCOMPARE(cellText(b, 0, activityKey), QStringLiteral("597.4"));
    QCOMPARE(cellText(b, 1, activityKey), QStringLiteral("601.25"));
    QCOMPARE(cellText(b, 2, activityKey), QString());
    QVERIFY(!cellValue(b, 2, activityKey).isValid());
    QCOMPARE(cellText(b, 0, QStringLiteral("Cs-137 [661.66]_-_QUANT_MDA")), QStringLiteral("12.5"));
    QCOMPARE(cellText(b, 1, QStringLiteral("Cs-137 [661.66]_-_QUANT_MDA")), QString());
    QCOMPARE(cellText(b, 0, QStringLiteral("Cs-137 [661.66]_-_TYPE")), QStringLiteral("UserManual"));
    QCOMPARE(cellValue(b, 0, QStringLiteral("Cs-137 [661.66]_-_TYPE")).toInt(), int(peakManual));
    // The column's words over its unit, the sample and the measurement
    // beside the file.
    const int column = b.columnOf(activityKey);
    QCOMPARE(b.tableModel()->headerData(column, Qt::Horizontal).toString(),
             QStringLiteral("Cs-137 661.7 keV\nactivity [Bq]"));
    QVERIFY(b.tableModel()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString().endsWith(activityKey));
    const QHeaderView* header = b.findChild<QTableView*>(QStringLiteral("tableViewData"))->horizontalHeader();
    QStringList beside;
    for (int v = 0; v < 4; ++v) beside << b.tableModel()->headerData(header->logicalIndex(v), Qt::Horizontal, BrowserTableModel::kWordsRole).toString();
    QCOMPARE(beside, QStringList({"File", "Sample: ID", "Measurement: ID", "Measurement: start"}));

    // The chosen parameter exported from the button's menu: what names each
    // row, and that parameter's column alone.
    list->setCurrentIndex(list->findText(activity));
    auto* exportData = b.findChild<QPushButton*>(QStringLiteral("pushButtonExportData"));
    QVERIFY(exportData->menu());
    const QString csv = dir.filePath(QStringLiteral("words/activity.csv"));
    p.pushText(csv);
    exportData->menu()->findChild<QAction*>(QStringLiteral("exportParameterAction"))->trigger();
    const QVector<QStringList> rows = parseCsv(QString::fromUtf8(readAll(csv)), ',');
    const QString start = kFirstStop.addSecs(-612).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], QStringList({"File", "Sample: ID", "Measurement: ID", "Measurement: start", activity, ""}));
    QCOMPARE(rows[1], QStringList({"check 1.gxml", "Source 1", "M-1", start, "597.4", ""}));
    QCOMPARE(rows[3], QStringList({"check 3.gxml", "Source 3", "M-3",
                                   kFirstStop.addDays(14).addSecs(-612).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), "", ""}));
    // On paper too, titled by the parameter; the whole table stays a
    // choice of its own.
    const QString pdf = dir.filePath(QStringLiteral("words/activity"));
    QVERIFY(b.writeTableHtml(pdf, true, FilesBrowser::TableScope::Parameter));
    const QString printed = pdfPages(pdf + QStringLiteral(".pdf")).join(QString()).simplified();
    for (const QString& text : {QStringLiteral("Velotra: Cs-137 661.7 keV: activity [Bq]"), QStringLiteral("Source 2"),
                                QStringLiteral("M-2"), QStringLiteral("601.25"), QStringLiteral("check 3.gxml")})
      QVERIFY2(printed.contains(text), qPrintable(text));
    QVERIFY(!printed.contains(QStringLiteral("live time")));
    QVERIFY(b.visibleTable().headers.size() > 10);
  }

  // 24 files of 30 identified lines each, as a laboratory analyses a
  // series: the table's PDF is a record of some dozen pages, every row
  // naming its file and when it was measured, every parameter named as
  // the tree names it, and every page numbered of the count.
  void tableRecordOnPaper() {
    BrowserPrompts p;
    QDir().mkpath(dir.filePath(QStringLiteral("record")));
    QStringList files, starts;
    for (int i = 0; i < 24; ++i) {
      Spec s;
      s.stop = kFirstStop.addDays(i);
      s.lines = 30;
      files << writeDocument(dir.filePath(QStringLiteral("record/run %1.gxml").arg(i, 2, 10, QLatin1Char('0'))), s);
      starts << s.stop.addSecs(-612).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    FilesBrowser b(nullptr, files);
    b.setAttribute(Qt::WA_DeleteOnClose, false);
    // The start is shown, beside the file and the sample and measurement IDs.
    const FilesBrowser::VisibleTable v = b.visibleTable();
    QVERIFY(v.headers.size() > 400);
    QCOMPARE(v.headers.mid(0, 4), QStringList({"File", "Sample: ID", "Measurement: ID", "Measurement: start"}));
    const QString pdf = dir.filePath(QStringLiteral("record/table.pdf"));
    QVERIFY(b.writeTableHtml(pdf, true));
    const QStringList pages = pdfPages(pdf);
    QVERIFY(!pages.isEmpty());
    // Pages filled: at least 250 of the table's cells on each.
    const int cells = int(v.headers.size() * v.rows.size());
    QVERIFY2(pages.size() <= (cells + 249) / 250,
             qPrintable(QStringLiteral("%1 pages for %2 cells").arg(pages.size()).arg(cells)));
    auto everyPageMeasured = [&](const QStringList& printed) {
      for (int i = 0; i < printed.size(); ++i) {
        bool measured = false;
        for (const QString& t : starts) measured = measured || printed[i].contains(t);
        if (!measured) return i + 1;
      }
      return 0;
    };
    for (int i = 0; i < pages.size(); ++i) {
      const QString& page = pages[i];
      QVERIFY2(page.contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())), qPrintable(QString::number(i)));
      QVERIFY(!page.contains(QStringLiteral("_-_")));
    }
    QCOMPARE(everyPageMeasured(pages), 0);
    for (const QString& t : starts) QVERIFY2(pages[0].contains(t), qPrintable(t));
    QVERIFY(pages[0].contains(QStringLiteral("saved")));  // "File" may come back as a ligature
    const QString all = pages.join(QString());
    for (const QString& name : {QStringLiteral("L-29 488.0 keV"), QStringLiteral("activity [Bq]"),
                                QStringLiteral("run 23.gxml")})
      QVERIFY2(all.contains(name), qPrintable(name));
    qInfo("%d pages for %d files and %d columns", int(pages.size()), int(v.rows.size()), int(v.headers.size()));

    // Not shown in the window, the start still leads every part.
    auto* tree = b.findChild<QTreeWidget*>(QStringLiteral("treeWidgetParameters"));
    for (QTreeWidgetItem* item : tree->findItems(QStringLiteral("start"), Qt::MatchExactly | Qt::MatchRecursive))
      if (item->parent() && item->parent()->data(0, FilesBrowser::kTreeNameRole) == QLatin1String("MEASUREMENT"))
        item->setCheckState(0, Qt::Unchecked);
    QVERIFY(!b.visibleTable().headers.contains(QStringLiteral("Measurement: start")));
    const QString hidden = dir.filePath(QStringLiteral("record/hidden.pdf"));
    QVERIFY(b.writeTableHtml(hidden, true));
    QCOMPARE(everyPageMeasured(pdfPages(hidden)), 0);
  }

  void pictures() {
    if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS") ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
      QSKIP("set VELOTRA_SCREENS with an X display to save pictures");
    const QDir folder(qEnvironmentVariable("VELOTRA_SCREENS"));
    QVERIFY(QDir().mkpath(folder.absolutePath()));
    BrowserPrompts p;
    // Thirty weekly checks of a Cs-137 source, two of them off: the chart
    // the list opens on.
    QDir().mkpath(dir.filePath(QStringLiteral("pictures")));
    QStringList files;
    for (int i = 0; i < 30; ++i) {
      Spec s;
      s.stop = kFirstStop.addDays(7 * i);
      s.identifiedPeak = true;
      s.lineLabel = QStringLiteral("Cs-137 [661.66]");
      s.activity = 597 + 9 * std::sin(i * 1.3) + (i == 7 ? 40 : 0) + (i == 21 ? -35 : 0);
      s.mda = 12.5;
      s.sampleId = QStringLiteral("Check source %1").arg(i + 1);
      s.measurementId = QStringLiteral("QC-%1").arg(i + 1, 3, 10, QLatin1Char('0'));
      s.compton = true;
      files << writeDocument(dir.filePath(QStringLiteral("pictures/check %1.gxml").arg(i + 1, 2, 10, QLatin1Char('0'))), s);
    }
    FilesBrowser b(nullptr, files);
    b.setAttribute(Qt::WA_DeleteOnClose, false);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    b.setGeometry(screen.adjusted(20, 20, -20, -50));
    const QString size = QStringLiteral("_%1x%2").arg(QGuiApplication::primaryScreen()->size().width())
                             .arg(QGuiApplication::primaryScreen()->size().height());
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    QTest::qWait(400);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
        folder.absoluteFilePath("files_browser" + size + ".png")));
    // The list found by typing.
    auto* list = b.findChild<QComboBox*>(QStringLiteral("comboBoxParameterToPlot"));
    QApplication::setActiveWindow(&b);
    list->lineEdit()->setFocus();
    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), QStringLiteral("cs-137"));
    QTest::qWait(400);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
        folder.absoluteFilePath("files_browser_search" + size + ".png")));
    QTest::keyClick(list->lineEdit(), Qt::Key_Escape);
    list->setEditText(list->currentText());
    QChart* chart = b.view()->chart();
    const QPointF at = b.view()->viewportTransform().map(chart->mapToScene(
        chart->mapToPosition(b.rowPoints()[7], b.series(QStringLiteral("GOOD")))));
    QMenu* menu = b.chartMenu(at);
    menu->popup(b.view()->viewport()->mapToGlobal(at.toPoint()));
    emit b.series(QStringLiteral("ALERT"))->hovered(b.rowPoints()[7], true);
    QTest::qWait(400);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
        folder.absoluteFilePath("files_browser_menu" + size + ".png")));
    menu->close();
    delete menu;
    emit b.series(QStringLiteral("ALERT"))->hovered(b.rowPoints()[7], false);
    // The exports as a reader sees them: the report, the chosen parameter,
    // and the table with every parameter shown, as pictures of their first
    // pages.
    p.pushText(folder.absoluteFilePath("files_browser_report.pdf"));
    VelotraSettings().setValue(QStringLiteral("reportexport/fileformat"), QStringLiteral("pdf"));
    b.exportReport();
    QVERIFY(b.writeTableHtml(folder.absoluteFilePath("files_browser_parameter.pdf"), true,
                             FilesBrowser::TableScope::Parameter));
    b.findChild<QTreeWidget*>(QStringLiteral("treeWidgetParameters"))
        ->topLevelItem(0)
        ->setCheckState(0, Qt::Checked);
    QVERIFY(b.writeTableHtml(folder.absoluteFilePath("files_browser_table.pdf"), true));
    for (const char* name : {"files_browser_report", "files_browser_parameter", "files_browser_table"}) {
      QProcess pages;
      pages.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-png"), QStringLiteral("-scale-to"), QStringLiteral("1600"),
                   QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                   QStringLiteral("2"), folder.absoluteFilePath(QLatin1String(name) + ".pdf"),
                   folder.absoluteFilePath(QLatin1String(name))});
      if (!pages.waitForFinished(60000)) QWARN("pdftoppm did not run");
    }
  }
};

QTEST_MAIN(FilesBrowserTest)
#include "test_files_browser.moc"
