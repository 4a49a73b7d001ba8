// The view itself: open and save by suffix with its title and saved mark,
// the plot's cursor jumps, closing with its questions, the find box's
// Escape, and the plot scales stored for the next view.
#include <QCloseEvent>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "SpectrumPlotWidget.h"
#include "VelotraSettings.h"
#include "VelotraTestData.h"
#include "gx.h"
#include "support_view.h"

using namespace viewtest;

class ViewFilesTest : public QObject {
  Q_OBJECT
 private slots:
  void openAndSaveBySuffix();
  void readersBySuffix();
  void multichannelScalingInEveryMode();
  void cursorJumpsBetweenPeaks();
  void closingAsksAboutUnsavedWork();
  void findBoxEscape();
  void scalesGoToTheNextView();
  void unattendedScalesAreNobodys();
};

void ViewFilesTest::openAndSaveBySuffix() {
  QTemporaryDir dir;
  const QString caps = dir.filePath("  DEMO.SPE");
  QVERIFY(QFile::copy(demoSpectrum(), caps));
  View v = makeView();
  QVERIFY(v->openFile(caps));
  QCOMPARE(v->windowTitle(), QStringLiteral("DEMO.SPE"));  // short name trimmed
  QVERIFY(!v->openFile(dir.filePath("missing.spe")));
  QCOMPARE(v->getFileName(), caps);
  QVERIFY(!v->openFile(dir.filePath("notes.doc")));

  v->setDocSaved(false);
  QCOMPARE(v->windowTitle(), QStringLiteral("DEMO.SPE *"));
  QVERIFY(v->saveFile(dir.filePath("copy.spe")));
  QVERIFY(!v->isDocSaved());  // an export is not a save
  // A suffix written in capitals still writes the document; an unknown one
  // writes nothing and says so.
  QVERIFY(v->saveFile(dir.filePath("doc.GXML")));
  QVERIFY(QFile::exists(dir.filePath("doc.GXML")));
  QVERIFY(v->isDocSaved());
  QCOMPARE(v->windowTitle(), QStringLiteral("DEMO.SPE"));
  v->setDocSaved(false);
  QVERIFY(!v->saveFile(dir.filePath("doc.xyz")));
  QVERIFY(!QFile::exists(dir.filePath("doc.xyz")));
  QVERIFY(!v->lastMessage().isEmpty());
  QVERIFY(!v->isDocSaved());
}

void ViewFilesTest::readersBySuffix() {
  VELOTRA_QREQUIRE_SPECTRA();
  // An N42 file named .xml goes to the N42 reader.
  QTemporaryDir dir;
  const QString xml = dir.filePath("mn56.xml");
  QVERIFY(QFile::copy(velotra_test::spectraFile("Mn56_DetX_Shielded.n42"), xml));
  View v = makeView();
  QVERIFY(v->openFile(xml));
  int n = 0;
  QCOMPARE(gxSPCGetNoChannels(v->gxHandle, &n), 0);
  QVERIFY(n > 0);
}

// A multichannel-scaling document is plotted per dwell in a window, a batch
// and a silent run alike (their report pictures are the plot's), and a
// spectrum opened after it in the same view is plotted as counts again.
void ViewFilesTest::multichannelScalingInEveryMode() {
  QTemporaryDir dir;
  const QString mcs = dir.filePath("mcs.gxml"), plain = dir.filePath("plain.gxml");
  {
    View v = makeView();
    QVERIFY(v->openFile(demoSpectrum()));
    QVERIFY(v->saveFile(plain));
    // The demo names no device: the plain document has none, the other a
    // digitiser in multichannel scaling.
    stDevice device;
    QCOMPARE(gxDEVGetDevice(v->gxHandle, &device), -12);
    device = defaultDeviceRecord();
    device.serialNumber = QStringLiteral("0812345");
    device.mcaMode = 1;
    device.mcsDwellTime = 0.5;
    QCOMPARE(gxDEVSetDevice(v->gxHandle, device), 0);
    QVERIFY(v->saveFile(mcs));
  }
  for (int mode = 0; mode < 3; ++mode) {
    View v = makeView();
    v->bBatchMode = mode == 1;
    v->bSilenceMode = mode == 2;
    QVERIFY(v->openFile(mcs));
    QVERIFY2(v->plot->isMcsMode(), qPrintable(QString::number(mode)));
    QVERIFY(v->openFile(plain));
    QVERIFY2(!v->plot->isMcsMode(), qPrintable(QString::number(mode)));
  }
}

void ViewFilesTest::cursorJumpsBetweenPeaks() {
  View v = makeView();
  std::vector<uint32_t> counts(1000, 10);
  QCOMPARE(gxSPCSetSpectrum(v->gxHandle, counts.data(), 1000), 0);
  for (double c : {300.0, 100.0, 200.0}) QCOMPARE(gxPEAKAdd(v->gxHandle, {c, 0.1}, peakType(3), nullptr), 0);
  QSignalSpy menus(v.get(), &TovrinSplitWidget::updateMenusAtMW);
  const struct {
    Qt::Key key;
    int from;
    double to;
  } cases[] = {{Qt::Key_Right, 150, 200}, {Qt::Key_Right, 199, 300}, {Qt::Key_Right, 300, 100},
               {Qt::Key_Left, 300, 200},  {Qt::Key_Left, 101, 300},  {Qt::Key_Home, 250, 100}};
  for (const auto& c : cases) {
    emit v->plot->movetopeak(c.key, c.from);
    QCOMPARE(v->plot->cursorChannel(), c.to);
  }
  QCOMPARE(menus.count(), 6);
  QCOMPARE(menus.at(0).at(0).toBool(), false);
  int channel = 0;
  double energy = 0, value = 0, cps = 0;
  v->plot->moveCursorTo(10.5);
  v->getCursorData(&channel, &energy, &value, &cps);
  QCOMPARE(channel, 11);
  QCOMPARE(value, 10.0);
}

void ViewFilesTest::closingAsksAboutUnsavedWork() {
  auto* v = makeView().release();
  QVERIFY(v->openFile(demoSpectrum()));
  v->setDocSaved(false);
  QStringList order;
  // The main window saves and says so; a save that does not happen keeps
  // the view open (below).
  bool saves = false;
  connect(v, &TovrinSplitWidget::saveDocumentRequested, [&] {
    order << "save";
    v->setClosingSaveResult(saves);
  });
  connect(v, &TovrinSplitWidget::sendLogBookInsertToMW, [&](int, const QString& t) { order << t; });
  answers().pushButton(QMessageBox::Yes);
  QPointer<TovrinSplitWidget> alive(v);
  v->show();
  QVERIFY(!v->close());
  QVERIFY(v->closeCancelled() && !v->isDocSaved());
  order.clear();
  saves = true;
  answers().pushButton(QMessageBox::Yes);
  QVERIFY(v->close());
  QCOMPARE(order, (QStringList{"save", "Spectrum file closed successfully"}));
  QTRY_VERIFY(alive.isNull());  // deleted on close

  // A saved view asks nothing.
  auto* w = makeView().release();
  answers().clearAsked();
  w->show();
  QVERIFY(w->close());
  QVERIFY(answers().asked().isEmpty());
}

void ViewFilesTest::findBoxEscape() {
  View v = makeView();
  v->show();
  auto* edit = v->findChild<QLineEdit*>("findNuclideEdit");
  v->findNuclide(0);
  QTest::keyClicks(edit, "Co60");
  QTest::keyClick(edit, Qt::Key_Escape);
  QVERIFY(edit->text().isEmpty());
  QVERIFY(edit->isVisible());
  QTest::keyClick(edit, Qt::Key_Escape);
  QVERIFY(edit->isHidden());
}

void ViewFilesTest::scalesGoToTheNextView() {
  {
    View v = makeView();
    v->setYScaleSqrt();
    v->setXAxisEnergy();
  }
  VelotraSettings s;
  QCOMPARE(s.value("preferences/spectrumplot/scaleType").toInt(), 2);
  QCOMPARE(s.value("preferences/spectrumplot/xScale").toInt(), 1);
}

// A batch's or a silent run's view draws its report's picture on scales of
// its own (energy for a calibrated spectrum): the next view opens on the
// user's.
void ViewFilesTest::unattendedScalesAreNobodys() {
  {
    View v = makeView();
    v->setXAxisChannel();
  }
  for (bool batch : {true, false}) {
    View v = makeView();
    (batch ? v->bBatchMode : v->bSilenceMode) = true;
    QVERIFY(v->openFile(demoSpectrum()));
    v->plot->showAnalysedDocument(v->gxHandle);
    QCOMPARE(v->plot->xAxisUnit(), 1);
  }
  QCOMPARE(VelotraSettings().value("preferences/spectrumplot/xScale").toInt(), 0);
}

QTEST_MAIN(ViewFilesTest)
#include "test_view_files.moc"
