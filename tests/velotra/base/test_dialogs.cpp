// The extended file dialog, the plot image export with its dialog, About
// and the tool-tip menu, through their real widgets (offscreen; pictures
// under a real display when VELOTRA_SCREENS is set).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolTip>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest>

#include "About.h"
#include "CGrapher.h"
#include "ExtFileDialog.h"
#include "PlotImageExport.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "VelotraSettings.h"
#include "VelotraTestSupport.h"
#include "support_screens.h"

namespace {

QString home() { return velotra_test::privateHome(); }

// A plot with one curve, drawn once at 800 x 600.
void fillPlot(CGrapher& plot) {
  double x[50], y[50];
  for (int i = 0; i < 50; ++i) {
    x[i] = i;
    y[i] = 100.0 + 80.0 * std::exp(-0.5 * (i - 25) * (i - 25) / 9.0);
  }
  plot.setCurveData(x, y, 50, 0, 0);
  QImage image(800, 600, QImage::Format_RGB32);
  QPainter p(&image);
  plot.draw(&p, 800, 600);
}

// The file dialog's own widgets, as the user sees them.
QLineEdit* fileNameEdit(QDialog* d) { return d->findChild<QLineEdit*>("fileNameEdit"); }

// As the user does it: arrow keys on the file-type box.
void chooseFilter(QFileDialog* d, int index) {
  auto* combo = d->findChild<QComboBox*>("fileTypeCombo");
  QVERIFY(combo);
  while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
  while (combo->currentIndex() > index) QTest::keyClick(combo, Qt::Key_Up);
}

// As the user types a file name.
void typeFileName(QFileDialog* d, const QString& name) {
  fileNameEdit(d)->clear();
  QTest::keyClicks(fileNameEdit(d), name);
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName("TOLMIRA");
    QCoreApplication::setApplicationName("Velotra");
    QVERIFY(updateFileSavingDirs(defaultSavingRoot(), true));
  }
  void init() { VelotraSettings().remove("imageexport"); }

  void extFileDialogBoxes() {
    ExtFileDialog d(nullptr, 7);
    QVERIFY(d.testOption(QFileDialog::DontUseNativeDialog));
    QVERIFY(!(d.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(d.checkBoxCount(), 5);
    QCOMPARE(d.findChildren<QCheckBox*>(QRegularExpression("^checkBox\\d$")).size(), 5);
    d.setCheckBoxText(5, "beyond");
    d.setCheckBoxChecked(5, true);
    QVERIFY(!d.isCheckBoxChecked(5));
    QVERIFY(!d.isCheckBoxChecked(-1));
    d.setCheckBoxText(4, "Apply to all open");
    QCOMPARE(d.findChild<QCheckBox*>("checkBox4")->text(), QStringLiteral("Apply to all open"));

    QSignalSpy toggled(&d, &ExtFileDialog::checkBoxToggled);
    d.setCheckBoxChecked(1, true);
    d.setCheckBoxChecked(1, true);  // no change, no signal
    d.findChild<QCheckBox*>("checkBox2")->click();
    QCOMPARE(toggled.count(), 2);
    QVERIFY(d.isCheckBoxChecked(1) && d.isCheckBoxChecked(2));
    d.setCheckBoxEnabled(2, false);
    QVERIFY(!d.findChild<QCheckBox*>("checkBox2")->isEnabled());

    // Both rows stand below Qt's own, the identifier row last.
    auto* grid = qobject_cast<QGridLayout*>(d.layout());
    QVERIFY(grid);
    QCOMPARE(grid->itemAtPosition(grid->rowCount() - 1, 0)->widget()->objectName(), QStringLiteral("identifierRow"));
    QCOMPARE(grid->itemAtPosition(grid->rowCount() - 2, 0)->widget()->objectName(), QStringLiteral("checkBoxRow"));
  }

  void extFileDialogIdentifier() {
    ExtFileDialog d(nullptr, 0);
    QCOMPARE(d.checkBoxCount(), 0);
    auto* label = d.findChild<QLabel*>("identifierLabel");
    auto* edit = d.findChild<QLineEdit*>("identifierLineEdit");
    QVERIFY(label && edit);
    QVERIFY(!label->isVisibleTo(&d) && !edit->isVisibleTo(&d));
    d.setLineEditVisible(true);
    QVERIFY(label->isVisibleTo(&d) && edit->isVisibleTo(&d));
    d.setLabelText("Calibration ID:");
    d.setLineEditToolTip("Identifies the calibration");
    QCOMPARE(label->toolTip(), edit->toolTip());
    d.setLineEditEnabled(false);
    QVERIFY(!edit->isEnabled() && label->isEnabled());
    d.setLineEditEnabled(true);
    d.setLineEditReadOnly(true);
    QVERIFY(edit->isReadOnly());
    d.setLineEditReadOnly(false);
    d.setLineEditStyleSheet("QLineEdit { font-weight: bold; }");
    QCOMPARE(edit->styleSheet(), QStringLiteral("QLineEdit { font-weight: bold; }"));

    // A caller runs it through the seam and reads the answer afterwards.
    ScopedPrompts p;
    p.scripted.pushDialog(QDialog::Accepted, [](QDialog* dialog) {
      QTest::keyClicks(dialog->findChild<QLineEdit*>("identifierLineEdit"), "HPGe-2 2024");
    });
    d.setLineEditText("old");
    edit->selectAll();
    QCOMPARE(prompts().exec(&d), int(QDialog::Accepted));
    QCOMPARE(d.lineEditText(), QStringLiteral("HPGe-2 2024"));
  }

  void imageSizeCoupling() {
    SavePlotFileDialog d(nullptr);
    auto* w = d.findChild<QSpinBox*>("spinBoxWidth");
    auto* h = d.findChild<QSpinBox*>("spinBoxHeight");
    QVERIFY(w && h && d.isKeepAspectRatio());
    d.setImageSize(800, 600);
    QCOMPARE(d.imageSize(), QSize(800, 600));
    w->setValue(1000);
    QCOMPARE(h->value(), 750);
    h->setValue(601);  // 601 * 4/3 = 801.33, cut toward zero
    QCOMPARE(w->value(), 801);
    d.setKeepAspectRatio(false);
    w->setValue(100);
    QCOMPARE(h->value(), 601);
    // Checked again, the plot's ratio holds, not that of the edited sizes.
    d.setKeepAspectRatio(true);
    w->setValue(400);
    QCOMPARE(h->value(), 300);
    d.setImageSize(0, 0);  // a plot never drawn
    QCOMPARE(d.imageSize(), QSize(1, 1));
    d.setKeepAspectRatioEnabled(false);
    QVERIFY(!d.isKeepAspectRatioEnabled());
  }

  void plotImageExport() {
    ScopedPrompts p;
    CGrapher plot;
    fillPlot(plot);
    const QSize plotSize = plot.getGraphSize(0);
    QVERIFY(plotSize.width() > 0 && plotSize.height() > 0);
    const QString root = defaultSavingRoot();

    QString name = "/data/run1.v2.gxml";
    QVERIFY(!exportPlotImage(name, nullptr, nullptr));
    QCOMPARE(p.scripted.asked().size(), 0);

    // First export: png, in the saving root, the plot's size; the user
    // switches to bmp, types a name and a width.
    p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* dialog) {
      auto* d = static_cast<SavePlotFileDialog*>(dialog);
      QCOMPARE(d->windowTitle(), QStringLiteral("Save plot as an image"));
      QCOMPARE(fileNameEdit(d)->text(), QStringLiteral("run1_Plot.png"));
      QCOMPARE(QDir(d->directory()).absolutePath(), root);
      QCOMPARE(d->selectedNameFilter(), QStringLiteral("Portable Network Graphics (*.png)"));
      QCOMPARE(d->imageSize(), plotSize);
      QVERIFY(d->isKeepAspectRatio());
      chooseFilter(d, 2);
      QCOMPARE(d->defaultSuffix(), QStringLiteral("bmp"));
      typeFileName(d, "spectrum plot");
      d->findChild<QSpinBox*>("spinBoxWidth")->setValue(400);
    });
    QVERIFY(exportPlotImage(name, &plot, nullptr));
    QCOMPARE(name, root + "/spectrum plot.bmp");
    QCOMPARE(QImageReader(name).format(), QByteArray("bmp"));
    const QImage saved(name);
    QCOMPARE(saved.width(), 400);
    QCOMPARE(saved.height(), int(400.0 * plotSize.height() / plotSize.width()));
    int drawn = 0;  // the plot was painted, not only the white ground
    for (int y = 0; y < saved.height(); ++y)
      for (int x = 0; x < saved.width(); ++x) drawn += saved.pixel(x, y) != qRgb(255, 255, 255);
    QVERIFY(drawn > 100);
    QCOMPARE(VelotraSettings().value("imageexport/fileformat").toString(), QStringLiteral("bmp"));

    // The next export starts with bmp; cancelling stores nothing.
    p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* dialog) {
      auto* d = static_cast<QFileDialog*>(dialog);
      QCOMPARE(d->selectedNameFilter(), QStringLiteral("Windows Bitmap (*.bmp)"));
      QCOMPARE(fileNameEdit(d)->text(), QStringLiteral("spectrum plot_Plot.bmp"));
    });
    QVERIFY(!exportPlotImage(name, &plot, nullptr));

    // A stored "PNG" is no known format: png.
    VelotraSettings().setValue("imageexport/fileformat", "PNG");
    p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* dialog) {
      QCOMPARE(static_cast<QFileDialog*>(dialog)->selectedNameFilter(),
               QStringLiteral("Portable Network Graphics (*.png)"));
    });
    QVERIFY(!exportPlotImage(name, &plot, nullptr));
  }

  void plotImageExportFailure() {
    ScopedPrompts p;
    CGrapher plot;
    fillPlot(plot);
    QString name = "run2.gxml";
    const QString target = home() + "/no/such/folder/x.png";
    // Pasted into the name box (typing a folder path makes the dialog walk it).
    p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* dialog) { fileNameEdit(dialog)->setText(target); });
    QVERIFY(!exportPlotImage(name, &plot, nullptr));
    QCOMPARE(name, target);
    QCOMPARE(p.scripted.asked().last().kind, QStringLiteral("message"));
    QVERIFY(p.scripted.asked().last().text.startsWith("Plot image could not be saved..."));
    QVERIFY(p.scripted.asked().last().text.contains(target));
    QVERIFY(!VelotraSettings().contains("imageexport/fileformat"));
  }

  void aboutShowsTheProgramVersion() {
    QCoreApplication::setApplicationVersion("1.6.2.1");
    About a;
    QCOMPARE(a.objectName(), QStringLiteral("About"));
    QCOMPARE(a.windowTitle(), QStringLiteral("About Velotra"));
    QCOMPARE(a.size(), QSize(535, 429));
    auto* text = a.findChild<QTextEdit*>("textEdit_2");
    QVERIFY(text);
    QVERIFY(text->isEnabled() && text->isReadOnly());  // the licences can be copied
    const QString shown = text->toPlainText();
    QVERIFY2(shown.contains("Velotra release 1.6.2.1"), qPrintable(shown));
    QVERIFY(!shown.contains("1.6.0"));
    // The day of the build: not a fixed date, not after today, and not before
    // this test program was linked (it is linked after the date is written).
    QVERIFY(!shown.contains("05/03/2023"));
    const QDate built = QDate::fromString(About::buildDate(), Qt::ISODate);
    QVERIFY2(built.isValid(), qPrintable(About::buildDate()));
    QVERIFY(shown.contains("Built on " + About::buildDate()));
    QVERIFY(built <= QDate::currentDate());
    QVERIFY(built >=
            QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date().addDays(-1));
    // The libraries the program links or is built with, each with its
    // licence, and the version of the Qt it runs on.
    for (const char* named :
         {"Qt", "GNU LGPL version 3", "Qt Charts", "GNU GPL version 3", "libsodium", "ISC licence",
          "zlib", "zlib licence", "QCustomPlot", "GNU GPL version 3 or later", "Eigen",
          "Mozilla Public License 2.0", "RapidXml", "Boost Software License 1.0 or MIT"})
      QVERIFY2(shown.contains(QLatin1String(named)), named);
    QVERIFY(shown.contains(QLatin1String(qVersion())));
    QVERIFY(text->toHtml().contains(":/main/appicon_small.png"));

    // Without a version on the application object, the build's own.
    QCoreApplication::setApplicationVersion(QString());
    QCOMPARE(About::programVersion(), QStringLiteral("1.6.2.1"));

    // Two at once are independent; each closes by its own Close button.
    QWidget window;
    auto* first = new About(&window);
    auto* second = new About(&window);
    first->show();
    second->show();
    auto* box = first->findChild<QDialogButtonBox*>();
    QVERIFY(box && box->button(QDialogButtonBox::Close));
    box->button(QDialogButtonBox::Close)->click();
    QVERIFY(!first->isVisible());
    QVERIFY(second->isVisible());
    QCoreApplication::setApplicationVersion("1.6.2.1");
  }

  void menuShowsTheToolTipUnderThePointer() {
    myMenu menu("Tags");
    QAction* date = menu.addAction("_TABDATE");
    date->setToolTip("Reports the current date/time");
    menu.addSeparator();
    QAction* blank = menu.addAction("blank");
    blank->setToolTip("   ");
    QAction* plain = menu.addAction("_TABLOGO");
    menu.popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));

    auto moveTo = [&](QAction* a) {
      const QPoint at = menu.actionGeometry(a).center();
      for (int i = 0; i < 2; ++i) {  // the first move makes the entry active
        QMouseEvent move(QEvent::MouseMove, at, menu.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&menu, &move);
      }
    };
    moveTo(date);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Reports the current date/time"));
    moveTo(plain);  // no tool tip of its own: its text
    QCOMPARE(QToolTip::text(), QStringLiteral("_TABLOGO"));
    moveTo(blank);  // only blanks: none
    QTRY_VERIFY(!QToolTip::isVisible());
  }

  void pictures() {
    if (!screensWanted()) QSKIP("set VELOTRA_SCREENS (with a real display) to save pictures");
    QCoreApplication::setApplicationVersion("1.6.2.1");
    About about;
    QVERIFY(saveScreen(&about, "about"));
    about.hide();

    const QString folder = savingFolderOf("Calibrations");
    for (const char* f : {"HPGe-2_2024.gcal", "NaI-3x3.gcal", "LaBr3.gcal", "run1.gxml"}) {
      QFile file(folder + "/" + f);
      file.open(QIODevice::WriteOnly);
    }
    ExtFileDialog load(nullptr, 2);
    load.setWindowTitle("Load calibration");
    load.setDirectory(folder);
    load.setNameFilters({"Energy and FWHM calibration (*.gcal)", "Document (*.gxml)"});
    load.setCheckBoxText(0, "Energy and FWHM calibration");
    load.setCheckBoxText(1, "Efficiency calibration");
    load.setCheckBoxChecked(0, true);
    load.setLabelText("Calibration ID:");
    load.setLineEditText("HPGe-2 2024");
    load.setLineEditReadOnly(true);
    load.setLineEditStyleSheet("QLineEdit { font-weight: bold; }");
    load.setLineEditVisible(true);
    QVERIFY(saveScreen(&load, "ext_file_dialog"));
    load.hide();

    SavePlotFileDialog plotDialog(nullptr);
    plotDialog.setWindowTitle("Save plot as an image");
    plotDialog.setAcceptMode(QFileDialog::AcceptSave);
    plotDialog.setDirectory(defaultSavingRoot());
    plotDialog.setNameFilters({"Portable Network Graphics (*.png)", "Windows Bitmap (*.bmp)"});
    plotDialog.selectFile("run1_Plot.png");
    plotDialog.setImageSize(1600, 900);
    QVERIFY(saveScreen(&plotDialog, "save_plot_dialog"));
  }
};

QTEST_MAIN(DialogsTest)
#include "test_dialogs.moc"
