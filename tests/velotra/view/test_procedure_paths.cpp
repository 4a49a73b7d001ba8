// A procedure's file names are found from the procedure file's folder,
// whatever the current folder of the run; reading a procedure for a run
// changes nothing in the document but its procedure record.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "GxmlMask.h"
#include "HarlinAdminRecords.h"
#include "ProcedurePaths.h"
#include "gx.h"

namespace {

// A procedure file written by the document, as the editor saves one.
bool writeProcedure(const QString& path, const stProcedureData& p) {
  // A scratch document carries the record into the file. The file is written only if the document
  // took the record, and the document is deleted whether or not that worked.
  void* doc = nullptr;
  if (gxAddHarlin(&doc) != 0) return false;
  const bool ok = gxPROCSetData(doc, p) == 0 && gxWriteGXML(doc, path, GXML_WRITE_PROCEDURE) == 0;
  gxDelHarlin(&doc);
  return ok;
}

}  // namespace

class ProcedurePathsTest : public QObject {
  Q_OBJECT
 private slots:
  void names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative") << "demo.gcal"
                              << "/lab/procedures"
                              << "/lab/procedures/demo.gcal";
    QTest::newRow("in a sub-folder") << "files/demo.geff"
                                     << "/lab/procedures"
                                     << "/lab/procedures/files/demo.geff";
    // The two dots step out of procedures, so the result lies in /lab/models; the space in the
    // file name must survive.
    QTest::newRow("beside the folder") << "../models/a b.gmod"
                                       << "/lab/procedures"
                                       << "/lab/models/a b.gmod";
    QTest::newRow("absolute stays") << "/data/lib.grad"
                                    << "/lab/procedures"
                                    << "/data/lib.grad";
    // An absolute name ignores the folder but is still tidied: the single dot goes, and x is
    // cancelled by the two dots after it.
    QTest::newRow("absolute, cleaned") << "/data/./x/../lib.grad"
                                       << "/lab"
                                       << "/data/lib.grad";
    QTest::newRow("empty stays empty") << ""
                                       << "/lab"
                                       << "";
    // Two blanks count as no name at all, so the result is empty and not a path made of the folder
    // and blanks.
    QTest::newRow("blank is no name") << "  "
                                      << "/lab"
                                      << "";
  }

  void names() {
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(procedureFilePath(name, folder), expected);
  }

  // Run from another folder, the procedure still names the files beside it.
  void aRunFromAnotherFolderReadsTheFilesBesideTheProcedure() {
    QTemporaryDir lab, elsewhere;
    // Creates procs along with its sub-folder, since the procedure file is written into procs. The
    // files the procedure names are not created, so their names have to be resolved without the
    // files being there.
    QVERIFY(QDir(lab.path()).mkpath(QStringLiteral("procs/files")));
    stProcedureData p;
    p.id = QStringLiteral("Relative names");
    p.fullTemplate = false;
    p.energyCalibrationFile = QStringLiteral("files/demo.gcal");
    p.efficiencyFile = QStringLiteral("../demo.geff");
    p.modelFile = QStringLiteral("demo.gmod");
    p.roiFile = QString();
    p.libraryFile = QStringLiteral("/absolute/lib.grad");
    p.reportTemplate = QStringLiteral("demo.grep");
    p.fileName = QStringLiteral("out/result.gpro");
    const QString file = lab.path() + QStringLiteral("/procs/relative.gpro");
    QVERIFY(writeProcedure(file, p));

    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process. With it set elsewhere, a name resolved
    // against it would come out under the wrong folder and fail the comparisons below.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    void* doc = nullptr;
    QCOMPARE(gxAddHarlin(&doc), 0);
    // Gives the document a name of its own, so that the end of the test can tell whether the load
    // replaced it with the procedure file's name.
    QCOMPARE(gxDOCSetFileName(doc, QStringLiteral("/lab/own.gxml")), 0);
    const ProcedureRead read = loadProcedureForRun(doc, file);
    // Restored before the result is compared, because a failing QCOMPARE leaves the function at
    // once.
    QDir::setCurrent(before);
    QCOMPARE(read, ProcedureRead::Read);

    stProcedureData got;
    QCOMPARE(gxPROCGetData(doc, &got), 0);
    const QString procs = lab.path() + QStringLiteral("/procs");
    QCOMPARE(got.id, p.id);
    QCOMPARE(got.energyCalibrationFile, procs + QStringLiteral("/files/demo.gcal"));
    // From lab/procs the two dots lead up to lab, so this file is expected beside procs and not in
    // it.
    QCOMPARE(got.efficiencyFile, lab.path() + QStringLiteral("/demo.geff"));
    QCOMPARE(got.modelFile, procs + QStringLiteral("/demo.gmod"));
    QCOMPARE(got.roiFile, QString());
    QCOMPARE(got.libraryFile, QStringLiteral("/absolute/lib.grad"));
    QCOMPARE(got.reportTemplate, procs + QStringLiteral("/demo.grep"));
    QCOMPARE(got.fileName, procs + QStringLiteral("/out/result.gpro"));
    // The document keeps its own name: the procedure file is not its file.
    QString name;
    QCOMPARE(gxDOCGetFileName(doc, &name), 0);
    QCOMPARE(name, QStringLiteral("/lab/own.gxml"));
    gxDelHarlin(&doc);
  }

  void filesThatHoldNoProcedure() {
    QTemporaryDir dir;
    void* doc = nullptr;
    QCOMPARE(gxAddHarlin(&doc), 0);
    stProcedureData p;
    // The id is a marker: it must still be there after the two unreadable files.
    p.id = QStringLiteral("Kept");
    QCOMPARE(gxPROCSetData(doc, p), 0);

    // Missing, or not GXML: the document's procedure stays.
    QCOMPARE(loadProcedureForRun(doc, dir.path() + QStringLiteral("/none.gpro")),
             ProcedureRead::Unreadable);
    QFile text(dir.path() + QStringLiteral("/text.gpro"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a procedure\n");
    // Closing flushes the text to disk, so that the load finds these bytes and not an empty file.
    text.close();
    QCOMPARE(loadProcedureForRun(doc, text.fileName()), ProcedureRead::Unreadable);
    stProcedureData got;
    QCOMPARE(gxPROCGetData(doc, &got), 0);
    QCOMPARE(got.id, QStringLiteral("Kept"));

    // A GXML file without a procedure section clears it, as reading it does.
    void* other = nullptr;
    QCOMPARE(gxAddHarlin(&other), 0);
    const QString model = dir.path() + QStringLiteral("/model.gmod");
    QCOMPARE(gxWriteGXML(other, model, GXML_NEW_FILE | GXML_ANALYSIS), 0);
    gxDelHarlin(&other);
    QCOMPARE(loadProcedureForRun(doc, model), ProcedureRead::NoProcedure);
    // A nonzero result means the document no longer has a procedure record, unlike after the
    // unreadable files, where the same call gave back the old one.
    QVERIFY(gxPROCGetData(doc, &got) != 0);
    gxDelHarlin(&doc);
  }
};

// Nothing here opens a window, so the test runs with a plain core application and needs no
// display.
QTEST_GUILESS_MAIN(ProcedurePathsTest)
#include "test_procedure_paths.moc"
