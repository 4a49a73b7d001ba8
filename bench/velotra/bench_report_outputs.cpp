// The report outputs a user waits for, through the window as a user takes
// them: the analysed demo's Full report exported as a PDF, the same report
// in the print preview (its pages made), and the files browser over six
// dated checks of that document, its statistical report, its whole table
// and its chosen parameter as PDF files. The time is the wall clock's: the
// pages are made on worker threads while the window shows a progress
// dialog.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>

#include "FilesBrowser.h"
#include "GxmlMask.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "TovrinSplitWidget.h"
#include "VelotraBenchMain.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace {

QString demoFile(const char* name) {
  return QStringLiteral(VELOTRA_SOURCE "/velotra/resources/demo/") + QLatin1String(name);
}

// The demo document analysed with its model and library, with the Full
// report chosen; null when it cannot be.
TovrinSplitWidget* analysedDemo(MainWindow& w, const QTemporaryDir& folder) {
  const QString path = folder.filePath(QStringLiteral("demo.gxml"));
  QFile::remove(path);
  if (!QFile::copy(demoFile("demo.gxml"), path) || w.openFile(path) != 0) return nullptr;
  TovrinSplitWidget* view = w.currentView();
  if (!view) return nullptr;
  void* doc = view->gxHandle;
  if (gxReadGXML(doc, demoFile("demo.gmod"), GXML_BACKGROUND | GXML_ANALYSIS) != 0 ||
      gxReadGXML(doc, demoFile("demo.grad"), GXML_RADLINES) != 0 || !view->fullAnalysis(false, false))
    return nullptr;
  return view;
}

void fullReportSettings(const QTemporaryDir& folder) {
  VelotraSettings s;
  s.setValue(QStringLiteral("reports/reportType"), 2);
  s.setValue(QStringLiteral("default_saving_dirs/root"), folder.path());
}

std::function<void(QDialog*)> chooseFile(const QString& file) {
  return [file](QDialog* d) {
    if (auto* f = qobject_cast<QFileDialog*>(d)) f->selectFile(file);
  };
}

void BM_DemoReportPdfExport(benchmark::State& state) {
  QTemporaryDir folder;
  fullReportSettings(folder);
  ScopedPrompts seam;
  MainWindow w(false);
  TovrinSplitWidget* view = analysedDemo(w, folder);
  if (!view) state.SkipWithError("the demo was not analysed");
  view->buildTemplateReport();
  const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
  for (auto _ : state) {
    seam.scripted.pushDialog(QDialog::Accepted, chooseFile(pdf));
    w.exportReport();
  }
  if (!QFile::exists(pdf)) state.SkipWithError("no PDF written");
}

// From the command to the preview's pages made (the preview shown, then
// closed).
void BM_DemoPrintPreview(benchmark::State& state) {
  QTemporaryDir folder;
  fullReportSettings(folder);
  VelotraSettings().setValue(QStringLiteral("reports/showPreview"), true);
  ScopedPrompts seam;
  MainWindow w(false);
  TovrinSplitWidget* view = analysedDemo(w, folder);
  if (!view) state.SkipWithError("the demo was not analysed");
  view->buildTemplateReport();
  int pages = 0;
  for (auto _ : state) {
    seam.scripted.pushDialog(QDialog::Rejected, [&pages](QDialog* d) {
      d->show();
      if (auto* preview = d->findChild<QPrintPreviewWidget*>()) pages = preview->pageCount();
      d->hide();
    });
    w.printReport(false);
  }
  VelotraSettings().setValue(QStringLiteral("reports/showPreview"), false);
  state.counters["pages"] = pages;
}

// Six dated checks of the analysed demo, as a laboratory files them.
QStringList sixChecks(const QTemporaryDir& folder) {
  MainWindow w(false);
  TovrinSplitWidget* view = analysedDemo(w, folder);
  if (!view) return {};
  void* doc = view->gxHandle;
  QStringList files;
  const QDateTime first(QDate(2025, 3, 3), QTime(9, 0));
  for (int i = 0; i < 6; ++i) {
    const QString path = folder.filePath(QStringLiteral("check %1.gxml").arg(i + 1));
    gxSAMSetSampleID(doc, QStringLiteral("Check source %1").arg(i + 1));
    gxMESSetStart(doc, first.addDays(7 * i));
    gxMESSetStop(doc, first.addDays(7 * i).addSecs(3600));
    gxDOCSetFileName(doc, path);
    if (gxWriteGXML(doc, path, 0xFFFFFFFFu) != 0) return {};
    files << path;
  }
  return files;
}

void BM_FilesBrowserReportPdf(benchmark::State& state) {
  QTemporaryDir folder;
  fullReportSettings(folder);
  const QStringList files = sixChecks(folder);
  if (files.size() != 6) state.SkipWithError("no checks written");
  VelotraSettings().setValue(QStringLiteral("reportexport/fileformat"), QStringLiteral("pdf"));
  ScopedPrompts seam;
  FilesBrowser b(nullptr, files);
  b.setAttribute(Qt::WA_DeleteOnClose, false);
  const QString pdf = folder.filePath(QStringLiteral("browser report.pdf"));
  for (auto _ : state) {
    seam.scripted.pushText(pdf);
    b.exportReport();
  }
  if (!QFile::exists(pdf)) state.SkipWithError("no PDF written");
}

// The whole table, and the export a quality manager makes first: the
// chosen parameter (the activity the list opens on) with what names each row.
void filesBrowserTablePdf(benchmark::State& state, FilesBrowser::TableScope scope, const char* name) {
  QTemporaryDir folder;
  fullReportSettings(folder);
  const QStringList files = sixChecks(folder);
  if (files.size() != 6) state.SkipWithError("no checks written");
  ScopedPrompts seam;
  FilesBrowser b(nullptr, files);
  b.setAttribute(Qt::WA_DeleteOnClose, false);
  const QString pdf = folder.filePath(QLatin1String(name));
  for (auto _ : state) b.writeTableHtml(pdf, true, scope);
  if (!QFile::exists(pdf + QStringLiteral(".pdf"))) state.SkipWithError("no PDF written");
}

void BM_FilesBrowserTablePdf(benchmark::State& state) {
  filesBrowserTablePdf(state, FilesBrowser::TableScope::Whole, "browser table");
}

void BM_FilesBrowserParameterPdf(benchmark::State& state) {
  filesBrowserTablePdf(state, FilesBrowser::TableScope::Parameter, "browser parameter");
}

}  // namespace

BENCHMARK(BM_DemoReportPdfExport)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DemoPrintPreview)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FilesBrowserReportPdf)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FilesBrowserTablePdf)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FilesBrowserParameterPdf)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return runVelotraBenchmarks(argc, argv); }
