// The files browser's cells of a stored document: documents written through
// the document API and read back as the browser reads them; texts, typed
// values, missing values without a number, peaks that share a label.
#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include "FilesBrowserReader.h"
#include "HarlinAdminRecords.h"
#include "HarlinRecords.h"
#include "VelotraTestSupport.h"
#include "gx.h"

namespace {

// A document freed whatever the test's outcome.
struct Doc {
  Doc() { gxAddHarlin(&h); }
  ~Doc() { gxDelHarlin(&h); }
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
  void* h = nullptr;
};

const BrowserCell* find(const QVector<BrowserCell>& cells, const QString& key) {
  for (const BrowserCell& c : cells)
    if (c.key() == key) return &c;
  return nullptr;
}

// Writes the document and reads it back into a fresh one, as the browser
// sees stored files.
QVector<BrowserCell> storedCells(void* doc, const QString& path) {
  if (gxWriteGXML(doc, path, 0xFFFFFFFFu) != 0) qFatal("cannot write %s", qPrintable(path));
  Doc read;
  if (gxReadGXML(read.h, path, GXML_DOCUMENT) != 0) qFatal("cannot read %s", qPrintable(path));
  return readDocumentCells(read.h);
}

}  // namespace

class FilesBrowserReaderTest : public QObject {
  Q_OBJECT
 private slots:
  void documentCells() {
    QTemporaryDir dir;
    Doc d;
    void* doc = d.h;
    QVERIFY(doc);
    std::vector<uint32_t> counts(1024, 5);
    QCOMPARE(gxSPCSetSpectrum(doc, counts.data(), 1024), 0);
    QCOMPARE(gxSPCSetAcqTimes(doc, 600, 612.5), 0);
    const QDateTime stop(QDate(2025, 3, 4), QTime(5, 6, 7));
    QCOMPARE(gxMESSetStart(doc, stop.addSecs(-612)), 0);
    QCOMPARE(gxMESSetStop(doc, stop), 0);
    QCOMPARE(gxDETSetDetectorData(doc, 2, QStringLiteral("Ge-1"), QStringLiteral("HPGe"),
                                  QStringLiteral("SN 9"), QStringLiteral("GC2018"),
                                  QStringLiteral("Maker"), QString()),
             0);
    QCOMPARE(gxCALEnSetCoeff(doc, 1.5, 0.1, 0.5, 0.01, 0, 0), 0);
    QCOMPARE(gxSAMSetSampleID(doc, QStringLiteral(" Soil 1 ")), 0);
    QCOMPARE(gxMESSetID(doc, QStringLiteral("M-9")), 0);
    const QString path = dir.filePath(QStringLiteral("soil 1.gxml"));
    QCOMPARE(gxDOCSetFileName(doc, path), 0);
    const QVector<BrowserCell> cells = storedCells(doc, path);

    const BrowserCell* file = find(cells, QStringLiteral("FILE"));
    QVERIFY(file);
    QCOMPARE(file->text, QStringLiteral("soil 1.gxml"));
    QCOMPARE(file->value.toString(), path);
    const BrowserCell* stopCell = find(cells, QStringLiteral("MEASUREMENT_-_STOP"));
    QVERIFY(stopCell);
    QCOMPARE(stopCell->text, QStringLiteral("2025-03-04 05:06:07"));
    QCOMPARE(stopCell->value.toDateTime(), stop);
    QCOMPARE(find(cells, QStringLiteral("SPECTRUM_-_ERT"))->value.toDouble(), 612.5);
    QCOMPARE(find(cells, QStringLiteral("SPECTRUM_-_CHNNLEND"))->value.toInt(),
             find(cells, QStringLiteral("SPECTRUM_-_CHNNLEND"))->text.toInt());
    QCOMPARE(find(cells, QStringLiteral("DETECTOR_-_NAME"))->text, QStringLiteral("Ge-1"));
    QCOMPARE(find(cells, QStringLiteral("DETECTOR_-_SN"))->text, QStringLiteral("SN 9"));
    QCOMPARE(find(cells, QStringLiteral("DETECTOR_-_TYPE"))->value.toInt(), 2);
    // Kinds by name; what names the row beside its file.
    QCOMPARE(find(cells, QStringLiteral("DETECTOR_-_TYPE"))->text, QStringLiteral("Medium resolution LaBr3"));
    QCOMPARE(find(cells, QStringLiteral("SAMPLE_-_ID"))->text, QStringLiteral("Soil 1"));
    QCOMPARE(find(cells, QStringLiteral("MEASUREMENT_-_ID"))->text, QStringLiteral("M-9"));
    QCOMPARE(find(cells, QStringLiteral("ENERGY_-_A1"))->value.toDouble(), 0.5);
    QVERIFY(!find(cells, QStringLiteral("ENERGY_-_A1"))->red);
    // No device data: the record's defaults, none of them red.
    QCOMPARE(find(cells, QStringLiteral("DEVICE_-_NOCHANNELS"))->text, QStringLiteral("128"));
    QCOMPARE(find(cells, QStringLiteral("DEVICE_-_ADCULD"))->value.toInt(), 4095);
    QCOMPARE(find(cells, QStringLiteral("DEVICE_-_HVMAX"))->value.toFloat(), 1500.0f);
    for (const BrowserCell& c : cells)
      if (c.group == QLatin1String("DEVICE")) QVERIFY2(!c.red, qPrintable(c.key()));
    // A missing value is marked and carries no number for the statistics.
    for (const BrowserCell& c : cells)
      if (c.red) QVERIFY2(!c.value.isValid(), qPrintable(c.key()));
    // One cell per key: nothing overwrites another.
    QSet<QString> keys;
    for (const BrowserCell& c : cells) {
      QVERIFY2(!keys.contains(c.key()), qPrintable(c.key()));
      keys.insert(c.key());
    }
    QCOMPARE(cells.size(), 104);  // the fixed parameters; no peaks, no ROIs
  }

  // Two peaks with one label: the first keeps the column and says that the
  // second is not shown; a peak of another label has its own cells.
  void peaksThatShareALabel() {
    QTemporaryDir dir;
    Doc d;
    void* doc = d.h;
    QVERIFY(doc);
    std::vector<uint32_t> counts(1024, 5);
    QCOMPARE(gxSPCSetSpectrum(doc, counts.data(), 1024), 0);
    for (double c : {200.0, 300.0, 400.0})
      QCOMPARE(gxPEAKAdd(doc, {c, 0.1}, peakManual, nullptr), 0);
    QCOMPARE(gxPEAKSetLabel(doc, 200.0, QStringLiteral("P1")), 0);
    QCOMPARE(gxPEAKSetLabel(doc, 300.0, QStringLiteral("P1")), 0);
    QCOMPARE(gxPEAKSetLabel(doc, 400.0, QStringLiteral("P2")), 0);
    QCOMPARE(gxPEAKSetSignificance(doc, 400.0, 0), 0);
    // Peaks added by hand bring ROIs of their own.
    int rois = 0;
    QCOMPARE(gxROIGetNoOfRois(doc, &rois), 0);
    const QString path = dir.filePath(QStringLiteral("peaks.gxml"));
    QCOMPARE(gxDOCSetFileName(doc, path), 0);
    const QVector<BrowserCell> cells = storedCells(doc, path);

    const BrowserCell* first = find(cells, QStringLiteral("P1_-_CENTROID"));
    QVERIFY(first);
    QCOMPARE(first->value.toDouble(), 200.0);
    QVERIFY(first->toolTip.contains(QStringLiteral("300")));
    int p1 = 0;
    for (const BrowserCell& c : cells) p1 += c.key() == QLatin1String("P1_-_CENTROID");
    QCOMPARE(p1, 1);
    const BrowserCell* second = find(cells, QStringLiteral("P2_-_CENTROID"));
    QVERIFY(second && second->toolTip.isEmpty());
    QCOMPARE(second->value.toDouble(), 400.0);
    // A significance of 0 reads "-" but stays a number.
    const BrowserCell* significance = find(cells, QStringLiteral("P2_-_SIGNIF"));
    QCOMPARE(significance->text, QStringLiteral("-"));
    QVERIFY(significance->value.isValid());
    QCOMPARE(cells.size(), 104 + 2 * 16 + 8 * rois);
    // Not quantified: blank, not 0; the kind of peak by name.
    QCOMPARE(find(cells, QStringLiteral("P2_-_QUANT_ACTIVITY"))->text, QString());
    QVERIFY(!find(cells, QStringLiteral("P2_-_QUANT_MDA"))->value.isValid());
    QCOMPARE(find(cells, QStringLiteral("P2_-_TYPE"))->text, QStringLiteral("UserManual"));
  }
};

QTEST_MAIN(FilesBrowserReaderTest)
#include "test_files_browser_reader.moc"
