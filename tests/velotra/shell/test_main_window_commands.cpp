// The main window's commands on real documents (the demo spectrum), driven
// through their real dialogs offscreen: every file dialog and box is
// answered through the prompts seam.
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QToolButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QGridLayout>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include "BatchItems.h"
#include "Board.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "ModelParameter.h"
#include "ExtFileDialog.h"
#include "FileKinds.h"
#include "GxmlMask.h"
#include "LogBook.h"
#include "DetectorSearch.h"
#include "EnergyCalibrationDialog.h"
#include "MainWindow.h"
#include "ui_DetectorSearch.h"
#include "ui_custom_dialog.h"
#include "Prompts.h"
#include "ReportPrinter.h"
#include "SavingFolders.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "VelotraSettings.h"
#include "cNukeLib.h"
#include "gx.h"
#include "support_device.h"
#include "support_process.h"

namespace {

void setSetting(const QString& key, const QVariant& value) {
  VelotraSettings s;
  s.setValue(key, value);
}

QVariant setting(const QString& key) {
  VelotraSettings s;
  return s.value(key);
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fills a file dialog as a user would: a filter chosen, a name typed.
std::function<void(QDialog*)> choose(const QString& file, const QString& filter = QString()) {
  return [file, filter](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    QVERIFY(fd);
    if (!filter.isEmpty()) {
      fd->selectNameFilter(filter);
      emit fd->filterSelected(filter);
    }
    fd->selectFile(file);
  };
}

// Rights: everything but the listed codes, with users support on.
void signInWithout(std::initializer_list<int> missing) {
  setSetting(QStringLiteral("preferences/program/usersSupport"), true);
  userSession().applyUsersSupport(true);
  UserRights rights = UserRights::allButSignedIn();
  for (int c : missing) rights.set(c, false);
  stUserData user;
  user.id = 7;
  user.username = QStringLiteral("analyst");
  user.credentials = rights.toCredentials();
  userSession().signIn(user);
}

// The text of a PDF's pages, as pdftotext reads them.
QStringList pdfPages(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  // The type's "fi" comes back as its ligature.
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput())
                          .replace(QChar(0xFB01), QStringLiteral("fi"))
                          .split(QLatin1Char('\f'));
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

// Runs print (a report command with the preview on) and gives the pages
// the preview showed, printed from it into a PDF as its Print button
// would, with how many pages the preview itself counted.
QStringList previewedPages(ScopedPrompts& p, const QString& pdf, const std::function<void()>& print,
                           int* counted = nullptr) {
  p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
    auto* preview = qobject_cast<QPrintPreviewDialog*>(d);
    QVERIFY(preview);
    d->show();  // makes its pages
    if (counted) *counted = d->findChild<QPrintPreviewWidget*>()->pageCount();
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageLayout(preview->printer()->pageLayout());
    emit preview->paintRequested(&printer);
    d->hide();
  });
  print();
  return pdfPages(pdf);
}

}  // namespace

class MainWindowCommandsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

  // A copy of the demo spectrum under the given name, opened in the window.
  TovrinSplitWidget* openDemo(MainWindow& w, const QString& name) {
    const QString path = dir.filePath(name);
    QFile::remove(path);
    if (!QFile::copy(proc::demoSpectrum(), path)) return nullptr;
    if (w.openFile(path) != 0) return nullptr;
    return w.currentView();
  }

 private slots:
  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    userSession().applyUsersSupport(false);
    setSetting(QStringLiteral("default_saving_dirs/root"), dir.path());
  }

  // Save as: the proposed name keeps the whole base name; the format
  // follows the suffix whatever its case; a suffix without a writer fails
  // with a message and leaves the view and the disk as they were.
  void saveAsNamesAndSuffixes() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openDemo(w, QStringLiteral("a.2024.spe"));
    QVERIFY(view);

    QString proposed;
    p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
      proposed = static_cast<QFileDialog*>(d)->selectedFiles().value(0);
    });
    w.saveAs();
    QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("a.2024.gxml"));

    p.scripted.pushDialog(QDialog::Accepted, choose(dir.filePath("b.foo")));
    QVERIFY(!w.saveDocumentAs(view));
    QVERIFY(!QFile::exists(dir.filePath("b.foo")));
    QCOMPARE(view->getFileName(), dir.filePath("a.2024.spe"));
    QVERIFY(p.scripted.asked().last().text.contains(QStringLiteral("b.foo")));
    QVERIFY(w.statusText().contains(QStringLiteral("red")));

    // Upper case: written as GXML, and the view is bound to the new file.
    p.scripted.pushDialog(QDialog::Accepted, choose(dir.filePath("C.GXML")));
    QVERIFY(w.saveDocumentAs(view));
    QCOMPARE(view->getFileName(), dir.filePath("C.gxml"));
    QVERIFY(fileBytes(dir.filePath("C.gxml")).contains("TOVRIN"));

    // A text file cannot hold the calibration: the user hears it first,
    // and a cancel writes nothing.
    p.scripted.pushDialog(QDialog::Accepted, choose(dir.filePath("C.txt"), QStringLiteral("Plain text format (*.txt)")));
    p.scripted.pushButton(QMessageBox::Cancel);
    QVERIFY(!w.saveDocumentAs(view));
    QVERIFY(!QFile::exists(dir.filePath("C.txt")));
    QCOMPARE(p.scripted.asked().last().icon, QMessageBox::Warning);
    QVERIFY2(p.scripted.asked().last().text.contains(QStringLiteral("the energy calibration")),
             qPrintable(p.scripted.asked().last().text));
    QCOMPARE(view->getFileName(), dir.filePath("C.gxml"));

    // Saved anyway: an export leaves the view on its document; the next
    // dialog proposes the text format.
    p.scripted.pushDialog(QDialog::Accepted, choose(dir.filePath("C.txt"), QStringLiteral("Plain text format (*.txt)")));
    p.scripted.pushButton(QMessageBox::Save);
    QVERIFY(w.saveDocumentAs(view));
    QVERIFY(QFile::exists(dir.filePath("C.txt")));
    QCOMPARE(view->getFileName(), dir.filePath("C.gxml"));
    QCOMPARE(setting(QStringLiteral("lastSavedFile/fileformat")).toString(), QStringLiteral("txt"));
    QString filter;
    p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
      filter = static_cast<QFileDialog*>(d)->selectedNameFilter();
      proposed = static_cast<QFileDialog*>(d)->selectedFiles().value(0);
    });
    w.saveAs();
    QCOMPARE(filter, QStringLiteral("Plain text format (*.txt)"));
    QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("C.txt"));

    // Save now writes in place, without a dialog.
    const int asked = p.scripted.asked().size();
    w.save();
    QCOMPARE(p.scripted.asked().size(), asked);
  }

  // Every kind the open command reads, and a damaged file of each: a clear
  // message, no view, the file untouched.
  void openRoundTripsAndBadFiles() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openDemo(w, QStringLiteral("round.spe"));
    QVERIFY(view);
    for (const QString& ext : {QStringLiteral("gxml"), QStringLiteral("spe"), QStringLiteral("txt"), QStringLiteral("zxml")}) {
      const QString out = dir.filePath(QStringLiteral("round_out.") + ext);
      QVERIFY2(view->saveFile(out), qPrintable(ext));
      QCOMPARE(w.openFile(out), 0);
      int channels = 0;
      QCOMPARE(gxSPCGetNoChannels(w.currentView()->gxHandle, &channels), 0);
      int expected = 0;
      gxSPCGetNoChannels(view->gxHandle, &expected);
      QCOMPARE(channels, expected);
    }
    const int views = w.findChildren<QMdiSubWindow*>().size();
    for (const QString& ext : {QStringLiteral("gxml"), QStringLiteral("spe"), QStringLiteral("chn"), QStringLiteral("cnf"),
                              QStringLiteral("n42"), QStringLiteral("zxml")}) {
      const QString bad = dir.filePath(QStringLiteral("bad.") + ext);
      QFile f(bad);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("\x01\x02 not a spectrum <TOVRIN");
      f.close();
      const QByteArray before = fileBytes(bad);
      p.scripted.clearAsked();
      QCOMPARE(w.openFile(bad), -301);
      QCOMPARE(p.scripted.asked().size(), 1);
      QVERIFY(p.scripted.asked()[0].text.startsWith(QStringLiteral("Failed to open file")));
      QCOMPARE(fileBytes(bad), before);
    }
    QCOMPARE(w.findChildren<QMdiSubWindow*>().size(), views);

    // What the reader noted of a file it read stands above the plot until
    // closed, is in the log book's entry of the opening, and is told at
    // once where it changes the results (a start unknown); the status keeps
    // to a short line.
    const QString noStart = dir.filePath(QStringLiteral("no_start.spe"));
    QVERIFY(QFile::copy(QStringLiteral(VELOTRA_PROJECT_ROOT "/tests/harlin/data/exchange/spe_no_start.spe"), noStart));
    signInWithout({});  // the log book is written
    p.scripted.clearAsked();
    QCOMPARE(w.openFile(noStart), 0);
    QCOMPARE(
        w.statusText(),
        QStringLiteral(
            "Spectrum file opened successfully; what its import noted is shown above the plot"));
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].icon, QMessageBox::Warning);
    QVERIFY2(p.scripted.asked()[0].text.contains(QStringLiteral("no_start.spe was opened")) &&
                 p.scripted.asked()[0].text.contains(QStringLiteral("the start is unknown")),
             qPrintable(p.scripted.asked()[0].text));
    auto* notice = w.currentView()->findChild<QWidget*>(QStringLiteral("importNotice"));
    QVERIFY(notice && notice->isVisibleTo(w.currentView()));
    QVector<LogBookEntry> logged;
    QVERIFY(readLogBook(logBookPath(), &logged));
    QVERIFY(!logged.isEmpty() && logged.last().fileName == noStart);
    QVERIFY2(logged.last().comments.contains(QStringLiteral("the start is unknown")),
             qPrintable(logged.last().comments));
    const QString noticed = notice->findChild<QLabel*>(QStringLiteral("importNoticeText"))->text();
    QVERIFY2(
        noticed.contains(QStringLiteral("the start is unknown")) && !noticed.contains(dir.path()),
        qPrintable(noticed));
    QTest::mouseClick(notice->findChild<QToolButton*>(QStringLiteral("importNoticeClose")),
                      Qt::LeftButton);
    QVERIFY(!notice->isVisibleTo(w.currentView()));
    // A note that changes nothing is not asked about: lines of a header
    // that are not read.
    const QString header = dir.filePath(QStringLiteral("header.txt"));
    QFile h(header);
    QVERIFY(h.open(QIODevice::WriteOnly));
    h.write("Operator: AB\n1\n2\n3\n");
    h.close();
    p.scripted.clearAsked();
    QCOMPARE(w.openFile(header), 0);
    QVERIFY(p.scripted.asked().isEmpty());
    notice = w.currentView()->findChild<QWidget*>(QStringLiteral("importNotice"));
    QVERIFY(notice && notice->isVisibleTo(w.currentView()));
    QVERIFY(notice->findChild<QLabel*>(QStringLiteral("importNoticeText"))
                ->text()
                .contains(QStringLiteral("Operator: AB")));
  }

  // An SPE file holds the energy calibration's coefficients, not the
  // deviation pairs an N42 file gave with them: the user hears it before
  // anything is written; a document without pairs is saved unasked.
  void saveAsSpeTellsOfDeviationPairs() {
    ScopedPrompts p;
    MainWindow w(false);
    const QString n42 = dir.filePath(QStringLiteral("pairs.n42"));
    QFile::remove(n42);
    QVERIFY(QFile::copy(QStringLiteral(VELOTRA_PROJECT_ROOT
                                       "/tests/harlin/data/exchange/n42_deviation_pairs_hand.n42"),
                        n42));
    QCOMPARE(w.openFile(n42), 0);
    const auto messages = [&p] {
      int n = 0;
      for (const auto& a : p.scripted.asked()) n += a.kind == QLatin1String("message");
      return n;
    };
    const QString spe = QStringLiteral("IAEA SPE format (*.spe)");
    p.scripted.pushDialog(QDialog::Accepted,
                          choose(dir.filePath(QStringLiteral("pairs.spe")), spe));
    p.scripted.pushButton(QMessageBox::Cancel);
    QVERIFY(!w.saveDocumentAs(w.currentView()));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pairs.spe"))));
    QVERIFY2(
        p.scripted.asked().last().text.contains(QStringLiteral(
            "the deviation pairs of the energy calibration (without them its energies differ by up "
            "to 0.6 keV)")),
        qPrintable(p.scripted.asked().last().text));
    TovrinSplitWidget* demo = openDemo(w, QStringLiteral("no_pairs.spe"));
    QVERIFY(demo);
    const int before = messages();
    p.scripted.pushDialog(QDialog::Accepted,
                          choose(dir.filePath(QStringLiteral("no_pairs_out.spe")), spe));
    QVERIFY(w.saveDocumentAs(demo));
    QCOMPARE(messages(), before);
  }

  // The export writes UTF-8 with a charset, takes the format from the name
  // the user ends with, and reports a failure keeping the older file.
  void reportExport() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openDemo(w, QStringLiteral("sample.b.spe"));
    QVERIFY(view);
    // The sample section shows the identifier, characters beyond Latin-1 and all.
    QCOMPARE(gxSAMSetSampleID(view->gxHandle, QStringLiteral("Soil \u00b5Bq/m\u00b3 \u00b1 4")), 0);
    view->showReport(32);

    QString proposed, filter;
    p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* d) {
      auto* fd = static_cast<QFileDialog*>(d);
      proposed = fd->selectedFiles().value(0);
      filter = fd->selectedNameFilter();
      fd->selectFile(dir.filePath("r.html"));
    });
    w.exportReport();
    QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("sample_Report.html"));
    QCOMPARE(QFileInfo(proposed).absolutePath(), dir.path());
    QCOMPARE(filter, QStringLiteral("Hyper Text Markup Language (*.html)"));
    const QByteArray html = fileBytes(dir.filePath("r.html"));
    QVERIFY(QString::fromUtf8(html).contains(QRegularExpression(QStringLiteral("charset=\"?utf-8"))));
    QVERIFY(html.contains(QStringLiteral("\u00b5Bq/m\u00b3").toUtf8()));
    QVERIFY(html.contains(QStringLiteral("\u00b1 4").toUtf8()));

    // "x.pdf" typed under the HTML filter is a PDF.
    p.scripted.pushDialog(QDialog::Accepted, choose(dir.filePath("x.pdf")));
    w.exportReport();
    QVERIFY(fileBytes(dir.filePath("x.pdf")).startsWith("%PDF"));
    QCOMPARE(setting(QStringLiteral("reportexport/fileformat")).toString(), QStringLiteral("pdf"));
    // Kept for a look when asked (VELOTRA_SCREENS names a folder).
    const QString screens = qEnvironmentVariable("VELOTRA_SCREENS");
    if (!screens.isEmpty())
      for (const QString& f : {QStringLiteral("r.html"), QStringLiteral("x.pdf")}) {
        QFile::remove(screens + QStringLiteral("/report_export_") + f);
        QFile::copy(dir.filePath(f), screens + QStringLiteral("/report_export_") + f);
      }

    // A folder that does not exist: a message, and the format not stored.
    const QString nowhere = dir.filePath("missing/keep.html");
    p.scripted.clearAsked();
    p.scripted.pushDialog(QDialog::Accepted, choose(nowhere, QStringLiteral("Hyper Text Markup Language (*.html)")));
    w.exportReport();
    QVERIFY(!QFile::exists(nowhere));
    QVERIFY(p.scripted.asked().last().text.contains(QStringLiteral("could not be exported")));
    QCOMPARE(setting(QStringLiteral("reportexport/fileformat")).toString(), QStringLiteral("pdf"));
  }

  // One report on screen and on paper: the preview's pages are the filed
  // PDF's, the identity box and the running head on them, the file dialog
  // gone and a progress dialog up while the PDF is made. "Print current
  // report" after the calibration dialog was cancelled prints the analysis
  // report, which the pane shows again; a section chosen from the report
  // menu prints as chosen.
  void oneReportOnScreenAndOnPaper() {
    ScopedPrompts p;
    setSetting(QStringLiteral("reports/reportType"), 1);
    setSetting(QStringLiteral("reports/showPreview"), true);
    MainWindow w(false);
    const auto action = [&w](const char* name) { return w.findChild<QAction*>(QLatin1String(name)); };
    TovrinSplitWidget* view = openDemo(w, QStringLiteral("paper.spe"));
    QVERIFY(view && view->fullAnalysis(false, false));
    QCOMPARE(gxSAMSetSampleID(view->gxHandle, QStringLiteral("Soil 7")), 0);
    QCOMPARE(gxMESSetID(view->gxHandle, QStringLiteral("M-7")), 0);
    view->buildTemplateReport();

    const QString filed = dir.filePath("paper_Report.pdf");
    bool progressShown = false, dialogGone = false;
    p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* d) {
      choose(filed)(d);
      // While the PDF is made: the dialog closed, a progress dialog up.
      QTimer::singleShot(0, &w, [&, d] {
        dialogGone = !d->isVisible();
        for (QWidget* top : QApplication::topLevelWidgets())
          if (auto* progress = qobject_cast<QProgressDialog*>(top); progress && progress->isVisible())
            progressShown = progress->labelText().contains(QStringLiteral("paper_Report.pdf"));
      });
    });
    w.exportReport();
    QVERIFY(progressShown && dialogGone);
    const QStringList pdf = pdfPages(filed);
    QVERIFY2(pdf.size() > 1, qPrintable(QString::number(pdf.size())));
    // The preview's pages are made behind a progress dialog too.
    QString preparing;
    QTimer::singleShot(0, &w, [&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<QProgressDialog*>(top); progress && progress->isVisible())
          preparing = progress->labelText();
    });
    int counted = 0;
    const QStringList preview = previewedPages(
        p, dir.filePath("preview.pdf"), [&] { action("printReportAct")->trigger(); }, &counted);
    QCOMPARE(preparing, QStringLiteral("Preparing the print preview..."));
    QCOMPARE(counted, pdf.size());
    QCOMPARE(preview, pdf);
    for (int i = 0; i < pdf.size(); ++i)
      QVERIFY2(pdf[i].contains(QStringLiteral("Sample: Soil 7 \u00b7 Spectrum file: paper.spe \u00b7 "
                                              "Measurement: M-7, started ")) &&
                   pdf[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pdf.size())),
               qPrintable(pdf[i].left(300)));
    QVERIFY(pdf[0].contains(QStringLiteral("Spectrum file:")));  // the identity box
    QVERIFY(pdf.join(QString()).contains(QStringLiteral("Sample report")));
    // Kept for a look when asked (VELOTRA_SCREENS names a folder).
    if (const QString screens = qEnvironmentVariable("VELOTRA_SCREENS"); !screens.isEmpty())
      for (const QString& f : {QStringLiteral("paper_Report.pdf"), QStringLiteral("preview.pdf")}) {
        QFile::remove(screens + QStringLiteral("/report_") + f);
        QFile::copy(dir.filePath(f), screens + QStringLiteral("/report_") + f);
      }

    // The calibration dialog opened from its menu and cancelled leaves its
    // section in the pane; the analysis report is what prints.
    action("energyCalibrationAct")->trigger();
    auto* calibration = w.findChild<EnergyCalibrationDialog*>();
    QVERIFY(calibration && calibration->isVisible());
    calibration->findChild<QDialogButtonBox*>(QStringLiteral("buttonBoxOkCancel"))
        ->button(QDialogButtonBox::Cancel)
        ->click();
    QVERIFY(!calibration->isVisible());
    QCOMPARE(view->lastReportCode(), 5);
    QVERIFY(!view->reportDocument(false)->toPlainText().contains(QStringLiteral("Sample report")));
    const QStringList printed = previewedPages(p, dir.filePath("after cancel.pdf"),
                                               [&] { action("printReportAct")->trigger(); });
    QCOMPARE(printed.size(), pdf.size());
    QVERIFY(printed.join(QString()).contains(QStringLiteral("Sample report")));
    QVERIFY(view->reportDocument(false)->toPlainText().contains(QStringLiteral("Sample report")));

    // A section chosen from the report menu is the report printed.
    action("reportSampleAct")->trigger();
    const QStringList chosen = previewedPages(p, dir.filePath("chosen.pdf"),
                                              [&] { action("printReportAct")->trigger(); });
    QCOMPARE(chosen.size(), 1);
    QVERIFY(chosen[0].contains(QStringLiteral("Sample report")));
    QVERIFY(!chosen[0].contains(QStringLiteral("Detector report")));
    setSetting(QStringLiteral("reports/showPreview"), false);
  }

  // The page set-up: what a preview leaves is what the next print uses; a
  // margins list of other than four numbers is not applied.
  void printerSetUp() {
    ScopedPrompts p;
    MainWindow w(false);
    QVERIFY(openDemo(w, QStringLiteral("print.spe")));
    setSetting(QStringLiteral("reports/showPreview"), true);
    p.scripted.pushDialog(QDialog::Accepted, [](QDialog* d) {
      auto* preview = qobject_cast<QPrintPreviewDialog*>(d);
      QVERIFY(preview);
      QPrinter* printer = preview->printer();
      printer->setPageOrientation(QPageLayout::Landscape);
      printer->setPageSize(QPageSize(QPageSize::Letter));
      printer->setPageMargins(QMarginsF(11, 12, 13, 14), QPageLayout::Millimeter);
      QPrinter pdf(QPrinter::HighResolution);
      pdf.setOutputFormat(QPrinter::PdfFormat);
      pdf.setOutputFileName(QDir::temp().filePath(QStringLiteral("velotra-preview.pdf")));
      pdf.setPageLayout(printer->pageLayout());
      emit preview->paintRequested(&pdf);
    });
    w.printReport(false);
    QCOMPARE(setting(QStringLiteral("reports/pageOrientation")).toInt(), 1);
    QCOMPARE(setting(QStringLiteral("reports/pageSize")).toInt(), int(QPageSize::Letter));
    QPrinter next;
    setUpReportPrinter(&next);
    QCOMPARE(next.pageLayout().orientation(), QPageLayout::Landscape);
    QCOMPARE(next.pageLayout().pageSize().id(), QPageSize::Letter);
    const QMarginsF m = next.pageLayout().margins(QPageLayout::Millimeter);
    QCOMPARE(qRound(m.left()), 11);
    QCOMPARE(qRound(m.bottom()), 14);

    setSetting(QStringLiteral("reports/margins"), QVariantList{1, 2, 3});
    setSetting(QStringLiteral("reports/pageSize"), 9999);
    QPrinter short3;
    const QMarginsF before = short3.pageLayout().margins(QPageLayout::Millimeter);
    setUpReportPrinter(&short3);
    QCOMPARE(short3.pageLayout().margins(QPageLayout::Millimeter), before);
    QCOMPARE(short3.pageLayout().pageSize().id(), QPageSize::A4);
  }

  // The coefficient dialog writes back only what was edited, at full
  // precision; a bad entry writes nothing; the FWHM rows f1 and f2 are the
  // square-root and linear pairs.
  void coefficientDialogs() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openDemo(w, QStringLiteral("coeff.spe"));
    QVERIFY(view);
    void* doc = view->gxHandle;
    QCOMPARE(gxCALEnSetCoeff(doc, 0.123456789, 0.01, 0.498765432, 0.001, 1.23456789e-7, 1e-9), 0);
    auto coeffs = [doc] {
      std::array<double, 6> v{};
      gxCALEnGetCoeff(doc, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
      return v;
    };
    const auto stored = coeffs();

    p.scripted.pushDialog(QDialog::Accepted);  // nothing edited
    w.editEnergyCoefficients(true);
    QCOMPARE(coeffs(), stored);
    QVERIFY(view->isDocSaved());

    p.scripted.pushDialog(QDialog::Accepted, [](QDialog* d) {
      d->findChild<QLineEdit*>(QStringLiteral("coefficient2"))->setText(QStringLiteral("0.5"));
    });
    w.editEnergyCoefficients(true);
    auto edited = stored;
    edited[2] = 0.5;
    QCOMPARE(coeffs(), edited);
    QVERIFY(!view->isDocSaved());

    p.scripted.pushDialog(QDialog::Accepted, [](QDialog* d) {
      d->findChild<QLineEdit*>(QStringLiteral("coefficient0"))->setText(QStringLiteral("1,2,3"));
    });
    p.scripted.clearAsked();
    w.editEnergyCoefficients(true);
    QCOMPARE(coeffs(), edited);
    QVERIFY(p.scripted.asked().last().text.contains(QStringLiteral("non-valid")));

    // FWHM: the second row shown (f1) is the square-root term: 0.07 at
    // channel 400 adds 0.07 * 20 to the width, the linear term stays.
    QCOMPARE(gxCALFwhmSetCoeff(doc, 1.0, 0, 0.05, 0, 0.002, 0), 0);
    p.scripted.pushDialog(QDialog::Accepted, [](QDialog* d) {
      auto* grid = static_cast<QGridLayout*>(d->layout());
      static_cast<QLineEdit*>(grid->itemAtPosition(2, 1)->widget())->setText(QStringLiteral("0.07"));
    });
    w.editFwhmCoefficients(true);
    double f[6];
    gxCALFwhmGetCoeff(doc, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    QCOMPARE(f[2], 0.07);
    QCOMPARE(f[4], 0.002);
    double width = 0;
    QCOMPARE(gxCALFwhmGetFwhmValue(doc, 400.0, 0, &width, nullptr), 0);
    QVERIFY(qAbs(width - (1.0 + 0.07 * 20 + 0.002 * 400)) < 1e-9);
  }

  // Partial exports: the kind's extension whatever was typed, the overwrite
  // question, and which identifier changes.
  void partialExports() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openDemo(w, QStringLiteral("part.spe"));
    QVERIFY(view);
    void* doc = view->gxHandle;
    gxGANSetAnalysisID(doc, QStringLiteral("old-model"));
    gxCALEnCalSetID(doc, QStringLiteral("old-cal"));

    p.scripted.pushDialog(QDialog::Accepted, [this](QDialog* d) {
      auto* x = static_cast<ExtFileDialog*>(d);
      QCOMPARE(x->lineEditText(), QStringLiteral("old-model"));
      x->setLineEditText(QStringLiteral("  new-model "));
      x->selectFile(dir.filePath("m.txt"));
    });
    w.exportModel();
    QVERIFY(QFile::exists(dir.filePath("m.gmod")));
    QString id;
    gxGANGetAnalysisID(doc, &id);
    QCOMPARE(id, QStringLiteral("new-model"));

    // Overwrite declined: nothing written, the identifier kept.
    const QByteArray before = fileBytes(dir.filePath("m.gmod"));
    p.scripted.pushDialog(QDialog::Accepted, [this](QDialog* d) {
      static_cast<ExtFileDialog*>(d)->setLineEditText(QStringLiteral("third"));
      static_cast<QFileDialog*>(d)->selectFile(dir.filePath("m.gmod"));
    });
    p.scripted.pushButton(QMessageBox::No);
    w.exportModel();
    gxGANGetAnalysisID(doc, &id);
    QCOMPARE(id, QStringLiteral("new-model"));
    QCOMPARE(fileBytes(dir.filePath("m.gmod")), before);

    // A calibration file carries the new identifier; the document keeps its own.
    p.scripted.pushDialog(QDialog::Accepted, [this](QDialog* d) {
      QCOMPARE(static_cast<QFileDialog*>(d)->nameFilters().size(), 1);  // no efficiency yet
      static_cast<ExtFileDialog*>(d)->setLineEditText(QStringLiteral("file-cal"));
      static_cast<QFileDialog*>(d)->selectFile(dir.filePath("c"));
    });
    w.saveCalibrations();
    gxCALEnCalGetID(doc, &id);
    QCOMPARE(id, QStringLiteral("old-cal"));
    QCOMPARE(getSectionIDsfromFiles({dir.filePath("c.gcal")}, kSectionEnergyCalibration),
             QStringList{QStringLiteral("file-cal")});
  }

  // The calibration-load dialog: the boxes per filter, the identifier
  // preview, and the guard against loading nothing from a document.
  void calibrationLoadDialog() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openDemo(w, QStringLiteral("load.spe"));
    QVERIFY(view);
    gxCALEnCalSetID(view->gxHandle, QStringLiteral("en-3"));
    const QString doc = dir.filePath("load.gxml");
    QVERIFY(view->saveFile(doc));
    QStringList states;
    QString preview;
    p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
      auto* x = static_cast<ExtFileDialog*>(d);
      auto boxes = [x] {
        QString s;
        for (int i = 0; i < 3; ++i) {
          auto* b = x->findChild<QCheckBox*>(QStringLiteral("checkBox%1").arg(i));
          s += QString(b->isChecked() ? "1" : "0") + (b->isEnabled() ? "e" : "d");
        }
        return s;
      };
      const QStringList filters = x->nameFilters();
      for (const QString& f : {filters[1], filters[2], filters[0]}) {
        x->selectNameFilter(f);
        emit x->filterSelected(f);
        states << boxes();
      }
      emit x->currentChanged(doc);
      preview = x->lineEditText();
      emit x->currentChanged(dir.path());
      states << x->lineEditText();
    });
    w.loadCalibration();
    QCOMPARE(states, (QStringList{"1d0d0d", "0d0d1d", "1e0d1e", "Not a calibration file"}));
    // No efficiency calibration in the file: no "; " and no empty part.
    QCOMPARE(preview, QStringLiteral("[Energy/FWHM:] en-3"));

    p.scripted.clearAsked();
    bool rechecked = false;
    p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
      auto* x = static_cast<ExtFileDialog*>(d);
      x->setCheckBoxChecked(0, false);
      x->setCheckBoxChecked(2, false);
      rechecked = x->isCheckBoxChecked(0);
    });
    w.loadCalibration();
    QVERIFY(rechecked);
    int warnings = 0;
    for (const auto& a : p.scripted.asked()) warnings += a.text.contains(QStringLiteral("Nothing selected to be loaded."));
    QCOMPARE(warnings, 1);  // the second box was cleared with the first already re-checked
  }

  // With the saving structure off, switching filters sets the boxes but
  // never moves the dialog; with it on, the kind's folder is taken.
  void loadDialogFolders() {
    ScopedPrompts p;
    MainWindow w(false);
    QVERIFY(openDemo(w, QStringLiteral("folders.spe")));
    QDir(dir.path()).mkpath(QStringLiteral("models"));
    setSetting(QStringLiteral("default_saving_dirs/Spectra"), dir.filePath("models"));
    for (const bool structure : {false, true}) {
      setSetting(QStringLiteral("default_saving_dirs/useStructure"), structure);
      QString start, after;
      bool unlocked = false;
      p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
        auto* x = static_cast<ExtFileDialog*>(d);
        start = x->directory().absolutePath();
        emit x->filterSelected(x->nameFilters().value(1));  // the document filter
        after = x->directory().absolutePath();
        unlocked = x->findChild<QCheckBox*>(QStringLiteral("checkBox2"))->isEnabled();
      });
      w.loadModel();
      QVERIFY(unlocked);
      if (structure)
        QCOMPARE(after, dir.filePath("models"));
      else
        QCOMPARE(after, start);
    }
  }

  // A batch item runs in a hidden view that is gone afterwards; its
  // log-book entry names the batch file; a file that cannot be opened shows
  // one box and is skipped. The outcome goes back to the batch's log.
  void batchItems() {
    ScopedPrompts p;
    MainWindow w(false);
    signInWithout({});
    const QString file = dir.filePath("batch1.spe");
    QFile::remove(file);
    QVERIFY(QFile::copy(proc::demoSpectrum(), file));
    stBatchSettings settings;
    settings.useFullTemplate = false;
    settings.outputFolder = dir.filePath(QStringLiteral("batch-out"));
    QVERIFY(QDir().mkpath(settings.outputFolder));
    stBatchOutcome outcome;
    w.runBatchFile(file, settings, &outcome);
    QVERIFY2(outcome.analysed, qPrintable(outcome.reason));
    QCoreApplication::processEvents();
    QCOMPARE(w.findChildren<TovrinSplitWidget*>().size(), 0);
    QVector<LogBookEntry> entries;
    QVERIFY(readLogBook(logBookPath(), &entries));
    QVERIFY(!entries.isEmpty());
    QCOMPARE(entries.last().actionId, 66);
    QCOMPARE(entries.last().fileName, file);
    QCOMPARE(entries.last().comments, QStringLiteral("File batch analysis successfully executed"));

    // The command's dialog hands every listed file to the window and logs
    // what came back; the window's log-book entry comes once the file's
    // outputs are written.
    const int before = entries.size();
    QString log;
    p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
      d->findChild<QLineEdit*>(QStringLiteral("lineEditFullTemplateFile"))
          ->setText(settings.outputFolder + QStringLiteral("/batch1.gxml"));
      d->findChild<QLineEdit*>(QStringLiteral("lineEditOutputPath"))->setText(dir.filePath(QStringLiteral("batch-out")));
      auto* list = d->findChild<QListWidget*>(QStringLiteral("listWidgetFiles"));
      list->addItems({file, dir.filePath(QStringLiteral("gone.spe"))});
      QMetaObject::invokeMethod(d, "executeBatch", Qt::DirectConnection);
      log = d->findChild<QTextEdit*>(QStringLiteral("textEditRunInfo"))->toPlainText();
    });
    w.findChild<QAction*>(QStringLiteral("batchAnalysisAct"))->trigger();
    QCOMPARE(log.count(QStringLiteral("successfully analyzed")), 1);
    QCOMPARE(log.count(QStringLiteral("not valid file or file doesn't exist")), 1);
    entries.clear();
    QVERIFY(readLogBook(logBookPath(), &entries));
    QCOMPARE(std::count_if(entries.begin() + before, entries.end(),
                           [&](const LogBookEntry& e) {
                             return e.actionId == 66 && e.fileName == file &&
                                    e.comments == QStringLiteral("File batch analysis successfully executed");
                           }),
             1);

    p.scripted.clearAsked();
    entries.clear();
    QVERIFY(readLogBook(logBookPath(), &entries));
    const int logged = entries.size();
    w.runBatchFile(dir.filePath("none.spe"), stBatchSettings(), &outcome);
    QVERIFY(!outcome.analysed);
    QVERIFY(outcome.reason.startsWith(QStringLiteral("Failed to open file:")));
    entries.clear();
    QVERIFY(readLogBook(logBookPath(), &entries));
    QCOMPARE(entries.size(), logged);
    QCOMPARE(p.scripted.asked().size(), 1);
    QVERIFY(p.scripted.asked()[0].text.contains(QStringLiteral("Failed to open file:")));
  }

  // A user without the right cannot reach the command however it is called.
  void commandsCheckTheirRight_data() {
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("command");
    QTest::newRow("save") << 4 << "save";
    QTest::newRow("export report") << 21 << "exportReport";
    QTest::newRow("full analysis") << 15 << "fullAnalysis";
    QTest::newRow("find peaks") << 16 << "findPeaks";
    QTest::newRow("sample") << 33 << "editSample";
    QTest::newRow("connect") << 41 << "searchDevices";
    QTest::newRow("procedure") << 62 << "runProcedure";
  }
  void commandsCheckTheirRight() {
    QFETCH(int, right);
    QFETCH(QString, command);
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openDemo(w, QStringLiteral("rights.gxml.spe"));
    QVERIFY(view);
    signInWithout({right});
    const QString name = view->getFileName();
    p.scripted.clearAsked();
    if (command == "save") w.save();
    if (command == "exportReport") w.exportReport();
    if (command == "fullAnalysis") QVERIFY(!w.fullAnalysis());
    if (command == "findPeaks") w.findPeaks();
    if (command == "editSample") w.editSample();
    if (command == "searchDevices") w.searchDevices();
    if (command == "runProcedure") w.runProcedureFile(proc::demoProcedure(), false, QString());
    QCOMPARE(p.scripted.asked().size(), 1);  // the refusal, and no dialog after it
    QCOMPARE(p.scripted.asked()[0].kind, QStringLiteral("message"));
    QVERIFY(view->isDocSaved());
    QCOMPARE(view->getFileName(), name);
  }

  // The log-book viewer and the users manager need "Signed in" and
  // "Admin" at their entry, not only in the menu: each refusal is one
  // message and no dialog.
  void adminCommandsNeedBothRights_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("manager");
    QTest::newRow("log book, nobody signed in") << false << false;
    QTest::newRow("log book, signed in without Admin") << true << false;
    QTest::newRow("users manager, nobody signed in") << false << true;
    QTest::newRow("users manager, signed in without Admin") << true << true;
  }
  void adminCommandsNeedBothRights() {
    QFETCH(bool, signedIn);
    QFETCH(bool, manager);
    ScopedPrompts p;
    MainWindow w(false);
    if (signedIn) {
      signInWithout({1});
    } else {
      setSetting(QStringLiteral("preferences/program/usersSupport"), true);
      userSession().applyUsersSupport(true);
      userSession().signOut();
    }
    w.updateMenus();
    p.scripted.clearAsked();
    if (manager)
      w.manageUsers();
    else
      w.reviewLogBook();
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].kind, QStringLiteral("message"));
    auto* act = w.findChild<QAction*>(manager ? "userManagerAct" : "reviewLogBookAct");
    QVERIFY(act && !act->isEnabled());
    userSession().signOut();
    userSession().applyUsersSupport(false);
  }

  // A failed connection leaves no view, nothing logged; a good one becomes
  // the active view under its device name.
  void deviceConnection() {
    ScopedPrompts p;
    MainWindow w(false);
    setSetting(QStringLiteral("preferences/program/usersSupport"), false);
    QVERIFY(openDemo(w, QStringLiteral("before.spe")));
    TovrinSplitWidget* before = w.currentView();
    w.setDeviceConnectionRequest(QStringLiteral("usb-9"), 2, QStringLiteral("SN1"), QString(), QString());
    p.scripted.clearAsked();
    QVERIFY(!w.connectDevice());
    QCOMPARE(w.currentView(), before);
    QCOMPARE(w.findChildren<TovrinSplitWidget*>().size(), 1);
    QCOMPARE(p.scripted.asked().size(), 1);
    QVERIFY(p.scripted.asked()[0].text.startsWith(QStringLiteral("Connection to hardware: usb-9 (SN: SN1) could not")));

    QVERIFY(simdevice::connect(w));
    QVERIFY(w.currentView() != before);
    QVERIFY(w.currentView()->getFileName().endsWith(QStringLiteral("_SN_4711")));
    QVERIFY(w.currentView()->isDeviceConnected());
    QVERIFY(w.statusText().contains(
        QStringLiteral("Detector successfully connected (a simulated board")));
    p.scripted.pushButton(QMessageBox::No);  // the acquisition is not kept
    w.disconnectDevice();
    QTRY_COMPARE(w.findChildren<TovrinSplitWidget*>().size(), 1);
    QVERIFY(w.statusText().contains(QStringLiteral("Detector successfully disconnected")));
  }

  // The device search: a scanned channel connected through the dialog
  // becomes a view that holds it.
  void deviceSearchConnects() {
    ScopedPrompts p;
    MainWindow w(false);
    setSetting(QStringLiteral("preferences/program/usersSupport"), false);
    simdevice::add();
    QString emitted;
    p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* d) {
      auto* search = qobject_cast<DetectorSearch*>(d);
      QVERIFY(search);
      QCOMPARE(search->windowTitle(), QStringLiteral("Devices connection"));
      QCOMPARE(search->findDevices(), 1);
      search->form()->tableWidget_VARNDev->selectRow(0);
      search->form()->pushButton_Connect->click();
      emitted = search->connectionPath();
    });
    w.searchDevices();
    QVERIFY(emitted.startsWith(QStringLiteral("channel://")));
    QVERIFY(w.currentView());
    QVERIFY(w.currentView()->isDeviceConnected());
    QVERIFY(w.statusText().contains(QStringLiteral("Detector successfully connected")));
    p.scripted.pushButton(QMessageBox::No);
    w.disconnectDevice();
    QTRY_COMPARE(w.findChildren<TovrinSplitWidget*>().size(), 0);
  }

  // The signal inspector from the Detector menu on a connected view: it
  // opens in waveform mode; the menu entry and the dock's close button both
  // close it and the board leaves waveform mode.
  void signalInspectorFromTheMenu() {
    ScopedPrompts p;
    MainWindow w(false);
    setSetting(QStringLiteral("preferences/program/usersSupport"), false);
    simdevice::add();
    p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* d) {
      auto* search = qobject_cast<DetectorSearch*>(d);
      QVERIFY(search && search->findDevices() == 1);
      search->form()->tableWidget_VARNDev->selectRow(0);
      search->form()->pushButton_Connect->click();
    });
    w.searchDevices();
    QVERIFY(w.currentView() && w.currentView()->isDeviceConnected());
    auto* dock = w.findChild<::digitalOscilloscope*>();
    auto* act = w.findChild<QAction*>(QStringLiteral("oscilloscopeAct"));
    QVERIFY(dock && act && act->isEnabled());
    auto waveforms = [&] {
      return dock->viewer()->board()->getParameter(VARN::PARAM_WAVEFORMS)->getValue().codename;
    };
    for (bool byButton : {false, true}) {
      act->trigger();
      QVERIFY(dock->isVisible());
      // Each opening starts the view's acquisition and its closing ends
      // it: the second opening has no running acquisition to warn of.
      QVERIFY(!dock->viewer()->warningShown);
      QVERIFY(dock->viewer()->open);
      // Checked while it is open, though the dock says it closes as it opens.
      QTRY_VERIFY(act->isChecked());
      QVERIFY(w.currentView()->isAcquiring());
      QCOMPARE(waveforms(), std::string("TRUE"));
      if (byButton)
        dock->close();
      else
        act->trigger();
      QVERIFY(!dock->isVisible());
      QVERIFY(!dock->viewer()->open);
      QTRY_VERIFY(!act->isChecked());
      QCOMPARE(waveforms(), std::string("FALSE"));
      QVERIFY(!w.currentView()->isAcquiring());
    }
    p.scripted.pushButton(QMessageBox::No);
    w.disconnectDevice();
    QTRY_COMPARE(w.findChildren<TovrinSplitWidget*>().size(), 0);
  }

  // Procedure runs: an unreadable file is reported and changes nothing; a
  // GXML file without a procedure is read but fails as a run.
  void procedureRuns() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openDemo(w, QStringLiteral("proc.spe"));
    QVERIFY(view);
    const QString unreadable = dir.filePath("x.gpro"), noProcedure = dir.filePath("y.gpro");
    for (const auto& file : {std::make_pair(unreadable, "not a procedure file"),
                             std::make_pair(noProcedure, "<TOVRIN></TOVRIN>")}) {
      QFile f(file.first);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(file.second);
    }
    w.runProcedureFile(unreadable, false, QString());
    QVERIFY(w.statusText().contains(QStringLiteral("could not be read")));
    QVERIFY(w.statusText().contains(QStringLiteral("red")));
    w.runProcedureFile(noProcedure, false, QString());
    QVERIFY(w.statusText().contains(QStringLiteral("The file holds no procedure")));
    QVERIFY(w.statusText().contains(QStringLiteral("red")));
    QVERIFY(view->isDocSaved());
  }

  // The QA/QC menu follows the rights; the schedule moves by the period.
  void qaMenuAndSchedule() {
    ScopedPrompts p;
    MainWindow w(false);
    QDir(dir.path()).mkpath(QStringLiteral("qa"));
    setSetting(QStringLiteral("default_saving_dirs/QA"), dir.filePath("qa"));
    void* doc = createHandle();
    stQAQC qa;
    qa.id = QStringLiteral("QA1");
    qa.interval = 604800;
    qa.parameterToFollow = QStringLiteral("FIT_AREA");
    QCOMPARE(gxQAQCSetData(doc, qa), 0);
    QCOMPARE(gxWriteQAFile(doc, dir.filePath("qa/QA1.gqa")), 0);
    gxDelHarlin(&doc);
    signInWithout({64});
    QMenu* qaMenu = nullptr;
    for (QMenu* m : w.findChildren<QMenu*>())
      if (m->title() == QStringLiteral("&Quality assurance")) qaMenu = m;
    QVERIFY(qaMenu);
    w.buildQaMenu();
    QMenu* sub = nullptr;
    for (QAction* a : qaMenu->actions())
      if (a->menu() && a->text() == QStringLiteral("QA1")) sub = a->menu();
    QVERIFY2(sub, "no submenu for QA1");
    QStringList enabled;
    for (QAction* a : sub->actions()) enabled << a->text() + (a->isEnabled() ? "+" : "-");
    QCOMPARE(enabled, (QStringList{"Edit+", "Run-", "Review-"}));

    setSetting(QStringLiteral("preferences/qualityassurance/timers"),
               QVariantMap{{QStringLiteral("QA1"), QDate(2000, 1, 1)}, {QStringLiteral("QA2"), QDate(2001, 1, 1)}});
    w.rescheduleQa(qa);
    const QVariantMap timers = setting(QStringLiteral("preferences/qualityassurance/timers")).toMap();
    QCOMPARE(timers.value(QStringLiteral("QA1")).toDate(), QDate::currentDate().addDays(7));
    QCOMPARE(timers.value(QStringLiteral("QA2")).toDate(), QDate(2001, 1, 1));

    // A definition never scheduled gets its entry, from the window's clock.
    w.setQaClock([] { return QDateTime(QDate(2025, 6, 10), QTime(23, 59)); });
    stQAQC fresh;
    fresh.id = QStringLiteral("QA3");
    fresh.interval = 86400;
    w.rescheduleQa(fresh);
    QCOMPARE(setting(QStringLiteral("preferences/qualityassurance/timers"))
                 .toMap()
                 .value(QStringLiteral("QA3"))
                 .toDate(),
             QDate(2025, 6, 11));
  }

  // Files that hold no definition, or do not parse, sort before a good one:
  // each entry still opens its own file.
  void qaMenuPairsEntriesWithTheirFiles() {
    ScopedPrompts p;
    MainWindow w(false);
    const QString folder = dir.filePath(QStringLiteral("qa-pairs"));
    QDir().mkpath(folder);
    setSetting(QStringLiteral("default_saving_dirs/QA"), folder);
    QFile bad(folder + QStringLiteral("/a-broken.gqa"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("<TOVRIN><QA ID=\"broken\"></TOVRIN>");
    bad.close();
    QFile empty(folder + QStringLiteral("/B-empty.gqa"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.write("<TOVRIN></TOVRIN>");
    empty.close();
    void* doc = createHandle();
    stQAQC qa;
    qa.id = QStringLiteral("Weekly");
    QCOMPARE(gxQAQCSetData(doc, qa), 0);
    QCOMPARE(gxWriteQAFile(doc, folder + QStringLiteral("/c-weekly.gqa")), 0);
    gxDelHarlin(&doc);
    signInWithout({});
    w.buildQaMenu();
    QMenu* qaMenu = nullptr;
    for (QMenu* m : w.findChildren<QMenu*>())
      if (m->title() == QStringLiteral("&Quality assurance")) qaMenu = m;
    QVERIFY(qaMenu);
    QStringList entries;
    for (QAction* a : qaMenu->actions())
      if (a->menu())
        entries << a->text() + QLatin1Char('=') + QFileInfo(a->menu()->toolTip()).fileName();
    QCOMPARE(entries, QStringList{QStringLiteral("Weekly=c-weekly.gqa")});
  }

  // The five-minute re-check belongs to a GUI run and opens nothing until a
  // QA/QC dialog has run once; while one runs the mark is down.
  void qaIdleMarkAndTimer() {
    ScopedPrompts p;
    {
      MainWindow silent(true);
      auto* timer = silent.findChild<QTimer*>(QStringLiteral("qaRecheck"));
      QVERIFY(timer && !timer->isActive());
    }
    MainWindow w(false);
    auto* timer = w.findChild<QTimer*>(QStringLiteral("qaRecheck"));
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 300000);
    QVERIFY(!w.isQaIdle());

    const QString folder = dir.filePath(QStringLiteral("qa-idle"));
    QDir().mkpath(folder);
    setSetting(QStringLiteral("default_saving_dirs/QA"), folder);
    void* doc = createHandle();
    stQAQC qa;
    qa.id = QStringLiteral("Due");
    QCOMPARE(gxQAQCSetData(doc, qa), 0);
    QCOMPARE(gxWriteQAFile(doc, folder + QStringLiteral("/Due.gqa")), 0);
    gxDelHarlin(&doc);
    setSetting(QStringLiteral("preferences/qualityassurance/timers"),
               QVariantMap{{QStringLiteral("Due"), QDate(2020, 1, 1)}});
    signInWithout({});
    QString error;
    QVERIFY2(checkUsersDatabase(&error), qPrintable(error));  // the dialog reads the users file
    auto execs = [&p] {
      int n = 0;
      for (const auto& a : p.scripted.asked())
        n += a.kind == QStringLiteral("exec") && a.text == QStringLiteral("QualityAssurance");
      return n;
    };
    // Not idle yet: the timer opens nothing although something is due.
    QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(execs(), 0);
    bool markWhileRunning = true;
    p.scripted.pushDialog(QDialog::Rejected, [&](QDialog*) { markWhileRunning = w.isQaIdle(); });
    w.checkQualityAssurance();
    QCOMPARE(execs(), 1);
    QVERIFY(!markWhileRunning);
    QVERIFY(w.isQaIdle());
    QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(execs(), 2);
    // Alerts avoided: the timer stays silent, the menu's check does not.
    setSetting(QStringLiteral("preferences/qualityassurance/avoidAlerts"), true);
    QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(execs(), 2);
    w.checkQualityAssurance();
    QCOMPARE(execs(), 3);
    // Nothing due: no alert, and the status says so.
    setSetting(QStringLiteral("preferences/qualityassurance/avoidAlerts"), false);
    setSetting(QStringLiteral("preferences/qualityassurance/timers"),
               QVariantMap{{QStringLiteral("Due"), QDate(2999, 1, 1)}});
    QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(execs(), 3);
    QVERIFY(w.statusText().contains(QStringLiteral("No QA/QC is scheduled for today...")));
    // At start, the answer of opening the file the command line named stands
    // where nothing is due.
    QVERIFY(openDemo(w, QStringLiteral("qa_start.spe")));
    const QString opened = w.statusText();
    QVERIFY2(opened.startsWith(QStringLiteral("Spectrum file opened successfully")), qPrintable(opened));
    w.checkQualityAssuranceAtStart(true);
    QCOMPARE(w.statusText(), opened);
    w.checkQualityAssuranceAtStart(false);
    QVERIFY(w.statusText().contains(QStringLiteral("No QA/QC is scheduled for today...")));
  }

  // A library file chosen in the preferences: the old file is stamped
  // aside and the running library moves to the new one, so a later
  // key-line change writes the new file and never brings the old name
  // back. Restore default, Yes, Cancel: the library follows its stamped
  // file, and the next start takes the application-data copy.
  void preferencesMoveTheNuclearLibrary() {
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString copy = appData + QStringLiteral("/nukeLib.xml");
    QDir().mkpath(appData);
    QFile::remove(copy);
    const QString mine = dir.filePath(QStringLiteral("mine.xml")),
                  other = dir.filePath(QStringLiteral("other.xml"));
    for (const QString& f : {mine, other}) {
      QFile::remove(f);
      QVERIFY(QFile::copy(QStringLiteral(":/data/nukeLib.xml"), f));
      QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString key = QStringLiteral("preferences/nuclearLibrary/nuclearLibraryFileLocation");
    setSetting(key, mine);
    auto stamped = [&](const QString& base) {
      return QDir(dir.path()).entryList({base + QStringLiteral("_*.xml")}, QDir::Files);
    };
    auto touchKeyLine = [](MainWindow& w) {
      cNukeLib* lib = w.nuclearLibraryObject();
      for (int k = 1; k < 100000; ++k) {
        bool mark = false;
        if (lib->getRadiationKeyline(k, &mark) == 0) return lib->setRadiationKeyline(k, !mark) == 0;
      }
      return false;
    };
    {
      ScopedPrompts p;
      MainWindow w(false);
      QVERIFY(w.isNuclearLibraryLoaded());
      p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("lineEditNukLibFile"))->setText(other);
        d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
            ->button(QDialogButtonBox::Ok)
            ->click();
      });
      w.findChild<QAction*>(QStringLiteral("preferencesAct"))->trigger();
      QVERIFY(!QFileInfo::exists(mine));
      QCOMPARE(stamped(QStringLiteral("mine")).size(), 1);
      QCOMPARE(setting(key).toString(), other);
      const QByteArray before = fileBytes(other);
      QVERIFY(touchKeyLine(w));
      QVERIFY(!QFileInfo::exists(mine));
      QVERIFY(fileBytes(other) != before);

      // Restore default, Yes, then Cancel.
      p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
        d->findChild<QToolButton*>(QStringLiteral("toolButtonNukLibRestore"))->click();
        d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
            ->button(QDialogButtonBox::Cancel)
            ->click();
      });
      p.scripted.pushButton(QMessageBox::Yes);
      w.findChild<QAction*>(QStringLiteral("preferencesAct"))->trigger();
      QVERIFY(!QFileInfo::exists(other));
      QCOMPARE(stamped(QStringLiteral("other")).size(), 1);
      QVERIFY(touchKeyLine(w));
      QVERIFY(!QFileInfo::exists(other));
    }
    MainWindow next(false);
    QVERIFY(next.isNuclearLibraryLoaded());
    QCOMPARE(setting(key).toString(), copy);
  }
};

QTEST_MAIN(MainWindowCommandsTest)
#include "test_main_window_commands.moc"
