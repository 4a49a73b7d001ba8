// File kinds, saving folders, data files, backups and the XML data-file
// readers, on real files in the test's private home.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QtTest>
#include <sstream>

#include "FileKinds.h"
#include "SavingFolders.h"
#include "VelotraSettings.h"
#include "VelotraTestSupport.h"
#include "XmlReaders.h"

namespace {

// Runs the file-name, folder, backup and XML reading functions on real files and settings and
// compares the exact names, lists and keys they produce. Tests lay out their input with write()
// under the private home, call the function, then look at the result, the settings and the disk.
// The folder settings are shared by all tests, so they are cleared before each one. Files are not
// removed in between, which is why most tests keep to a sub-folder of their own.
QString home() { return velotra_test::privateHome(); }

// Creates missing parent folders, replaces an existing file and returns the path, so a call can
// stand where a path is needed. The file is closed on return, so a reader sees all the bytes. A
// file that cannot be opened ends the whole run, since later checks would otherwise judge the
// wrong content.
QString write(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  f.write(content);
  return path;
}

// A file that cannot be opened reads as empty, so compare only with non-empty content if its
// existence matters.
QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// These are the two groups that hold the folder keys, such as default_saving_dirs/root. A test
// that needs a key must set it itself.
void clearSettings() {
  VelotraSettings s;
  s.remove(QStringLiteral("default_saving_dirs"));
  s.remove(QStringLiteral("default_data_dirs"));
}

}  // namespace

using NameFunction = QString (*)(const QString&);
// Test columns carry their values through QVariant, which needs the function pointer type
// registered. The macro has to stand outside the anonymous namespace because it specialises a
// template of the global one.
Q_DECLARE_METATYPE(NameFunction)

class FilesTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once, before the first init(). Settings and the application data folder are both located
  // by these two names, so they must be set before either is used.
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("TOLMIRA"));
    QCoreApplication::setApplicationName(QStringLiteral("Velotra"));
  }
  // Qt calls this before each test function and each data row, so a test may count on unset folder
  // keys at its start.
  void init() { clearSettings(); }

  void fileNames_data() {
    QTest::addColumn<NameFunction>("f");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const struct {
      const char* tag;
      NameFunction f;
      const char* expected;
    } kinds[] = {
        {"gxml", fileGetNameGxml, "/data/run1.gxml"}, {"gref", fileGetNameGref, "/data/run1.gref"},
        {"gcal", fileGetNameGcal, "/data/run1.gcal"}, {"geff", fileGetNameGeff, "/data/run1.geff"},
        {"groi", fileGetNameGroi, "/data/run1.groi"}, {"grep", fileGetNameGrep, "/data/run1.grep"},
        {"gdev", fileGetNameGdev, "/data/run1.gdev"}, {"gmod", fileGetNameGmod, "/data/run1.gmod"},
        {"grad", fileGetNameGrad, "/data/run1.grad"}, {"gpro", fileGetNameGpro, "/data/run1.gpro"},
        {"gqa", fileGetNameGqa, "/data/run1.gqa"},    {"html", fileGetNameHtml, "/data/run1.html"},
        {"gtemp", fileGetNameTemp, "/data/run1.gtemp"}, {"spe", fileGetNameSPE, "/data/run1.spe"},
        {"txt", fileGetNameTXT, "/data/run1.txt"},    {"zxml", fileGetNameZXML, "/data/run1.zxml"},
        {"pdf", fileGetNamePDF, "/data/run1.pdf"},    {"csv", fileGetNameCSV, "/data/run1.csv"},
    };
    // Every row starts from run1.spe, so the spe row also shows that a name with the right suffix
    // comes back unchanged and not as run1.spe.spe.
    for (const auto& k : kinds) QTest::newRow(k.tag) << k.f << "/data/run1.spe" << k.expected;
    // The cast gives the streamed value the exact type of the column; in the loop above k.f
    // already has it.
    QTest::newRow("two dots: only the last suffix") << NameFunction(fileGetNameGxml) << "/data/a.b.c"
                                                    << "/data/a.b.gxml";
    QTest::newRow("no dot") << NameFunction(fileGetNameGxml) << "/data/run1" << "/data/run1.gxml";
    // A dot in a folder name does not start a suffix: cutting at it would give /da.gcal.
    QTest::newRow("dot in the folder") << NameFunction(fileGetNameGcal) << "/da.ta/run1" << "/da.ta/run1.gcal";
    // A relative path comes back absolute, so the expected value depends on the folder the test
    // runs in.
    QTest::newRow("relative") << NameFunction(fileGetNameGxml) << "sub/x.spe"
                              << QDir::current().absoluteFilePath("sub/x.gxml");
  }
  void fileNames() {
    QFETCH(NameFunction, f);
    QFETCH(QString, path);
    QTEST(f(path), "expected");
  }

  void sectionIdentifiers() {
    const QString d = home() + "/ids/";
    const QString both = write(d + "both.gcal",
                               "<TOVRIN>\n<CALIBRATION ID=\"EN-7\"></CALIBRATION>\n"
                               "<EFFICIENCY ID=\"EFF-3\"></EFFICIENCY>\n</TOVRIN>\n");
    const QString procA = write(d + "a.gpro", "<TOVRIN><PROCEDURE PROC_ID=\" Weekly Ge \"></PROCEDURE></TOVRIN>");
    const QString notXml = write(d + "b.gpro", "this is not a GXML file");
    const QString procC = write(d + "c.gpro", "<TOVRIN><PROCEDURE></PROCEDURE></TOVRIN>");
    const QString missing = d + "missing.gpro";

    // With both kinds asked, the energy identifier comes before the efficiency one.
    QCOMPARE(getSectionIDsfromFiles({both}, kSectionEnergyCalibration | kSectionEfficiency),
             QStringList({"EN-7", "EFF-3"}));
    // With this mask the unreadable file adds no entry, so two paths give one identifier and
    // positions do not pair with paths.
    QCOMPARE(getSectionIDsfromFiles({both, notXml}, kSectionEnergyCalibration), QStringList{"EN-7"});
    // One entry per path with the procedure mask, in order.
    QCOMPARE(getSectionIDsfromFiles({procA, notXml, procC, missing}, kSectionProcedure),
             QStringList({"Weekly Ge", " ", "Unknown", " "}));
    // Each file is read on its own: one without an energy section never
    // shows the identifier of the file before it, and with both kinds asked
    // the efficiency identifier keeps its own slot.
    const QString effOnly = write(d + "eff.gcal", "<TOVRIN>\n<EFFICIENCY ID=\"EFF-9\"></EFFICIENCY>\n</TOVRIN>\n");
    QCOMPARE(getSectionIDsfromFiles({both, effOnly}, kSectionEnergyCalibration).count("EN-7"), 1);
    // Two files times two kinds give four slots: 0 and 1 belong to both.gcal, 2 and 3 to eff.gcal.
    // The missing energy identifier still takes slot 2, whose text is left open here except that
    // it must not be EN-7.
    const QStringList pair = getSectionIDsfromFiles({both, effOnly}, kSectionEnergyCalibration | kSectionEfficiency);
    QCOMPARE(pair.mid(0, 2), QStringList({"EN-7", "EFF-3"}));
    QCOMPARE(pair.size(), 4);
    QVERIFY(pair.at(2) != "EN-7");
    QCOMPARE(pair.at(3), QStringLiteral("EFF-9"));
    // A mask that is none of the kinds reads and collects nothing.
    QCOMPARE(getSectionIDsfromFiles({both}, 0x8), QStringList());
  }

  void getBlock() {
    // The first "a" at index 1 begins a match that breaks at the second "a". The search has to
    // start again with that second "a" to find "ab" at indexes 2 and 3, after which the next
    // character is the first dash.
    std::istringstream bytes("xaab--tail");
    QVERIFY(GetBlock(bytes, "ab"));
    QCOMPARE(char(bytes.get()), '-');
    // A failed search reads to the end of the stream. If it left the fail bit set, the seekg below
    // would not move and the last search would fail.
    QVERIFY(!GetBlock(bytes, "zz"));
    // At the end the stream is usable again.
    bytes.seekg(0);
    QVERIFY(GetBlock(bytes, "xa"));

    // The line with a trailing space must not count as the mark: if it did, the next line read
    // would be the second MARK and not "after".
    QString text = "first\r\nMARK \nMARK\nafter\n";
    QTextStream lines(&text);
    QVERIFY(GetBlock(lines, "MARK"));
    QCOMPARE(lines.readLine(), QStringLiteral("after"));
    QVERIFY(!GetBlock(lines, "MARK"));
  }

  void savingFolders() {
    const QString root = home() + "/Velotra";
    // Starts from cleared keys, so the default root is in force, and true asks for the sub-folders
    // as well.
    QVERIFY(updateFileSavingDirs(defaultSavingRoot(), true));
    QCOMPARE(defaultSavingRoot(), root);
    VelotraSettings s;
    QCOMPARE(s.value("default_saving_dirs/root").toString(), root);
    QCOMPARE(s.value("default_saving_dirs/useStructure").toBool(), true);
    // The fixed number makes a folder added to or dropped from the list show up here.
    QCOMPARE(savingSubFolders().size(), 13);
    for (const QString& sub : savingSubFolders()) {
      QVERIFY2(QFileInfo(root + "/" + sub).isDir(), qPrintable(sub));
      QCOMPARE(s.value("default_saving_dirs/" + sub).toString(), root + "/" + sub);
    }
    QCOMPARE(savingFolderOf("Rois"), root + "/Rois");

    // Without the structure only the two root keys change; older keys stay.
    const QString other = home() + "/Other";
    // The flag, not the leftover keys, decides where files go: the Rois key still names the old
    // folder, yet savingFolderOf answers with the new root.
    QVERIFY(updateFileSavingDirs(other, false));
    QCOMPARE(s.value("default_saving_dirs/root").toString(), other);
    QCOMPARE(s.value("default_saving_dirs/QA").toString(), root + "/QA");
    QVERIFY(!QFileInfo::exists(other + "/QA"));
    QCOMPARE(savingFolderOf("Rois"), other);

    // The root is made one level only: a missing parent fails and stores nothing.
    QVERIFY(!updateFileSavingDirs(home() + "/no/such/root", true));
    QCOMPARE(s.value("default_saving_dirs/root").toString(), other);

    // A sub-folder that cannot be made (a plain file of its name) fails and
    // leaves every key as it was, so the old location keeps working.
    const QString blocked = home() + "/Blocked";
    // The root itself exists beforehand, so only the sub-folder can be the cause of the failure.
    QVERIFY(QDir().mkpath(blocked));
    QFile plain(blocked + "/Rois");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(!updateFileSavingDirs(blocked, true));
    QCOMPARE(s.value("default_saving_dirs/root").toString(), other);
    // The failed call asked for the structure, so a flag still false shows that it was not stored
    // either.
    QCOMPARE(s.value("default_saving_dirs/useStructure").toBool(), false);
    // Nothing blocks Calibrations itself. Its unchanged key shows that a failure at one sub-folder
    // keeps the keys of the others from being stored too.
    QCOMPARE(s.value("default_saving_dirs/Calibrations").toString(), root + "/Calibrations");
    QCOMPARE(s.value("default_saving_dirs/Rois").toString(), root + "/Rois");
  }

  void dataFiles() {
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // No data key is set at this point, so each call stores the default path and creates the
    // folder for it.
    updateDataFileDirs(1);
    updateDataFileDirs(2);
    updateDataFileDirs(99);  // counts as the detector database
    VelotraSettings s;
    QCOMPARE(s.value("default_data_dirs/DetectorData").toString(), appData + "/tovrin_detectors.gdat");
    QCOMPARE(s.value("default_data_dirs/MaterialsData").toString(), appData + "/tovrin_materials.gdat");
    QVERIFY(QFileInfo(appData).isDir());

    // A configured folder that cannot be made (a file stands in its path)
    // lands in the default folder, under the configured name.
    const QString blocker = write(home() + "/blocker", "x");
    s.setValue("default_data_dirs/LogBook", blocker + "/sub/my.glog");
    updateDataFileDirs(3);
    QCOMPARE(s.value("default_data_dirs/LogBook").toString(), appData + "/my.glog");

    // A key set to an empty text is kept as it is and not replaced by the default path.
    s.setValue("default_data_dirs/LogBook", "");
    updateDataFileDirs(3);
    QCOMPARE(s.value("default_data_dirs/LogBook").toString(), QString());
  }

  void backupNames_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    QTest::newRow("suffix") << "/d/materials.gdat" << 1 << "/d/materials_20210302-140509.gdat";
    // The counter appears from 2 on and goes before the suffix; 1 adds nothing to the name.
    QTest::newRow("second in the same second") << "/d/materials.gdat" << 2 << "/d/materials_20210302-140509-2.gdat";
    QTest::newRow("two dots") << "/d/a.b.gdat" << 1 << "/d/a.b_20210302-140509.gdat";
    QTest::newRow("no suffix") << "/d/logbook" << 1 << "/d/logbook_20210302-140509";
    QTest::newRow("dot in the folder") << "/d.x/logbook" << 1 << "/d.x/logbook_20210302-140509";
  }
  void backupNames() {
    QFETCH(QString, path);
    QFETCH(int, n);
    // A fixed time keeps the expected names constant. Its parts are padded with zeros, so 14:05:09
    // becomes 140509.
    const QDateTime when(QDate(2021, 3, 2), QTime(14, 5, 9));
    QTEST(backupFileName(path, when, n), "expected");
  }

  void backups() {
    const QString file = home() + "/bk/materials.gdat";
    const QDateTime when(QDate(2021, 3, 2), QTime(14, 5, 9));
    QVERIFY(!createFileCopy(QString()));
    QVERIFY(!createFileCopy(file));  // missing
    write(file, "first");
    // The folder exists only because write() has just created it as the parent of the file, so
    // this check has to come after that call.
    QVERIFY(!createFileCopy(home() + "/bk"));  // a folder
    QString first, second;
    // The backup moves the file: the original path is free afterwards, and the path of the backup
    // comes back through the second argument.
    QVERIFY(createFileCopy(file, &first, when));
    QVERIFY(!QFileInfo::exists(file));
    // Written anew and backed up again within the same second.
    write(file, "second");
    // The same time is passed again to force a name clash. The second backup must take the counter
    // 2 and leave the first one's content alone.
    QVERIFY(createFileCopy(file, &second, when));
    QCOMPARE(first, home() + "/bk/materials_20210302-140509.gdat");
    QCOMPARE(second, home() + "/bk/materials_20210302-140509-2.gdat");
    QCOMPARE(read(first), QByteArray("first"));
    QCOMPARE(read(second), QByteArray("second"));
  }

  void qaFolders() {
    const QString root = home() + "/Velotra";
    write(root + "/b.gqa", "");
    write(root + "/A.gqa", "");
    write(root + "/c.gpro", "");
    // Lies one folder deeper, so it must stay out of the first list and be the only entry once the
    // QA key points there.
    write(root + "/QA/inside.gqa", "");
    // Unset QA key: the saving root itself, not a QA folder below it;
    // sorted by name whatever the case.
    QCOMPARE(getQAFiles(), QStringList({root + "/A.gqa", root + "/b.gqa"}));
    VelotraSettings s;
    // From here on the QA key decides the folder, while the root key is still unset.
    s.setValue("default_saving_dirs/QA", root + "/QA");
    QCOMPARE(getQAFiles(), QStringList{root + "/QA/inside.gqa"});

    // The result folder comes from an ID inside a file: it stays in the QA folder.
    QCOMPARE(qaResultFolder("Ge-1 weekly (A)"), root + "/QA/Ge-1 weekly (A)");
    QCOMPARE(qaDefinitionFile("Ge-1 weekly (A)"), root + "/QA/Ge-1 weekly (A).gqa");
    // The definition file name replaces whatever follows the last dot, so the ID v1.2 leads to
    // v1.gqa.
    QCOMPARE(qaDefinitionFile("v1.2"), root + "/QA/v1.gqa");
    // Refused are the empty ID, the dot names, a leading dot, either kind of slash and control
    // characters. Both path functions answer a refused ID with an empty string, which isPlainQaId
    // lets a caller find out beforehand.
    for (const char* bad :
         {"", ".", "..", "../up", "a/b", "a\\b", "/etc", "x\ny", "tab\t", ".hidden"}) {
      QCOMPARE(qaResultFolder(QString::fromUtf8(bad)), QString());
      QCOMPARE(qaDefinitionFile(QString::fromUtf8(bad)), QString());
      QVERIFY(!isPlainQaId(QString::fromUtf8(bad)));
    }

    // With the structure off every QA/QC path is the saving root's.
    s.setValue("default_saving_dirs/root", root);
    // The QA key still names the sub-folder, but with the flag off it is ignored and the list is
    // again that of the root.
    s.setValue("default_saving_dirs/useStructure", false);
    QCOMPARE(qaSavingFolder(), root);
    QCOMPARE(getQAFiles(), QStringList({root + "/A.gqa", root + "/b.gqa"}));
    QCOMPARE(qaResultFolder("weekly"), root + "/weekly");
    s.remove("default_saving_dirs/useStructure");
    s.remove("default_saving_dirs/root");
  }

  void dataFileNames() {
    const QString d = home() + "/xml/";
    // The byte order mark, the Windows line ends and the single quotes in the declaration must not
    // disturb the reader.
    const QString materials = write(d + "m.gdat",
                                    "\xEF\xBB\xBF<?xml version='1.0'?>\r\n<TOVRIN>\r\n"
                                    "  <MATERIAL NAME=\" Water \"/>\r\n  <MATERIAL><NAME>Lead</NAME></MATERIAL>\r\n"
                                    "  <MATERIAL NAME=\"Soil &amp; sand\"/>\r\n</TOVRIN>\r\n");
    // Material names come from the attribute, trimmed and with entities decoded. Lead, which has
    // only a NAME child, is not listed.
    QCOMPARE(getIDsFromDataFile(2, materials), QStringList({"Water", "Soil & sand"}));
    const QString detectors = write(d + "d.gdat",
                                    "<TOVRIN>\n<DETECTOR NAME=\"attr\"><NAME>child</NAME></DETECTOR>\n"
                                    "<DETECTOR NAME=\"attribute only\"/>\n<DETECTOR><NAME> HPGe-2 </NAME></DETECTOR>\n"
                                    "</TOVRIN>\n");
    // A detector is listed only if it has a NAME child, but an attribute beside that child wins:
    // the first gives "attr", the second is left out and the third gives its trimmed child text.
    QCOMPARE(getIDsFromDataFile(1, detectors), QStringList({"attr", "HPGe-2"}));
    QCOMPARE(getIDsFromDataFile(1, write(d + "empty.gdat", "")), QStringList());
    QCOMPARE(getIDsFromDataFile(1, d + "missing.gdat"), QStringList());

    // A damaged database is moved aside so that the next read finds no file.
    const QString broken = write(d + "broken.gdat", "<TOVRIN><DETECTOR></TOVRIN>");
    QCOMPARE(getIDsFromDataFile(1, broken), QStringList());
    QVERIFY(!QFileInfo::exists(broken));
    // The pattern admits a counter as well; the stricter expression below then requires the plain
    // time stamp without one.
    const QStringList aside = QDir(d).entryList({"broken_*-*.gdat"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY(QRegularExpression("^broken_\\d{8}-\\d{6}\\.gdat$").match(aside.first()).hasMatch());

    // Hostile nesting is refused before the recursive parser sees it.
    const QString deep = write(d + "deep.gdat", "<TOVRIN>" + QByteArray("<a>").repeated(100000) + "</TOVRIN>");
    QCOMPARE(getIDsFromDataFile(1, deep), QStringList());
  }

  void qaIdentifiers() {
    const QString d = home() + "/qa/";
    const QString a = write(d + "a.gqa",
                            "<TOVRIN><QA ID=\" QA-1 \"><PARAMTOFOLLOW> FIT_AREA </PARAMTOFOLLOW>"
                            "<REFVALUE SET=\"1\">12.5</REFVALUE></QA></TOVRIN>");
    const QString emptyId = write(d + "e.gqa",
                                  "<TOVRIN><QA ID=\"\"><REFVALUE SET=\"0\">12.5</REFVALUE></QA></TOVRIN>");
    const QString noId = write(d + "n.gqa", "<TOVRIN><QA><REFVALUE SET=\"2\">oops</REFVALUE></QA></TOVRIN>");
    const QString noQa = write(d + "x.gqa", "<TOVRIN><PROCEDURE/></TOVRIN>");
    const QString malformed = write(d + "m.gqa", "<TOVRIN><QA ID=\"bad\"></TOVRIN>");
    const QString missing = d + "missing.gqa";

    // One entry per file, whatever it holds, so positions pair with paths.
    QStringList ids, params;
    QList<double> refs;
    // By position: the missing file, the one without a QA element, the malformed one and the QA
    // without an ID attribute give a single space, while an empty ID gives "Unknown". The
    // reference value is 12.5 for SET 1, and 0.0 for the file that holds 12.5 with SET 0 and for
    // the text that is no number.
    getIDsFromQAFiles({a, missing, emptyId, noQa, malformed, noId}, ids, params, refs);
    QCOMPARE(ids, QStringList({"QA-1", " ", "Unknown", " ", " ", " "}));
    QCOMPARE(params, QStringList({"FIT_AREA", " ", " ", " ", " ", " "}));
    QCOMPARE(refs, QList<double>({12.5, 0.0, 0.0, 0.0, 0.0, 0.0}));
    QVERIFY(QFileInfo::exists(malformed));  // QA/QC files are left as they are
  }

  void deviceSerials() {
    const QString d = home() + "/sn/";
    const QString one = write(d + "1.gxml", "<TOVRIN><DEVICE><SN> 12345 </SN></DEVICE></TOVRIN>");
    const QString none = write(d + "2.gxml", "<TOVRIN><DEVICE/></TOVRIN>");
    // A missing file and one without a serial number each give an empty string, so positions still
    // pair with paths.
    QCOMPARE(getDeviceSNfromFiles({one, d + "missing.gxml", none}), QStringList({"12345", "", ""}));
    const QString bad = write(d + "3.gxml", "<TOVRIN><DEVICE></TOVRIN>");
    // One malformed file empties the whole list, even though the serial number of the file before
    // it is readable.
    QCOMPARE(getDeviceSNfromFiles({one, bad}), QStringList());
  }

  void attributeFinder() {
    XmlFile xml;
    QCOMPARE(xml.parse("<r><plain/><x a=\"1\" Name=\"2\" name=\"3\"/></r>"), XmlFile::Ok);
    XmlNode* plain = xml.root("r")->first_node("plain");
    XmlNode* x = xml.root("r")->first_node("x");
    const char* value = "unchanged";
    // A failed search returns null and leaves the value pointer as it was, so a caller can preset
    // a default.
    QVERIFY(!findXmlAttribute(plain, "a", &value));
    QCOMPARE(QByteArray(value), QByteArray("unchanged"));
    // A null node is accepted and simply finds nothing.
    QVERIFY(!findXmlAttribute(nullptr, "a", &value));
    // A null name stands for the first attribute, whatever it is called.
    QCOMPARE(QByteArray(findXmlAttribute(x, nullptr, &value)->name()), QByteArray("a"));
    QCOMPARE(QByteArray(value), QByteArray("1"));
    // Name with the value 2 comes earlier in the element, so getting 3 shows that the search
    // respects case.
    findXmlAttribute(x, "name", &value);
    QCOMPARE(QByteArray(value), QByteArray("3"));
    QVERIFY(!findXmlAttribute(x, "NAME"));
    // The whole name has to match: the beginning of one is not enough.
    QVERIFY(!findXmlAttribute(x, "nam"));
  }
};

// A core application without a GUI is enough for settings, paths and files, so the test needs no
// display.
QTEST_GUILESS_MAIN(FilesTest)
#include "test_files.moc"
