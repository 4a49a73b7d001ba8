// Spectrum files of the device panel and the sample identifier: the text
// spectrum against the library's own read and through our SPE importer,
// the per-run file name, the full document with the device's date-times,
// the spectrum file name choice, and the identifier kept equal between
// device and document.
#include <QtTest>
#include <QtWidgets>
#include <QDomDocument>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "AcquisitionControl.h"
#include "Model.h"
#include "ModelParameter.h"
#include "OutputPage.h"
#include "Prompts.h"
#include "Spectra.h"
#include "support_form.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_dock.h"
#include "support_model.h"

using namespace modeltest;
using namespace docktest;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so the checks
// below compare with content that is never empty.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs the private slots: initTestCase once, then init and cleanup around each test and
// each data row. The home folder is shared by all of them, so a file written by one test is still
// there for the next, and the tests use different file names.
class SpectrumFilesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    useHome(home);
    setUsersSupport(false);
  }

  // The prompts are put in place before the dock is opened, so that boxes raised from then on are
  // recorded and not shown. When the dock does not open, init ends before the panel is
  // dereferenced.
  void init() {
    prompts_ = std::make_unique<ScopedPrompts>();
    buildNetwork();
    if (!openDock(kSerialA, record, doc, dock)) return;
    panel = dock->panel();
    u = docktest::form(dock);
    spectrum = panel->activeChannel()->spectrum();
    QVERIFY(spectrum);
  }

  // The reverse of init: the dock closes while the scripted prompts are still in place, and they
  // are released last.
  void cleanup() {
    closeDock(dock, doc);
    prompts_.reset();
  }

  // The file holds what the library reads, in the IAEA layout, every line
  // ending in CR LF; the counts start at channel 0, and our importer takes
  // the same channels and times back.
  void textSpectrum() {
    spectrum->getParameter(VARN::PARAM_ENERGY_SPECTRUM_CAL_OFFSET)->setValue(0.0);
    spectrum->getParameter(VARN::PARAM_ENERGY_SPECTRUM_CAL_SLOPE)->setValue(0.5);
    spectrum->getParameter(VARN::PARAM_ENERGY_SPECTRUM_CAL_QTERM)->setValue(1e-7);
    QCOMPARE(gxSAMSetSampleID(doc, QStringLiteral("Soil 7")), 0);
    QCOMPARE(StartAcquisition(record), 0);
    // The simulated clock moves by exactly 2.5 s, which lets the real time be compared for
    // equality: 2500000000 ns here, 2.5 in the file and after the import.
    VARN_SIM_AdvanceTime(2.5);
    QCOMPARE(StopAcquisition(record), 0);

    // The library's own read, to compare with.
    std::vector<uint32_t> counts(size_t(ENERGYSPECTRUM_MAXLEN), 0u);
    uint64_t realNs = 0, liveNs = 0;
    QCOMPARE(VARN_MCA_GetData(spectrum->getHandle(), VARN_MCA_DATA_SPECTRUM, 0x7, counts.data(),
                              &realNs, &liveNs),
             0);
    // The buffer has room for the longest spectrum; only the first n entries, the bins in use, are
    // compared with the file.
    const int n = int(raw(spectrum->getHandle(), VARN::PARAM_ENERGY_SPECTRUM_NBINS));
    QCOMPARE(realNs, uint64_t(2500000000ull));

    const QString path = home.path() + QStringLiteral("/out.spe");
    // The file's date has whole seconds only. Written at 12:00:00.4 it reads back as 12:00:00,
    // which is before the moment of the call, so one second of slack is taken off.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // The slot is reached by name through the meta-object, so a change of its name or argument
    // type shows up only at run time. Called in the object's own thread it runs directly, and the
    // file is complete on return.
    QMetaObject::invokeMethod(&panel->acquisition(), "SaveSpeFile", Q_ARG(QString, path));
    const QByteArray bytes = readAll(path);
    QVERIFY(bytes.endsWith("\r\n"));
    QList<QByteArray> lines = bytes.split('\n');
    // The text ends in a line feed, so the split leaves one empty piece at the end; it would fail
    // the CR check in the loop below.
    lines.removeLast();  // after the last line end
    for (const QByteArray& l : lines) QVERIFY(l.endsWith('\r'));
    for (QByteArray& l : lines) l.chop(1);
    QCOMPARE(lines.size(), 10 + n);
    QCOMPARE(lines[0], QByteArray("$SPEC_ID:"));
    QCOMPARE(lines[1], QByteArray("Soil 7"));
    QCOMPARE(lines[2], QByteArray("$DATE_MEA:"));
    const QDateTime written =
        QDateTime::fromString(QString::fromLatin1(lines[3]), QStringLiteral("MM-dd-yyyy hh:mm:ss"));
    QVERIFY(written.isValid() && written >= before);  // the time of writing
    QCOMPARE(lines[4], QByteArray("$MEAS_TIM:"));
    // Live time comes first, cut to six significant digits: 2.4987654 s would be written as
    // 2.49877. A tab and a blank separate it from the real time.
    QCOMPARE(lines[5], QString::number(double(liveNs) / 1e9, 'g', 6).toLatin1() + "\t 2.5");
    QCOMPARE(lines[6], QByteArray("$SPEC_CAL:"));
    QCOMPARE(lines[7], QByteArray("0\t 0.5\t 1e-07"));
    QCOMPARE(lines[8], QByteArray("$DATA:"));
    QCOMPARE(lines[9], QByteArray("0\t ") + QByteArray::number(n - 1));
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
      QCOMPARE(lines[10 + i].toULongLong(), uint64_t(counts[size_t(i)]));
      total += counts[size_t(i)];
    }
    // Without this an empty run would pass, as zeros in the file would match zeros from the
    // device.
    QVERIFY(total > 0);

    // A second document takes the import, so the result cannot come from data already in the
    // panel's own document.
    void* back = nullptr;
    QCOMPARE(gxAddHarlin(&back), 0);
    QCOMPARE(gxSPCImportSPE(back, path), 0);
    std::vector<uint32_t> imported;
    QCOMPARE(gxSPCGetSpectrum(back, &imported), 0);
    QCOMPARE(int(imported.size()), n);
    for (int i = 0; i < n; ++i) QCOMPARE(imported[size_t(i)], counts[size_t(i)]);
    double live = 0, real = 0;
    QCOMPARE(gxSPCGetAcqTimes(back, &live, &real), 0);
    gxDelHarlin(&back);
    QCOMPARE(real, 2.5);
    // The expected value goes through the same six-digit text as the file; the device's
    // nanoseconds may differ from the seventh digit on.
    QCOMPARE(live, QString::number(double(liveNs) / 1e9, 'g', 6).toDouble());  // six digits
  }

  // A failed device read writes nothing and says so; a null name does nothing.
  void textSpectrumFailures() {
    auto& p = prompts_->scripted;
    const QString path = home.path() + QStringLiteral("/kept.spe");
    // Opening for writing would truncate the file, so the old content survives only if the device
    // is read before the file is opened.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETDATA, VARN_MCA_DATA_SPECTRUM, -7, 0, 1);
    QMetaObject::invokeMethod(&panel->acquisition(), "SaveSpeFile", Q_ARG(QString, path));
    VARN_SIM_ClearFailures();
    QCOMPARE(readAll(path), QByteArray("old"));
    QCOMPARE(p.asked().size(), 1);
    QCOMPARE(p.asked()[0].title, QStringLiteral("Save"));
    QCOMPARE(p.asked()[0].text, QStringLiteral("Error getting energy spectrum from device.\n"));
    // The injected failure is already cleared, so the unchanged count of boxes comes from the null
    // name alone.
    QMetaObject::invokeMethod(&panel->acquisition(), "SaveSpeFile", Q_ARG(QString, QString()));
    QCOMPARE(p.asked().size(), 1);
  }

  // The name is built as device, _SN_, serial, _ch, channel and time. In the path row each dot,
  // slash and blank of "../up/x y" becomes an underscore, which gives "___up_x_y"; a serial keeps
  // its minus sign.
  void runFileNames_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("serial");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("name");
    const QString when = QStringLiteral("_20260102-030405.gxml");
    QTest::newRow("plain") << "X" << 42 << 1 << QStringLiteral("X_SN_42_ch1") + when;
    QTest::newRow("negative serial")
        << "QL1100" << -5 << 0 << QStringLiteral("QL1100_SN_-5_ch0") + when;
    // A reported name cannot leave the folder.
    QTest::newRow("path in the name")
        << "../up/x y" << 1 << 0 << QStringLiteral("___up_x_y_SN_1_ch0") + when;
    // An empty name is replaced by "device", so the file name never starts with the separator.
    QTest::newRow("empty name") << "" << 1 << 0 << QStringLiteral("device_SN_1_ch0") + when;
  }
  void runFileNames() {
    QFETCH(QString, device);
    QFETCH(int, serial);
    QFETCH(int, channel);
    QFETCH(QString, name);
    // The time is an argument and not read from the clock, so the result is fixed. Month, day,
    // hour, minute and second are padded to two digits: 20260102-030405.
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    QCOMPARE(VARN::AcquisitionControl::runFileName(device, serial, channel, when), name);
  }

  // The full save puts the device's start and stop date-times into every
  // MEASUREMENT element under the root; the file reads back.
  void fullDocumentWithDeviceTimes() {
    QCOMPARE(StartAcquisition(record), 0);
    // The run must last for some time, or start and stop could be equal and a swap of the two
    // elements would go unseen.
    VARN_SIM_AdvanceTime(3);
    QCOMPARE(StopAcquisition(record), 0);
    // Both date-times are taken as the device's own text before the save, and the file must hold
    // the same text, not a reformatted one.
    const QString start = QString::fromStdString(
        spectrum->getParameter(VARN::DATA_PARAM_SPECTRUM_START_DATETIME)->getValue().toString());
    const QString stop = QString::fromStdString(
        spectrum->getParameter(VARN::DATA_PARAM_SPECTRUM_STOP_DATETIME)->getValue().toString());
    QVERIFY(!start.isEmpty() && start != stop);

    auto& p = prompts_->scripted;
    const QString path = home.path() + QStringLiteral("/full.gxml");
    // The answer is queued before the click, because the dialog is asked and answered while
    // click() runs.
    p.pushText(path);
    // The folder the dialog opens on is made when missing.
    QVERIFY(QDir(home.path() + QStringLiteral("/Velotra")).removeRecursively());
    u->pushButton_savespe->click();
    QCOMPARE(p.asked().size(), 1);
    QCOMPARE(p.asked()[0].title, QStringLiteral("Save config file"));
    QVERIFY(QFileInfo(home.path() + QStringLiteral("/Velotra/Spectra")).isDir());
    QDomDocument dom;
    QVERIFY(dom.setContent(readAll(path)));
    const QDomElement m = dom.documentElement().firstChildElement(QStringLiteral("MEASUREMENT"));
    QVERIFY(!m.isNull());
    QCOMPARE(m.firstChildElement(QStringLiteral("START")).text(), start);
    QCOMPARE(m.firstChildElement(QStringLiteral("STOP")).text(), stop);
    void* back = nullptr;
    QCOMPARE(gxAddHarlin(&back), 0);
    // The XML check above looks at single elements; this one shows that the library accepts the
    // whole file as a full document.
    QCOMPARE(gxReadGXML(back, path, GXML_FULL), 0);
    gxDelHarlin(&back);

    // Cancelled: nothing written.
    QFile::remove(path);
    // The file of the first save has been removed, so its absence after the click shows that the
    // cancelled save made none.
    p.pushCancel();
    u->pushButton_savespe->click();
    QVERIFY(!QFile::exists(path));
  }

  // The dialog gives only a folder; the slot adds the file name with the channel number, so
  // "/data" on channel 0 becomes "/data/spectrum_ch0.txt". A cancel must keep this value and not
  // empty it.
  void spectrumFileName() {
    auto& p = prompts_->scripted;
    VARN::ModelParameter* name =
        spectrum->getParameter(VARN::MODEL_PARAM_SPECTRUM_SAVE_FILENAME_LOCAL);
    QVERIFY(name);
    p.pushText(QStringLiteral("/data"));
    QMetaObject::invokeMethod(&panel->acquisition(), "BrowseDirSpe");
    QCOMPARE(name->currentValue().toString(), std::string("/data/spectrum_ch0.txt"));
    QCOMPARE(p.asked()[0].title, QStringLiteral("Spectra output directory"));
    p.pushCancel();
    QMetaObject::invokeMethod(&panel->acquisition(), "BrowseDirSpe");
    QCOMPARE(name->currentValue().toString(), std::string("/data/spectrum_ch0.txt"));
  }

  // The document's identifier reaches the device at each tick; an edit
  // goes to the device and is announced; a cancel changes nothing.
  void sampleIdentifier() {
    VARN::ModelParameter* id = spectrum->getParameter(VARN::DATA_PARAM_SPECTRUM_SAMPLE_ID);
    QVERIFY(id);
    QVERIFY(panel->outputPage()->sampleIdTimer()->isActive());
    QCOMPARE(panel->outputPage()->sampleIdTimer()->interval(), 1000);
    QCOMPARE(gxSAMSetSampleID(doc, QStringLiteral("S-1")), 0);
    // The slot behind the timer is called directly, so the test need not wait a second for each
    // tick.
    panel->outputPage()->CheckSampleIDDifferent();
    QCOMPARE(id->getValue().toString(), std::string("S-1"));
    QCOMPARE(u->lineEdit_sample_id->text(), QStringLiteral("S-1"));
    // An empty document identifier empties the device's.
    QCOMPARE(gxSAMSetSampleID(doc, QString()), 0);
    panel->outputPage()->CheckSampleIDDifferent();
    QCOMPARE(id->getValue().toString(), std::string());

    QSignalSpy announced(panel, &VARN::DeviceControlDockWidget::setSampleID);
    auto& p = prompts_->scripted;
    p.pushText(QStringLiteral("Batch 12"));
    u->pushButton_sample_id->click();
    QCOMPARE(p.asked().last().title, QStringLiteral("Sample ID"));
    QCOMPARE(id->getValue().toString(), std::string("Batch 12"));
    QCOMPARE(u->lineEdit_sample_id->text(), QStringLiteral("Batch 12"));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced[0][0].toString(), QStringLiteral("Batch 12"));
    // The periodic copy must still run after an edit, and below after a cancel, or later changes
    // in the document would no longer reach the device.
    QVERIFY(panel->outputPage()->sampleIdTimer()->isActive());
    p.pushCancel();
    u->pushButton_sample_id->click();
    QCOMPARE(id->getValue().toString(), std::string("Batch 12"));
    QCOMPARE(announced.count(), 1);
    QVERIFY(panel->outputPage()->sampleIdTimer()->isActive());

    // A device error stops the periodic copy.
    QCOMPARE(gxSAMSetSampleID(doc, QStringLiteral("S-2")), 0);
    // The document now says S-2 and the device still Batch 12, so the tick has something to write
    // and meets the injected failure.
    VARN_SIM_InjectFailure(VARN_SIM_OP_SETDATA, -1, -7, 0, 1);
    panel->outputPage()->CheckSampleIDDifferent();
    VARN_SIM_ClearFailures();
    QVERIFY(!panel->outputPage()->sampleIdTimer()->isActive());
  }

 private:
  QTemporaryDir home;
  std::unique_ptr<ScopedPrompts> prompts_;
  // openDock fills these three for each test. The panel and spectrum pointers below are taken from
  // the open dock and are not owned here, so they must not be used after cleanup.
  DeviceHandle* record = nullptr;
  void* doc = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  VARN::DeviceControlDockWidget* panel = nullptr;
  std::unique_ptr<docktest::DockForm> u;
  VARN::Spectrum* spectrum = nullptr;
};

QTEST_MAIN(SpectrumFilesTest)
#include "test_spectrum_files.moc"
