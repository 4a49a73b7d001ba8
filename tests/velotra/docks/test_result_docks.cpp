// The peak and ROI result docks on a fitted, identified and quantified
// document: headers, cells and colours, the clipboard, MCS mode, the
// highlight signals, a closed view, and the exported files read back by a
// CSV parser of this test under a French default locale.
#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>
#include <unistd.h>

#include "Prompts.h"
#include "VelotraSettings.h"
#include "frmPeakDataDockWidget.h"
#include "frmRoiDataDockWidget.h"
#include "gx.h"
#include "support_documents.h"

namespace {

// The comma and the double quotes force the writer to quote the field and double its quotes, and
// the µ takes more than one byte in UTF-8, so one label covers both escaping and encoding.
const QString kLabel = QStringLiteral("Cs \"main\", 662 µ");

// RFC 4180: fields separated by sep, quoted fields may hold the separator,
// line breaks and doubled quotes; records end with LF or CRLF.
QVector<QStringList> parseDelimited(const QString& text, QChar sep) {
  QVector<QStringList> records;
  QStringList record;
  QString field;
  bool quoted = false, wasQuoted = false;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      // The doubled quote has to be tested before the closing one. In "Cs ""main"", 662 µ" each
      // inner pair yields one quote and the field stays open, so the comma after it is not taken
      // as a separator.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && field.isEmpty() && !wasQuoted) {
      // A quote opens a quoted field at the field's start; later in an unquoted field it falls
      // through to the last branch and is kept as an ordinary character.
      quoted = wasQuoted = true;
    } else if (c == sep) {
      record << field;
      field.clear();
      wasQuoted = false;
    } else if (c == '\n' || c == '\r') {
      // CR and LF are consumed together; otherwise the LF would add a further record with a single
      // empty field and spoil the record count.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      record << field;
      records << record;
      record.clear();
      field.clear();
      wasQuoted = false;
    } else {
      field += c;
    }
  }
  // A last record without a line break is still kept: "a,b" gives one record of two fields. After
  // a closing line break both field and record are empty, so nothing is added.
  if (!field.isEmpty() || !record.isEmpty()) records << (record << field);
  return records;
}

QStringList headers(QTableView* t) {
  QStringList h;
  // The texts come from the model with their line breaks, which is why the expected headers below
  // contain \n.
  for (int c = 0; c < t->model()->columnCount(); ++c) h << t->model()->headerData(c, Qt::Horizontal).toString();
  return h;
}

// The whole header text must match, line break and unit included; the result is -1 when the column
// is not shown.
int column(QTableView* t, const QString& header) { return headers(t).indexOf(header); }
int rowCount(QTableView* t) { return t->model()->rowCount(); }
QModelIndex at(QTableView* t, int row, int col) { return t->model()->index(row, col); }
// This is the display text, formatted for the program's locale; the numbers from exportContent()
// use a decimal point instead.
QString text(QTableView* t, int row, int col) { return at(t, row, col).data().toString(); }
QColor background(QTableView* t, int row, int col) {
  // A cell without a background brush yields a default QBrush, whose colour is black, so it cannot
  // pass for one of the expected tints.
  return at(t, row, col).data(Qt::BackgroundRole).value<QBrush>().color();
}
void select(QTableView* t, int row, int col, QItemSelectionModel::SelectionFlags how) {
  // Current cell and selection change in one call; "how" decides whether the cell replaces the
  // selection or is added to it.
  t->selectionModel()->setCurrentIndex(at(t, row, col), how);
}

void setFlags(const QString& group, const QVariantMap& flags) {
  VelotraSettings s;
  // The group is removed before the new flags are written, so a flag left by an earlier test
  // cannot survive. An empty map therefore leaves the group without values.
  s.remove(group);
  for (auto i = flags.begin(); i != flags.end(); ++i) s.setValue(group + QLatin1Char('/') + i.key(), i.value());
}

// Fitted, identified (as the search marks it) and quantified.
void analysed(TestDocument* d) {
  buildRichDocument(d);
  gxNIDsetIsdone(d->h, true);
}

// setFlags() adds a slash and the flag's name to these, giving keys such as
// preferences/dataDockWidget/peakDataView/std. With a group for each dock, the peak flags can
// change without touching the ROI flags.
const QString kPeakGroup = QStringLiteral("preferences/dataDockWidget/peakDataView");
const QString kRoiGroup = QStringLiteral("preferences/dataDockWidget/roiDataView");

}  // namespace

// Qt Test calls the private slots in the order of declaration and runs init() before each test
// function and each data row, so the tests share no flags. A test that needs flags writes them
// before it builds the dock that is to show them.
class ResultDocksTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    setFlags(kPeakGroup, {});
    setFlags(kRoiGroup, {});
  }
  void peakHeadersFollowFlagsAndResults();
  void roiHeadersFollowFlagsAndMode();
  void peakCellsAndColours();
  void clipboardSeparators();
  void roiInMcsModeShowsSeconds();
  void roiRowHighlightsItsPeaks();
  // Qt Test pairs this with exportRoundTrip() by the _data suffix and runs that test once for each
  // row added here.
  void exportRoundTrip_data();
  void exportRoundTrip();
  void failedExportKeepsTheOldFile();
  void closedViewLeavesEmptyTables();
  void dockedAboveTheDocumentsItShowsEightRows();
};

void ResultDocksTest::peakHeadersFollowFlagsAndResults() {
  TestDocument plain;
  // The peak at 1323.4 lies inside its ROI of 1310 to 1337. Nothing has been fitted, so the
  // columns for fit, identification and activity must be missing.
  plain.addPeak(plain.addRoi(1310, 1337), 1323.4);
  frmPeakDataDockWidget dock;
  QVERIFY(dock.updateFromDocument(QStringLiteral("a.gxml"), plain.h));
  QCOMPARE(dock.windowTitle(), QStringLiteral("Peaks data: a.gxml"));
  QCOMPARE(headers(dock.table()), (QStringList{"Peak label", "ROI label", "Limits\n[chn]", "Position\n[chn]",
                                                "ROI continuum\n[cnts]"}));
  TestDocument rich;
  analysed(&rich);
  // The same dock is filled again from another document, which shows that the columns are worked
  // out anew on each update and not just once.
  QVERIFY(dock.updateFromDocument(QString(), rich.h));
  QCOMPARE(headers(dock.table()),
           (QStringList{"Peak label", "ROI label", "Limits\n[chn]", "Position\n[chn]", "Fitted position\n[chn]",
                        "Fitted FWHM\n[chn]", "Fitted FWHM\n[%]", "Fitted area\n[cnts]", "ROI continuum\n[cnts]",
                        "Identification", "Activity\n[Bq]"}));
  // Uncertainties, in percent, in keV and per second.
  setFlags(kPeakGroup, {{"std", true}, {"stdPerc", true}, {"kev", true}, {"cps", true}, {"useRoiLabel", false}});
  // A second dock is built because the first one was constructed before the flags were written.
  frmPeakDataDockWidget other;
  other.updateFromDocument(QString(), rich.h);
  // With stdPerc the uncertainties of position, fit, area and continuum are in percent, while that
  // of the activity stays in Bq. The FWHM in percent gets no uncertainty column of its own, and
  // useRoiLabel = false drops the ROI label.
  QCOMPARE(headers(other.table()),
           (QStringList{"Peak label", "Limits\n[keV]", "Position\n[keV]", "ΔPosition\n[%]", "Fitted position\n[keV]",
                        "ΔFit pos\n[%]", "Fitted FWHM\n[keV]", "ΔFWHM\n[%]", "Fitted FWHM\n[%]", "Fitted area\n[cps]",
                        "ΔArea\n[%]", "ROI continuum\n[cps]", "ΔCont\n[%]", "Identification", "Activity\n[Bq]",
                        "ΔActivity\n[Bq]"}));
  // No peaks: headers only, false, no highlight.
  TestDocument empty;
  // The spy is attached after the earlier updates, so it counts just what the update with the
  // empty document emits.
  QSignalSpy clear(&dock, &frmPeakDataDockWidget::clearHighlightPeak);
  QVERIFY(!dock.updateFromDocument(QString(), empty.h));
  QCOMPARE(rowCount(dock.table()), 0);
  QCOMPARE(clear.count(), 0);
}

void ResultDocksTest::roiHeadersFollowFlagsAndMode() {
  TestDocument rich;
  analysed(&rich);
  frmRoiDataDockWidget dock;
  QVERIFY(dock.updateFromDocument(QStringLiteral("r.gxml"), rich.h, false));
  QCOMPARE(dock.windowTitle(), QStringLiteral("ROI data: r.gxml"));
  QCOMPARE(headers(dock.table()),
           (QStringList{"ROI label", "Boundaries\n[chn]", "Centroid\n[chn]", "Integral\n[cnts]", "Max counts\n[cnts]",
                        "FWHM\n[chn]", "Gaussian\nratio", "Total continuum\n[cnts]", "Net area\n[cnts]"}));
  setFlags(kRoiGroup, {{"std", true}, {"stdPerc", true}, {"useRoiFw10m", true}, {"useRoiChnWithMaxIntensity", true}});
  frmRoiDataDockWidget other;
  other.updateFromDocument(QString(), rich.h, false);
  // The two optional columns behave differently: the FWTM brings its uncertainty along, while the
  // channel with the maximum counts has none, like the integral and the maximum counts.
  QCOMPARE(headers(other.table()),
           (QStringList{"ROI label", "Boundaries\n[chn]", "Centroid\n[chn]", "ΔCentroid\n[%]", "Integral\n[cnts]",
                        "Channel with\nmax counts\n[chn]", "Max counts\n[cnts]", "FWHM\n[chn]", "ΔFWHM\n[%]", "FWTM\n[chn]",
                        "ΔFWTM\n[%]", "Gaussian\nratio", "ΔGaussian ratio\n[%]", "Total continuum\n[cnts]", "ΔCont\n[%]",
                        "Net area\n[cnts]", "ΔArea\n[%]"}));
}

void ResultDocksTest::peakCellsAndColours() {
  TestDocument rich;
  analysed(&rich);
  // The label has to be set before updateFromDocument(), since the dock takes its cells from the
  // document there.
  QCOMPARE(gxPEAKSetLabel(rich.h, 1323.4, kLabel), 0);
  setFlags(kPeakGroup, {{"cps", true}});
  frmPeakDataDockWidget dock;
  dock.updateFromDocument(QString(), rich.h);
  QTableView* t = dock.table();
  QCOMPARE(rowCount(t), 7);
  QCOMPARE(text(t, 0, 0), kLabel);
  // The user role of the first column holds the peak position as a number. The search for the peak
  // at 1800 below relies on it, as the shown text depends on locale and precision.
  QCOMPARE(at(t, 0, 0).data(Qt::UserRole).toDouble(), 1323.4);
  QVERIFY(at(t, 0, 0).flags() & Qt::ItemIsEditable);
  QVERIFY(!(at(t, 0, 1).flags() & Qt::ItemIsEditable));
  const TableContent c = dock.exportContent();
  // Cells are looked up by header, so the checks do not depend on column order. The header must
  // exist: indexOf() gives -1 for a missing one, which is no valid index into the row.
  auto cell = [&](int row, const QString& header) { return c.rows[row][c.headers.indexOf(header)].text; };
  QCOMPARE(cell(0, "Limits\n[chn]").isEmpty(), false);
  QCOMPARE(cell(0, "Position\n[chn]"), QStringLiteral("1323.400"));
  // 10000 counts in 900 s of live time.
  QCOMPARE(cell(0, "Fitted area\n[cps]"), QStringLiteral("11.111 "));
  // 2.6 channels of 0.5 keV at 661.7 keV.
  QCOMPARE(cell(0, "Fitted FWHM\n[%]"), QStringLiteral("0.196"));
  QCOMPARE(cell(0, "Identification"), QStringLiteral("Cs-137 [661.66]"));
  const int id = column(t, QStringLiteral("Identification"));
  QCOMPARE(background(t, 0, id), QColor(QStringLiteral("#E6FFE6")));
  int unidentified = -1;
  for (int r = 0; r < rowCount(t); ++r)
    if (at(t, r, 0).data(Qt::UserRole).toDouble() == 1800.0) unidentified = r;
  QVERIFY(unidentified >= 0);
  QCOMPARE(text(t, unidentified, id), QStringLiteral("not identified"));
  QCOMPARE(background(t, unidentified, id), QColor(QStringLiteral("#FFF0F0")));
  // This peak shares its ROI with those at 1812 and 1824, hence the suffix for a multiplet.
  QVERIFY(text(t, unidentified, 1).endsWith(QStringLiteral(" (Mult.)")));
  const int activity = column(t, QStringLiteral("Activity\n[Bq]"));
  QVERIFY(text(t, 0, activity).contains(QLatin1Char('E')));
  QCOMPARE(background(t, unidentified, activity), QColor(QStringLiteral("#FFF0F0")));
  QCOMPARE(text(t, unidentified, activity), QStringLiteral("--"));
  // The cells follow the program's locale: French here.
  QCOMPARE(text(t, 0, column(t, QStringLiteral("Position\n[chn]"))).right(4), QStringLiteral(",400"));
  // Every column holds its widest text.
  const QFontMetrics metrics(t->font());
  for (int col = 0; col < t->model()->columnCount(); ++col)
    for (int r = 0; r < rowCount(t); ++r)
      QVERIFY2(t->columnWidth(col) > metrics.horizontalAdvance(text(t, r, col)), qPrintable(text(t, r, col)));

  // Precision 0: no decimals; activities with no mantissa decimals.
  dock.findChild<QSpinBox*>(QStringLiteral("spinBoxPrecision"))->setValue(0);
  // The new precision must reach the export without another updateFromDocument(). The older
  // snapshot c still serves to find the column, because the precision does not alter the headers.
  QCOMPARE(dock.exportContent().rows[0][c.headers.indexOf("Position\n[chn]")].text, QStringLiteral("1323"));
}

void ResultDocksTest::clipboardSeparators() {
  TestDocument rich;
  analysed(&rich);
  frmPeakDataDockWidget dock;
  dock.updateFromDocument(QString(), rich.h);
  QTableView* t = dock.table();
  // The selection is deliberately not a rectangle: two cells in row 0 and one in row 1. The
  // expected text has a tab between the first two, a line break before the third, and no trace of
  // the unselected cell beside it.
  select(t, 0, 0, QItemSelectionModel::ClearAndSelect);
  select(t, 0, 1, QItemSelectionModel::Select);
  select(t, 1, 0, QItemSelectionModel::Select);
  QTest::keyClick(&dock, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(),
           text(t, 0, 0) + " \t " + text(t, 0, 1) + " \r\n " + text(t, 1, 0));
  // The clipboard is emptied first so that the text of the first copy cannot hide a wrong result.
  // Ctrl+Shift+C must not copy.
  QApplication::clipboard()->clear();
  QTest::keyClick(&dock, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(QApplication::clipboard()->text(), QString());
}

void ResultDocksTest::roiInMcsModeShowsSeconds() {
  TestDocument rich;
  analysed(&rich);
  stDevice device;
  // The device is read, changed and written back, so the fields not set here keep their values.
  gxDEVGetDevice(rich.h, &device);
  device.serialNumber = QStringLiteral("MCS-1");
  // The dwell time is the width of a channel in seconds, so a channel number times 0.5 gives the
  // time. 0.5 is exact as a float and adds no rounding error.
  device.mcsDwellTime = 0.5f;
  QCOMPARE(gxDEVSetDevice(rich.h, device), 0);
  // Energy, uncertainties and FWHM in percent are switched on to show that MCS mode overrides
  // them: the headers below stay in seconds, with no Δ columns.
  setFlags(kRoiGroup, {{"kev", true}, {"std", true}, {"useRoiChnWithMaxIntensity", true}, {"useRoiFwhmInPercent", true}});
  frmRoiDataDockWidget dock;
  dock.updateFromDocument(QString(), rich.h, true);
  QCOMPARE(headers(dock.table()),
           (QStringList{"ROI label", "Boundaries\n[sec]", "Centroid\n[sec]", "Integral\n[cnts]",
                        "Time with\nmax counts\n[sec]", "Max counts\n[cnts]", "FWHM\n[sec]", "Gaussian\nratio",
                        "Total continuum\n[cnts]", "Net area\n[cnts]"}));
  const TableContent c = dock.exportContent();
  // 1310 and 1337 channels of 0.5 s; the ROI width of 2.6 channels in seconds.
  QCOMPARE(c.rows[0][1].text, QStringLiteral("655.000 - 668.500"));
  // Column 6 is the FWHM, as the header list above shows.
  const double fwhm = c.rows[0][6].text.toDouble();
  double roiFwhm = 0, u = 0;
  void* roi = nullptr;
  QCOMPARE(gxROIHandler(rich.h, 1310, 1337, &roi), 0);
  gxROIGetFWHM(rich.h, roi, &roiFwhm, &u);
  // The expected value is rounded to three decimals through text, as the cell is, so digits lost
  // in the table do not count as a difference.
  QCOMPARE(fwhm, QString::number(roiFwhm * 0.5, 'f', 3).toDouble());
  QVERIFY(!dock.findChild<QCheckBox*>(QStringLiteral("checkBoxStd"))->isEnabled());
  QCOMPARE(dock.findChild<QCheckBox*>(QStringLiteral("checkBoxEnergy"))->text(), QStringLiteral("Values in seconds"));
  // F5 keeps the mode.
  QTest::keyClick(&dock, Qt::Key_F5);
  QCOMPARE(headers(dock.table())[1], QStringLiteral("Boundaries\n[sec]"));
}

void ResultDocksTest::roiRowHighlightsItsPeaks() {
  TestDocument rich;
  analysed(&rich);
  frmRoiDataDockWidget dock;
  dock.updateFromDocument(QString(), rich.h, false);
  QTableView* t = dock.table();
  int triplet = -1;
  for (int r = 0; r < rowCount(t); ++r)
    if (at(t, r, 0).data(Qt::UserRole).toPoint() == QPoint(1785, 1840)) triplet = r;
  QVERIFY(triplet >= 0);
  QVERIFY(text(t, triplet, 0).endsWith(QStringLiteral(" (Mult.)")));
  // Both spies start after the table is filled, so they count the effect of the selection alone:
  // one clear, then one highlight for each of the three peaks in the ROI.
  QSignalSpy clear(&dock, &frmRoiDataDockWidget::clearHighlightPeak);
  QSignalSpy highlight(&dock, &frmRoiDataDockWidget::setHighlightPeak);
  select(t, triplet, 2, QItemSelectionModel::ClearAndSelect);
  QCOMPARE(clear.count(), 1);
  QCOMPARE(highlight.count(), 3);
  QList<double> xs;
  for (const QList<QVariant>& args : highlight) {
    // The first argument switches the highlight on, the second is the peak position.
    QCOMPARE(args[0].toBool(), true);
    xs << args[1].toDouble();
  }
  QCOMPARE(xs, (QList<double>{1800.0, 1812.0, 1824.0}));
  // F5 selects the cell again and so highlights the same peaks.
  highlight.clear();
  QTest::keyClick(&dock, Qt::Key_F5);
  QCOMPARE(t->selectionModel()->selectedIndexes(), QModelIndexList{at(t, triplet, 2)});
  QCOMPARE(highlight.count(), 3);
}

void ResultDocksTest::exportRoundTrip_data() {
  QTest::addColumn<bool>("peaks");
  QTest::addColumn<QString>("suffix");
  // Two tables times three suffixes give six rows, named from peaks.txt to rois.TXT.
  for (bool peaks : {true, false})
    for (const char* suffix : {"txt", "csv", "TXT"})
      QTest::newRow(qPrintable(QString(peaks ? "peaks." : "rois.") + suffix)) << peaks << QString(suffix);
}

void ResultDocksTest::exportRoundTrip() {
  QFETCH(bool, peaks);
  QFETCH(QString, suffix);
  TestDocument rich;
  analysed(&rich);
  QCOMPARE(gxPEAKSetLabel(rich.h, 1323.4, kLabel), 0);
  stActivitySettings a;
  gxPEAKGetActivitySettings(rich.h, &a);
  a.unit = 5;  // µCi
  QCOMPARE(gxPEAKSetActivitySettings(rich.h, a), 0);
  setFlags(kPeakGroup, {{"std", true}});
  setFlags(kRoiGroup, {{"std", true}, {"useRoiLiveTime", true}});
  frmPeakDataDockWidget peakDock;
  frmRoiDataDockWidget roiDock;
  peakDock.updateFromDocument(QString(), rich.h);
  roiDock.updateFromDocument(QString(), rich.h, false);
  // Both docks are filled, and the rest of the test works through their common base class, so the
  // same checks apply to both tables.
  ResultTableDock* dock = peaks ? static_cast<ResultTableDock*>(&peakDock) : &roiDock;

  QTemporaryDir scratch;
  const QString path = scratch.filePath(QStringLiteral("table.") + suffix);
  ScopedPrompts prompts;
  // The answer is queued before the click, because Save asks for the path while the click is being
  // handled.
  prompts.scripted.pushText(path);
  QTest::mouseClick(dock->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save), Qt::LeftButton);
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // The file ends its lines with a bare LF, unlike the clipboard text with its CRLF.
  QVERIFY(!bytes.contains('\r'));
  const QString text = QString::fromUtf8(bytes);
  // The comparison is case-sensitive: "txt" is read with tabs, while "TXT" is expected to be
  // comma-separated like "csv".
  const bool tabs = suffix == QLatin1String("txt");
  const QVector<QStringList> records = parseDelimited(text, tabs ? QLatin1Char('\t') : QLatin1Char(','));
  QTableView* t = dock->table();
  QCOMPARE(records.size(), rowCount(t) + 1);
  QStringList header = records[0];
  // Trimming removes the padding of the tab-separated form. The line break within a header is a
  // blank in the file: "Fitted area\n[cnts]" becomes "Fitted area [cnts]".
  for (QString& h : header) h = h.trimmed();
  QCOMPARE(header.size(), t->model()->columnCount());
  QVERIFY(header.contains(peaks ? QStringLiteral("ΔPosition [chn]") : QStringLiteral("ΔCentroid [chn]")));
  // The Greek letter mu is written as an escape because the micro sign U+00B5 looks the same but
  // would not compare equal.
  if (peaks) QVERIFY(header.contains(QStringLiteral("Activity [\u03BCCi]")));
  QCOMPARE(header[0], peaks ? QStringLiteral("Peak label") : QStringLiteral("ROI label"));
  const QLocale c = QLocale::c();
  for (int r = 1; r < records.size(); ++r) {
    QCOMPARE(records[r].size(), t->model()->columnCount());
    for (int col = 0; col < records[r].size(); ++col) {
      const QString cellText = records[r][col];
      // Padded to the header's width in the tab-separated form.
      if (tabs && !cellText.contains(QLatin1Char('"')) && !cellText.contains(QLatin1Char(',')))
        QVERIFY(cellText.size() >= records[0][col].size());
      if (col == 0) continue;
      // Every number reads back in the C locale, with no grouping.
      for (const QString& part : cellText.trimmed().split(QStringLiteral(" - "))) {
        bool ok = false;
        c.toDouble(part, &ok);
        // A part with letters counts as text unless it holds a capital E, so a number with an
        // exponent, such as 1.5E+03, still has to parse.
        const bool isText = part.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))) && !part.contains(QLatin1Char('E'));
        // "--": a value that does not exist (no fit, no activity).
        QVERIFY2(ok || isText || part.isEmpty() || part == QLatin1String("--") ||
                     part.contains(QStringLiteral("Mult")) ||
                     part.contains(QStringLiteral("identified")),
                 qPrintable(part));
      }
    }
  }
  if (peaks) {
    // Record 0 is the header, so record 1 is the first table row, the peak at 1323.4. Its label
    // must come back with comma and quotes intact.
    QCOMPARE(records[1][0].trimmed(), kLabel);
    const int area = header.indexOf(QStringLiteral("Fitted area [cnts]"));
    QCOMPARE(records[1][area].trimmed(), QStringLiteral("10000.000"));
  } else {
    const int live = header.indexOf(QStringLiteral("Live time [s]"));
    QCOMPARE(records[1][live].trimmed(), QStringLiteral("900.000"));
    QVERIFY(!tabs || records[0][0].size() == 15);  // "ROI label" and six blanks
  }
}

void ResultDocksTest::failedExportKeepsTheOldFile() {
  TestDocument rich;
  analysed(&rich);
  frmPeakDataDockWidget dock;
  dock.updateFromDocument(QString(), rich.h);
  QTemporaryDir scratch;
  ScopedPrompts prompts;
  // A folder that cannot be made.
  QFile blocker(scratch.filePath(QStringLiteral("file")));
  // An ordinary file now occupies the name that "file/out.csv" needs for its folder.
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QVERIFY(!dock.saveTableToFile(scratch.filePath(QStringLiteral("file/out.csv"))));
  // The failure must ask exactly once; the size is checked before the first entry is read.
  QCOMPARE(prompts.scripted.asked().size(), 1);
  QCOMPARE(prompts.scripted.asked()[0].title, QStringLiteral("Peaks data results couldn't be saved"));
  QVERIFY(prompts.scripted.asked()[0].text.contains(QStringLiteral("Reason:")));

  const QString folder = scratch.filePath(QStringLiteral("locked"));
  QVERIFY(QDir().mkpath(folder));
  const QString old = folder + QStringLiteral("/old.txt");
  QFile f(old);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("the old table\n");
  f.close();
  // The folder is locked, not the file, so old.txt itself could still be overwritten in place. The
  // save is expected to fail because no new file can be created beside it.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  if (geteuid() == 0) {
    // QSKIP leaves the function, so the write permission is restored first; without it
    // QTemporaryDir could not delete the folder's contents.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSKIP("a read-only folder does not stop the superuser");
  }
  QVERIFY(!dock.saveTableToFile(old));
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("the old table\n"));
}

void ResultDocksTest::closedViewLeavesEmptyTables() {
  frmPeakDataDockWidget peaks;
  frmRoiDataDockWidget rois;
  {
    // The document lives in this inner block while the docks live outside it, so they outlast it.
    // documentClosed() is called while the handle is still valid.
    TestDocument rich;
    analysed(&rich);
    peaks.updateFromDocument(QStringLiteral("x"), rich.h);
    rois.updateFromDocument(QStringLiteral("x"), rich.h, false);
    QVERIFY(rowCount(peaks.table()) > 0);
    peaks.documentClosed(rich.h);
    rois.documentClosed(rich.h);
  }
  QCOMPARE(rowCount(peaks.table()), 0);
  QCOMPARE(rowCount(rois.table()), 0);
  // F5 and option changes after the close read nothing.
  QTest::keyClick(&peaks, Qt::Key_F5);
  QTest::keyClick(&rois, Qt::Key_F5);
  QTest::mouseClick(peaks.findChild<QCheckBox*>(QStringLiteral("checkBoxEnergy")), Qt::LeftButton);
  QTest::mouseClick(rois.findChild<QCheckBox*>(QStringLiteral("checkBoxEnergy")), Qt::LeftButton);
  peaks.findChild<QSpinBox*>(QStringLiteral("spinBoxPrecision"))->setValue(1);
  QCOMPARE(rowCount(peaks.table()), 0);
  QCOMPARE(rowCount(rois.table()), 0);
}

int main(int argc, char** argv) {
  // The user's locale must not reach the exported files.
  qputenv("LC_ALL", "de_DE.UTF-8");
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  // Qt's default is set apart from the C library's: the cells show French numbers, while the files
  // must follow neither setting. It has to precede the docks, which are built inside the tests.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  ResultDocksTest test;
  return QTest::qExec(&test, argc, argv);
}

// Docked where the main window docks it, above the documents, a result
// table shows eight rows in a window of a 1600x900 screen, and as many as
// 45 % of the window leaves room for in one of a 1366x768 screen.
void ResultDocksTest::dockedAboveTheDocumentsItShowsEightRows() {
  for (int height : {860, 730}) {
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.resize(1600, height);
    // The window owns the dock and deletes it at the end of each pass. The table is never filled,
    // so the rows counted below are the room for rows, not data.
    auto* dock = new frmPeakDataDockWidget(&window);
    window.addDockWidget(Qt::TopDockWidgetArea, dock);
    dock->setFloating(false);
    dock->show();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableView* t = dock->table();
    // The room is taken once the window has laid the dock out.
    const auto rows = [t] { return t->viewport()->height() / t->verticalHeader()->defaultSectionSize(); };
    // The macro evaluates the condition repeatedly until it holds or the time runs out, so a
    // layout that settles late does not fail the test.
    QTRY_VERIFY2(rows() >= (height == 860 ? 8 : 6), qPrintable(QStringLiteral("%1 rows").arg(rows())));
    // 9 / 20 is the 45 % in integer arithmetic, with two pixels of tolerance: at most 389 pixels
    // for a height of 860 and 330 for 730.
    QVERIFY2(dock->height() <= window.height() * 9 / 20 + 2, qPrintable(QString::number(dock->height())));
  }
}

#include "test_result_docks.moc"
