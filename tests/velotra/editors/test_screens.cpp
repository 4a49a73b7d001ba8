// Pictures of the record editors and the nuclide library dialog under a real
// X display (scripts/screens runs this under Xvfb at 1600x900) into
// $VELOTRA_SCREENS: each editor filled from a document, the nuclide dialog on
// each page, the tag form and the import dialog.
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBox>
#include <QTreeWidget>
#include <QtTest>
#include <vector>

#include "CDetector.h"
#include "DetectorDialog.h"
#include "ExperimentalSetupDialog.h"
#include "MeasurementDialog.h"
#include "NuclideLibraryDialog.h"
#include "Prompts.h"
#include "SampleDialog.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_editors.h"

// Opens the detector, set-up, measurement and sample editors and the nuclide library dialog on a
// live X screen and saves a PNG of each. One slot does it all in order: the settings are pointed
// at a temporary directory, one document is filled through the gx calls, and each dialog then
// opens in its own block over that document. The nuclide dialog stays open while its tool box
// pages are turned, and its buttons open the tag form and the import dialog, whose scripted
// handlers take the pictures. The checks cover the preparation, the showing and the saving;
// nothing compares what the pictures look like.
class ScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void pictures();
};

void ScreensTest::pictures() {
  // Both conditions are needed: a folder to write to, and the xcb platform, since the pictures are
  // grabbed from the X screen. Otherwise the test counts as skipped, not failed, so ordinary runs
  // are not disturbed.
  if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS") ||
      QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
  const QDir folder(qEnvironmentVariable("VELOTRA_SCREENS"));
  QVERIFY(QDir().mkpath(folder.absolutePath()));
  // Window 0 stands for the whole screen, so a nested dialog is pictured together with the one
  // beneath it. The 300 ms wait keeps the event loop running, which lets pending paints finish
  // first. QVERIFY in a lambda leaves only the lambda: a failed save marks the test failed, but
  // the later steps still run.
  auto shoot = [&](const QString& name) {
    QTest::qWait(300);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
        folder.absoluteFilePath(name + ".png")));
  };
  // Fixed sizes and one position keep pictures comparable between runs. The widest dialog, 1500 by
  // 820, ends at 1540 and 850, inside the 1600x900 screen.
  auto present = [&](QWidget* w, int width, int height) {
    w->resize(width, height);
    w->move(40, 30);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
  };
  // Set before any dialog exists, so that the spin boxes show the same decimal point whatever the
  // locale of the machine.
  QLocale::setDefault(QLocale::c());
  ScopedPrompts prompts;
  QTemporaryDir dir;
  // These paths are set before the library and the dialogs are built. The directory is removed
  // when dir goes out of scope, so dir has to outlive everything that uses it.
  VelotraSettings().setValue(QStringLiteral("default_data_dirs/DetectorData"),
                             dir.filePath("d.gdat"));
  VelotraSettings().setValue(QStringLiteral("default_data_dirs/MaterialsData"),
                             dir.filePath("m.gdat"));
  VelotraSettings().setValue(QStringLiteral("default_saving_dirs/root"), dir.path());
  edtest::Library library;
  QVERIFY(library.ok());
  edtest::Document doc(library);
  std::vector<uint32_t> counts(4096, 7);
  gxSPCSetSpectrum(doc, counts.data(), 4096);
  // Live time comes before real time here; 3580.5 of 3600 s leaves 19.5 s of dead time.
  gxSPCSetAcqTimes(doc, 3580.5, 3600.0);
  gxDETSetDetectorData(
      doc, 15, QStringLiteral("HPGe-lab2"), QString(), QStringLiteral("47-TP-2231"),
      QStringLiteral("GC4020"), QStringLiteral("Detector Works"),
      QStringLiteral("Coaxial p-type, 40 % relative efficiency.\nRecertified after warm-up."));
  CDetector::detCert cert;
  cert.date = QDate(2024, 2, 12);
  cert.biasVoltage = 3500;
  cert.resolutionPoints = {QPointF(edtest::kCo57_122, 0.82), QPointF(edtest::kCs137_662, 1.31),
                           QPointF(edtest::kCo60_1332, 1.86)};
  gxDETSetDetectorCertificate(doc, cert);
  gxEXPSetupSet(doc, QStringLiteral("Shelf-3"), QStringLiteral("Lead castle, shelf 3"),
                QStringLiteral("Marinelli holder on the end cap.\nCopper liner in place."), 10.0);
  gxMESSetID(doc, QStringLiteral("2024-0415-03"));
  gxMESSetOpName(doc, QStringLiteral("A. Lindqvist"));
  gxMESSetComments(doc, QStringLiteral("Background subtracted later."));
  gxMESSetTags(
      doc, {QStringLiteral("soil"), QStringLiteral("river bank"), QStringLiteral("campaign-7")});
  // Start and stop lie 3600 s apart, which agrees with the real time set above.
  gxMESSetStart(doc, QDateTime(QDate(2024, 4, 15), QTime(9, 12)));
  gxMESSetStop(doc, QDateTime(QDate(2024, 4, 15), QTime(10, 12)));
  gxSAMSetSampleID(doc, QStringLiteral("S-118"));
  gxSAMSetSampleOperator(doc, QStringLiteral("B. Okafor"));
  gxSAMSetSampleDateTime(doc, QDateTime(QDate(2024, 4, 10), QTime(14, 0)));
  gxSAMSetSampleType(doc, 2);
  gxSAMSetSampleMass(doc, 1250.0, 0.5, 1);
  gxSAMSetSampleVolume(doc, 1000.0, 5.0, 4);
  gxSAMSetSampleMaterial(doc, QStringLiteral("Soil"));
  gxSAMSetSampleComposition(doc, QStringLiteral("SiO2 60%\nAl2O3 25%\nFe2O3 15%"));
  for (int key :
       {edtest::kCo60_1173, edtest::kCo60_1332, edtest::kCs137_662, 50, edtest::kAm241_59})
    gxNUKAddNucLibRadiationRadKey(doc, key);

  {
    // Each dialog lives in its own block and is destroyed at the end of it, so it cannot show up
    // in the next picture of the whole screen.
    DetectorDialog d(doc, false);
    present(&d, 640, 520);
    shoot(QStringLiteral("editor_detector"));
  }
  {
    DialogExperimentalSetup d(doc);
    present(&d, 360, 340);
    shoot(QStringLiteral("editor_setup"));
  }
  {
    DialogMeasurement d(doc);
    present(&d, 560, 380);
    shoot(QStringLiteral("editor_measurement"));
  }
  {
    dialogSampleEdit d(doc);
    present(&d, 400, 540);
    shoot(QStringLiteral("editor_sample"));
  }
  {
    dialogNukeLib d(doc, library.lib());
    QVERIFY(d.updateDocumentLinesTable());
    present(&d, 1500, 820);
    d.findChild<QLineEdit*>(QStringLiteral("lineEditSearchNuclide"))
        ->setText(QStringLiteral("Co60"));
    QTreeWidget* tree = d.findChild<QTreeWidget*>(QStringLiteral("treeWidgetIsotopes"));
    // The search box is given "Co60", but the tree spells the nuclide "Co-60", and the comparison
    // needs that spelling.
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
      if (tree->topLevelItem(0)->child(i)->text(0) == QLatin1String("Co-60")) {
        QTreeWidgetItem* decay = tree->topLevelItem(0)->child(i)->child(0);
        tree->setCurrentItem(decay);
        // Making an item current does not count as a click, so the signal is emitted by hand to
        // run whatever the dialog does on one.
        emit tree->itemClicked(decay, 0);
      }
    shoot(QStringLiteral("nuclide_isotopes"));

    auto* box = d.findChild<QToolBox*>(QStringLiteral("toolBox"));
    box->setCurrentIndex(1);
    d.findChild<QDoubleSpinBox*>(QStringLiteral("doubleSpinBoxEnergySearch"))->setValue(661.7);
    d.findChild<QDoubleSpinBox*>(QStringLiteral("doubleSpinBoxEnergySearchDelta"))->setValue(5);
    d.findChild<QGroupBox*>(QStringLiteral("groupBoxSrchMin"))->setChecked(true);
    d.findChild<QPushButton*>(QStringLiteral("pushButtonEnLibSearch"))->click();
    shoot(QStringLiteral("nuclide_energy_search"));

    box->setCurrentIndex(2);
    auto* tags = d.findChild<QComboBox*>(QStringLiteral("comboBoxSrchLibs"));
    // The entry is looked up by its stored data, not by its row, so the order of the list does not
    // matter.
    tags->setCurrentIndex(tags->findData(5));
    QTreeWidget* tagTree = d.findChild<QTreeWidget*>(QStringLiteral("treeWidgetLibs"));
    if (tagTree->topLevelItemCount() > 0) emit tagTree->itemClicked(tagTree->topLevelItem(0), 0);
    shoot(QStringLiteral("nuclide_tags"));

    // The handler is queued before the click because the form runs inside that click. Rejected
    // then ends the form as a cancel would, after its picture is taken.
    prompts.scripted.pushDialog(QDialog::Rejected, [&](QDialog* form) {
      form->move(500, 300);
      form->show();
      QVERIFY(QTest::qWaitForWindowExposed(form));
      form->findChild<QLineEdit*>(QStringLiteral("lineEditTagName"))
          ->setText(QStringLiteral("Fallout"));
      form->findChild<QLineEdit*>(QStringLiteral("lineEditTagDescr"))
          ->setText(QStringLiteral("Lines of fission products seen after fallout"));
      shoot(QStringLiteral("nuclide_add_tag"));
    });
    d.findChild<QPushButton*>(QStringLiteral("pushButtonAddTag"))->click();

    const QString grad = dir.filePath(QStringLiteral("lab-set.grad"));
    gxNUKSetNucLibRadiationsID(doc, QStringLiteral("Lab set 7"));
    // Writes a real file, so that the import dialog has something to list and select.
    gxWriteGXML(doc, grad, GXML_WRITE_RADLINES);
    d.setOpenDocuments({{doc, nullptr}, {doc, nullptr}});
    prompts.scripted.pushDialog(QDialog::Rejected, [&](QDialog* f) {
      // The cast is unchecked: it relies on the load button opening a QFileDialog.
      auto* files = static_cast<QFileDialog*>(f);
      files->setDirectory(dir.path());
      files->resize(900, 560);
      files->move(300, 150);
      files->show();
      QVERIFY(QTest::qWaitForWindowExposed(files));
      files->selectFile(QStringLiteral("lab-set.grad"));
      emit files->currentChanged(grad);
      shoot(QStringLiteral("nuclide_import"));
    });
    d.findChild<QPushButton*>(QStringLiteral("pushButtonLoad"))->click();
  }
}

QTEST_MAIN(ScreensTest)
#include "test_screens.moc"
