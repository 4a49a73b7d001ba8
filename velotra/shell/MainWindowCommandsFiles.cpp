// Open, drop and save of documents; the partial-file commands (templates,
// models, calibrations, ROIs), their file dialogs' folder switchers and
// content checks, and the log-book review.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QUrl>

#include "LogBookReviewDialog.h"
#include "ExtFileDialog.h"
#include "FileKinds.h"
#include "GxmlMask.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "SpectrumExchange.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "cNukeLib.h"
#include "gx.h"

namespace {

// Both identifier sheets set the weight themselves because each call hands the line edit a whole
// style sheet: going from red to bold replaces the red rule, it does not add to it.
const QString kRedStyle = QStringLiteral("QLineEdit { font-weight: bold; color: red;}");
const QString kBoldStyle = QStringLiteral("QLineEdit { font-weight: bold; }");

// Read from the store at each call, and a missing key counts as true. The load and save commands
// take the value once and hand it to their filter handlers, so one dialog keeps the same folder
// behaviour for as long as it is open.
bool useStructure() {
  VelotraSettings s;
  return s.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool();
}

// A kind's saving folder. When a dialog opens the kind defaults to the
// stored root; the folder switchers default straight to the home "Velotra".
QString kindFolder(const QString& kind, bool defaultToRoot = true) {
  // The kind's own key wins in both modes; the flag changes only the fallback. With no folder
  // stored for "Models" and a stored root of /data, a call with true gives /data, while a call
  // with false gives defaultSavingRoot().
  VelotraSettings s;
  const QString root = defaultToRoot ? s.value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot()).toString()
                                     : defaultSavingRoot();
  return s.value(QStringLiteral("default_saving_dirs/") + kind, root).toString();
}

// Dialog handlers recognise the chosen filter by comparing its text with entries of their filter
// list, so this text serves as an identifier as well as a label.
QString documentFilter() { return QStringLiteral("Velotra ") + MainWindow::tr("file") + QStringLiteral(" (*.gxml)"); }

// Runs fn with the dialog's signals blocked, restoring the former state.
template <class F>
void withSignalsBlocked(QObject* o, F fn) {
  // blockSignals returns the previous state. Putting that back, and not a plain false, keeps an
  // outer block in force when such calls are nested on one object.
  const bool was = o->blockSignals(true);
  fn();
  o->blockSignals(was);
}

// The wanted state of one check box. It holds no index: the place in the list given to setBoxes
// says which box is meant.
struct BoxState {
  bool checked, enabled;
};

// The position in the list is the box index: {{true, true}, {false, false}, {true, true}} turns on
// boxes 0 and 2 and greys box 1. Boxes past the end of the list are not touched, which is how the
// fourth box, "Apply to all open", keeps the user's choice when the filter changes.
void setBoxes(ExtFileDialog* d, std::initializer_list<BoxState> boxes) {
  int i = 0;
  for (const BoxState& b : boxes) {
    d->setCheckBoxChecked(i, b.checked);
    d->setCheckBoxEnabled(i, b.enabled);
    ++i;
  }
}

// Folder switcher of the calibration-load dialog (filters: documents,
// calibration files, efficiency files).
void calibrationLoadFilterSelected(ExtFileDialog* d, const QStringList& filters, bool structure, const QString& f) {
  // The start value serves the document filter, and also a filter that matches none of the three;
  // the other two branches replace it.
  QString kind = QStringLiteral("Spectra");
  // The dialog's checkBoxToggled signal runs keepOnePartChecked. Blocking it here keeps that check
  // from seeing the boxes while they are only partly set.
  withSignalsBlocked(d, [&] {
    if (f == filters.value(0)) {
      // A whole document may hold both calibrations, so boxes 0 and 2 are left to the user. Box 1
      // is off and greyed under each filter, so the tail flag that loadCalibration passes on stays
      // false.
      setBoxes(d, {{true, true}, {false, false}, {true, true}});
    } else if (f == filters.value(1)) {
      kind = QStringLiteral("Calibrations");
      // A file of a single kind leaves nothing to choose: its box is checked and greyed, so the
      // flags sent to loadCalibrationFile agree with the filter.
      setBoxes(d, {{true, false}, {false, false}, {false, false}});
    } else if (f == filters.value(2)) {
      kind = QStringLiteral("Efficiency_calibrations");
      setBoxes(d, {{false, false}, {false, false}, {true, false}});
    }
  });
  // The identifier shown belonged to a file highlighted under the former filter.
  d->setLineEditText(QString());
  // The folder changes last, after the box states fit the new filter and with the dialog's signals
  // working again.
  if (structure) d->setDirectory(kindFolder(kind, false));
}

// Folder switcher of the model-load dialog (filters: model files, documents).
void modelLoadFilterSelected(ExtFileDialog* d, const QStringList& filters, bool structure, const QString& f) {
  QString kind = QStringLiteral("Spectra");
  withSignalsBlocked(d, [&] {
    if (f == filters.value(0)) {
      kind = QStringLiteral("Models");
      // A model file brings analysis and continuum settings as a fixed pair, with the library part
      // off.
      setBoxes(d, {{true, false}, {true, false}, {false, false}});
    } else if (f == filters.value(1)) {
      // From a document each of the three parts can be chosen. The library starts unchecked, so
      // radiations included by the user come along only on request.
      setBoxes(d, {{true, true}, {true, true}, {false, true}});
    }
  });
  if (structure) d->setDirectory(kindFolder(kind, false));
}

// Folder switcher of the ROI-load dialog (filters: ROI files, documents,
// radiation files); the check boxes are left alone.
void roiLoadFilterSelected(ExtFileDialog* d, const QStringList& filters, bool structure, const QString& f) {
  // Documents, the second filter, have no branch of their own and keep this value.
  QString kind = QStringLiteral("Spectra");
  if (f == filters.value(0))
    kind = QStringLiteral("Rois");
  else if (f == filters.value(2))
    kind = QStringLiteral("Radiation_libraries");
  if (structure) d->setDirectory(kindFolder(kind, false));
}

// The identifier of the highlighted file, or in red that it is not of the kind.
void showFileId(ExtFileDialog* d, const QString& path, uint32_t mask, const QString& notKind) {
  // Just one path goes in, so the first identifier returned is the one to show. An empty list is
  // taken to mean that the file has no section of the wanted kind.
  const QStringList ids = getSectionIDsfromFiles({path}, mask);
  if (ids.isEmpty()) {
    d->setLineEditText(notKind);
    d->setLineEditStyleSheet(kRedStyle);
  } else {
    d->setLineEditText(ids.first());
    d->setLineEditStyleSheet(kBoldStyle);
  }
}

// Previews the highlighted file for the parts now checked, so the same file can show one
// identifier or two depending on the boxes. Box 0 stands for energy and box 2 for efficiency, as
// set up in loadCalibration.
void showCalibrationFileId(ExtFileDialog* d, const QString& path) {
  const bool energy = d->isCheckBoxChecked(0), efficiency = d->isCheckBoxChecked(2);
  uint32_t mask = 0;
  if (energy) mask |= kSectionEnergyCalibration;
  if (efficiency) mask |= kSectionEfficiency;
  // With neither box checked the mask is 0: the file is not read, the list stays empty and the
  // branch below reports it in red.
  const QStringList ids = mask ? getSectionIDsfromFiles({path}, mask) : QStringList();
  if (ids.isEmpty()) {
    d->setLineEditText(MainWindow::tr("Not a calibration file"));
    d->setLineEditStyleSheet(kRedStyle);
    return;
  }
  QString text;
  // When both parts are asked for, the position tells them apart: entry 0 is labelled energy,
  // entry 1 efficiency. {"E1", "F2"} gives "[Energy/FWHM:] E1; [Efficiency:] F2", and {"", "F2"}
  // gives "[Efficiency:] F2" with no leading separator.
  if (energy && efficiency) {
    if (!ids.value(0).isEmpty()) text = MainWindow::tr("[Energy/FWHM:] ") + ids.value(0);
    if (ids.size() > 1 && !ids.value(1).isEmpty()) {
      if (!text.isEmpty()) text += QStringLiteral("; ");
      text += MainWindow::tr("[Efficiency:] ") + ids.value(1);
    }
  } else {
    // Exactly one part is checked here, because a mask of 0 has already returned, so the
    // identifier needs no label.
    text = ids.first();
  }
  d->setLineEditText(text);
  // An empty sheet takes away the red that an earlier file may have left.
  d->setLineEditStyleSheet(QString());
}

// At least one part must be chosen when a whole document is the source.
void keepOnePartChecked(ExtFileDialog* d, QWidget* parent, const QString& documentFilterText, const QString& title) {
  // Box 3 is not counted: "Apply to all open" says where to load, not what.
  if (d->isCheckBoxChecked(0) || d->isCheckBoxChecked(1) || d->isCheckBoxChecked(2)) return;
  // The single-kind filters set their boxes themselves, so the rule is needed only while a
  // document is the source.
  if (d->selectedNameFilter() != documentFilterText) return;
  prompts().message(parent ? parent : d, QMessageBox::Warning, title,
                    title + QStringLiteral("\n\n") + MainWindow::tr("Nothing selected to be loaded."));
  // Box 0 is turned back on as the fallback part. With signals blocked, the correction does not
  // call this handler again.
  withSignalsBlocked(d, [d] { d->setCheckBoxChecked(0, true); });
}

// Looks for the pattern in brackets and not for the label, since the label is translated. Whatever
// matches none of the three, the document filter included, gets gxml.
QString defaultSuffixForFilter(const QString& filter) {
  if (filter.contains(QLatin1String("(*.zxml)"))) return QStringLiteral("zxml");
  if (filter.contains(QLatin1String("(*.spe)"))) return QStringLiteral("spe");
  if (filter.contains(QLatin1String("(*.txt)"))) return QStringLiteral("txt");
  return QStringLiteral("gxml");
}

// The file name up to its last suffix, in its folder, with ext.
QString withSuffix(const QString& path, const QString& ext) {
  // completeBaseName drops only the last suffix: "/d/a.2024.spe" with "zxml" becomes
  // "/d/a.2024.zxml". A name without a suffix, "/d/run1", becomes "/d/run1.zxml".
  const QFileInfo info(path);
  return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + ext;
}


}  // namespace

// Sub-windows that hold some other widget are left out, so the list can be shorter than the window
// list. Creation order does not change when another window is activated, and the returned list is
// a copy that can be walked while windows are activated.
QList<TovrinSplitWidget*> MainWindow::viewsInCreationOrder() const {
  QList<TovrinSplitWidget*> views;
  for (QMdiSubWindow* w : mdiArea->subWindowList(QMdiArea::CreationOrder))
    if (auto* view = qobject_cast<TovrinSplitWidget*>(w->widget())) views.append(view);
  return views;
}

// The common gate of the commands that work on the active document. Null means that none is
// active, that a fit stands in the way or that the right is missing, and the caller simply
// returns. The tests run in this order, so a right is not asked about when there is no document to
// use it on.
TovrinSplitWidget* MainWindow::commandView(UserAction right) {
  TovrinSplitWidget* view = activeView;
  if (!view || refuseWhileFitting(view) || !mayDo(right)) return nullptr;
  return view;
}

// Stops at the first view that refuses, so several running fits lead to one refusal. The template
// and load commands call it before they choose between one view and all, so a fit in any document
// holds them back even when only the active one would change.
bool MainWindow::refuseAnyFitting() {
  for (TovrinSplitWidget* v : viewsInCreationOrder())
    if (refuseWhileFitting(v)) return true;
  return false;
}

// The flag is turned round because the second argument of setStatus marks an error. Failures are
// entered in the log book just like successes.
void MainWindow::reportCommand(int code, const QString& message, bool ok) {
  setStatus(message, !ok);
  insertLogBookEntry(code, message, QString());
}

// Returns 0 when the file was opened, 1 when it was open already and has only been activated, -301
// when it is not a regular file or could not be read, and -500 without a nuclear library. After a
// negative result lastOpenFailure_ holds the reason; silentMode drops the message boxes raised
// here but not that text.
int MainWindow::openFile(const QString& name) {
  // The view keeps the absolute name: a relative one would name another
  // file once the current folder changes.
  const QString path = name.isEmpty() ? name : QFileInfo(name).absoluteFilePath();
  // A second view of the same file is not made: saveToFile finds its window by file name, and two
  // windows under one name could not be told apart.
  if (QMdiSubWindow* existing = findSubWindow(path)) {
    mdiArea->setActiveSubWindow(existing);
    return 1;
  }
  // Cleared so that the reason of an earlier file cannot be reported for this one.
  lastOpenFailure_.clear();
  const QFileInfo info(path);
  // isFile is false for a missing path, a folder and a special file alike; the nested choice below
  // gives each its own reason.
  if (!info.isFile()) {
    lastOpenFailure_ = !info.exists() ? tr("%1 does not exist").arg(path)
                       : info.isDir() ? tr("%1 is a folder, not a file").arg(path)
                                      : tr("%1 is not a regular file").arg(path);
    // A recent entry of a file deleted or moved since only fails again.
    removeFromRecentFiles(path);
    if (!silentMode)
      prompts().critical(
          this, tr("Velotra"),
          (info.isDir() ? tr("This is a folder, not a file:") : tr("File does not exist!")) +
              QStringLiteral("\n\n") + path);
    return -301;
  }
  // The view's constructor takes the library handle, so the library has to be ready first. The
  // tests go from the check to the object to its handle, and a null object is not dereferenced.
  if (!checkNuclearLibrary() || !nuclearLibrary || !nuclearLibrary->getNukeLibHandler()) {
    lastOpenFailure_ =
        tr("the nuclear data library is not loaded") +
        (nuclearLibraryError.isEmpty() ? QString() : QStringLiteral(": ") + nuclearLibraryError);
    refuseWithoutLibrary();
    return -500;
  }
  // About the file being opened, not about the active document.
  showMessage(tr("Nuclide library is loaded"), StatusKind::Information);
  auto* view = new TovrinSplitWidget(reportTemplate, nuclearLibrary->getNukeLibHandler(), this);
  // The file is read before the view is added to the window, so a failed read leaves no document
  // window and no recent entry for it.
  if (!view->openFile(path)) {
    // The reader's own reason: a folder, an empty or cut-off file, too many
    // channels are not all "failed to open".
    lastOpenFailure_ = view->lastMessage();
    if (!silentMode)
      prompts().critical(
          this, tr("Velotra"),
          tr("Failed to open file") + QStringLiteral(":\n\n") + path +
              (lastOpenFailure_.isEmpty() ? QString() : QStringLiteral("\n\n") + lastOpenFailure_));
    view->close();
    return -301;
  }
  // Adding comes before the lookup below, which can only find a view that already has its
  // sub-window. The name is then asked of the view, since the view is what the window is found by.
  addDocumentView(view);
  addToRecentFiles(view->getFileName());
  view->show();
  if (QMdiSubWindow* w = findSubWindow(view->getFileName())) mdiArea->setActiveSubWindow(w);
  setActiveView(view);
  // What the reader noted (a start it could not read, counts it rounded)
  // stands in the notice above the plot; the status points to it, and a
  // note that changes the results is told before anything else is done.
  const QStringList notes = view->openNotes();
  // Notes that leave the results alone still count as a success. Notes that change them turn the
  // status to Information and lead to the warning at the end.
  const bool changed = view->openNotesChangeResults();
  setViewStatus(view,
                tr("Spectrum file opened successfully") +
                    (notes.isEmpty() ? QString()
                                     : QStringLiteral("; ") +
                                           tr("what its import noted is shown above the plot")),
                changed ? StatusKind::Information : StatusKind::Success);
  // Works on activeView, so it has to follow setActiveView to reach the new document.
  applyPreferences();
  insertLogBookEntry(
      actionCode(UserAction::SpectrumFile),
      tr("Spectrum file opened successfully") +
          (notes.isEmpty() ? QString() : QStringLiteral(". ") + notes.join(QStringLiteral("; "))),
      QString());
  // The modal box comes last, when the document is active, has its preferences and is logged. In
  // silent mode the notes are still in the log entry.
  if (changed && !silentMode)
    prompts().message(this, QMessageBox::Warning, tr("Velotra"),
                      tr("%1 was opened. Its import changed what the analysis uses:")
                              .arg(view->getShortFileName()) +
                          QStringLiteral("\n\n- ") + notes.join(QStringLiteral("\n- ")));
  return 0;
}

void MainWindow::open() {
  // Open starts where Save As would: beside the active document.
  const QString folder = documentFolder(activeView ? activeView->getFileName() : QString());
  // Every kind the program reads comes first, so that a folder of mixed
  // spectra shows all of them at once.
  const QString all = tr("All spectrum files") +
                      QStringLiteral(" (*.gxml *.zxml *.spe *.chn *.cnf *.n42 *.xml *.txt *.csv)");
  const QString filters = QStringList{all,
                                      documentFilter(),
                                      tr("Drovix ZXML file") + QStringLiteral(" (*.zxml)"),
                                      tr("IAEA SPE file") + QStringLiteral(" (*.spe)"),
                                      tr("Ortec CHN file") + QStringLiteral(" (*.chn)"),
                                      tr("Canberra CNF file") + QStringLiteral(" (*.cnf)"),
                                      QStringLiteral("ANSI 42.42 (*.N42, *.xml)"),
                                      tr("Plain text file") + QStringLiteral(" (*.txt *.csv)")}
                              .join(QStringLiteral(";;"));
  const QStringList files = prompts().openFileNames(this, tr("Open documents from a file..."), folder, filters);
  // The result of each call is not looked at, so one unreadable file does not keep the rest of the
  // selection from opening. A cancelled dialog gives an empty list and nothing happens.
  for (const QString& f : files) openFile(QFileInfo(f).absoluteFilePath());
}

void MainWindow::openRecentEntry() {
  // sender() is null unless a signal led here, and the cast also gives null for a sender that is
  // not an action.
  auto* action = qobject_cast<QAction*>(sender());
  if (!action) return;
  const QString entry = action->data().toString();
  // A leading colon marks a device entry. If openDeviceEntry takes it, the file branch is skipped;
  // if it returns false, the same text is tried as a file name.
  if (!entry.startsWith(QLatin1Char(':')) || !openDeviceEntry(entry)) openFile(entry);
}

// Links that are not local, and folders, are passed over in silence; handing a folder to openFile
// would bring up its error box.
void MainWindow::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    const QFileInfo info(url.toLocalFile());
    if (url.isLocalFile() && info.isFile()) openFile(info.absoluteFilePath());
  }
}

void MainWindow::save() { saveDocument(activeView); }

void MainWindow::saveAs() { saveDocumentAs(activeView); }

bool MainWindow::saveDocument(TovrinSplitWidget* view) {
  if (!view || refuseWhileFitting(view) || !mayDo(UserAction::SaveFiles)) return false;
  const QString name = view->getFileName();
  // A document read from "a.2024.spe" has the target "a.2024.gxml". The names differ, so Save
  // turns into Save As and does not write the native format over the imported file.
  const QString target = toGxmlFileName(name);
  // An acquisition saved once is that file's document: it is saved in
  // place, while its device goes on.
  if (name != target) return saveDocumentAs(view);
  // A value means that the question about another measurement has settled this save, and it is
  // returned as the outcome. An empty optional means there was nothing to settle and the save goes
  // on in place.
  if (const std::optional<bool> asked = saveOverOtherMeasurement(view, target)) return *asked;
  return saveToFile(target);
}

bool MainWindow::saveDocumentAs(TovrinSplitWidget* view) {
  if (!view || refuseWhileFitting(view) || !mayDo(UserAction::SaveFiles)) return false;
  const QString oldName = view->getFileName();
  const QString gxmlName = toGxmlFileName(oldName);
  const QStringList filters = {documentFilter(), tr("Drovix ZXML format") + QStringLiteral(" (*.zxml)"),
                               tr("IAEA SPE format") + QStringLiteral(" (*.spe)"),
                               tr("Plain text format") + QStringLiteral(" (*.txt)")};
  ExtFileDialog dialog(this, 0);
  dialog.setObjectName(QStringLiteral("saveAsDialog"));
  dialog.setWindowTitle(tr("Save the document into a file..."));
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setLineEditVisible(false);
  dialog.setNameFilters(filters);
  dialog.setDirectory(documentFolder(oldName));
  VelotraSettings settings;
  // The format used last is proposed again, in the file name, the default suffix and the selected
  // filter.
  const QString suffix = settings.value(QStringLiteral("lastSavedFile/fileformat"), QStringLiteral("gxml")).toString();
  // The whole base name: "a.2024.spe" is proposed as "a.2024.gxml".
  dialog.selectFile(QFileInfo(gxmlName).completeBaseName() + QLatin1Char('.') + suffix);
  dialog.setDefaultSuffix(suffix);
  // The list leaves out gxml, so its index is one behind the filters: "spe" has index 1 and
  // selects filters[2]. For "gxml" or an unknown value the index is -1 and the first filter, the
  // document one, stays selected.
  const int index = QStringList{QStringLiteral("zxml"), QStringLiteral("spe"), QStringLiteral("txt")}.indexOf(suffix);
  if (index >= 0) dialog.selectNameFilter(filters[index + 1]);
  // Keeps the suffix added to a bare name in step with the filter when the user changes it.
  connect(&dialog, &QFileDialog::filterSelected, &dialog,
          [&dialog](const QString& f) { dialog.setDefaultSuffix(defaultSuffixForFilter(f)); });
  if (prompts().exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;

  QString file = dialog.selectedFiles().first();
  // The format is decided by the name and not by the filter: "x.txt" accepted under the document
  // filter is saved as text. Lower case lets "X.SPE" pass as spe, and withSuffix then gives the
  // file that lower-case suffix.
  const QString kind = QFileInfo(file).suffix().toLower();
  if (!QStringList{QStringLiteral("gxml"), QStringLiteral("zxml"), QStringLiteral("spe"), QStringLiteral("txt")}
           .contains(kind)) {
    const QString why = tr("Documents can be saved as .gxml, .zxml, .spe or .txt files only, not as \"%1\".")
                            .arg(QFileInfo(file).fileName());
    setStatus(why, true);
    if (!silentMode) prompts().critical(this, tr("Velotra"), why);
    return false;
  }
  file = withSuffix(file, kind);
  // A simpler format keeps only part of the document: the user hears what
  // before anything is written.
  const QStringList lost = exportLosses(view->gxHandle, kind);
  // In silent mode there is nobody to ask, so the export goes ahead with its losses. Otherwise
  // anything but Save leaves the view's name and the disk as they were.
  if (!lost.isEmpty() && !silentMode) {
    const QString question =
        tr("A .%1 file cannot hold all of this document. It will not hold: %2.").arg(kind, lost.join(QStringLiteral(", "))) +
        QStringLiteral("\n\n") + tr("Only a .gxml file keeps the whole document. Save the .%1 file anyway?").arg(kind);
    if (prompts().message(this, QMessageBox::Warning, tr("Velotra"), question, QMessageBox::Save | QMessageBox::Cancel,
                          QMessageBox::Cancel) != QMessageBox::Save) {
      setStatus(tr("The document was not saved into %1").arg(file), StatusKind::Information);
      return false;
    }
  }
  // saveToFile looks up the window by path, so the view must carry the new name before the call.
  view->setFileName(file);
  const bool saved = saveToFile(file);
  // A failed save and an export keep the name they had: the document stays
  // bound to its own file, or to its device until it is saved as one.
  const bool exported = kind != QLatin1String("gxml") &&
                        (QFileInfo(oldName).suffix() == QLatin1String("gxml") || view->isDeviceConnected());
  // A document "a.gxml" exported to "a.spe" goes back to "a.gxml". One that was read from "a.spe"
  // and saved as "b.zxml", with no device connected, keeps "b.zxml" as its name.
  if (!saved || exported) view->setFileName(oldName);
  // This is the dialog's default suffix, which follows the filter, and not the extension the user
  // may have typed.
  settings.setValue(QStringLiteral("lastSavedFile/fileformat"), dialog.defaultSuffix());
  return saved;
}

// The view to save must already bear this path; without a matching window the result is false and
// nothing is written. The window is activated first, so that the status messages below belong to
// the document being saved.
bool MainWindow::saveToFile(const QString& path) {
  QMdiSubWindow* w = findSubWindow(path);
  if (!w) return false;
  mdiArea->setActiveSubWindow(w);
  TovrinSplitWidget* view = qobject_cast<TovrinSplitWidget*>(w->widget());
  if (!view) return false;
  setActiveView(view);
  if (!view->saveFile(path)) {
    const QString why = tr("The document could not be saved into %1").arg(path) +
                        (view->lastMessage().isEmpty() ? QString() : QStringLiteral(": ") + view->lastMessage());
    setStatus(why, true);
    if (!silentMode) prompts().critical(this, tr("Velotra"), why);
    return false;
  }
  VelotraSettings settings;
  // Reached only after a successful write, so neither the remembered folder nor the recent list
  // points to a file that was not saved.
  settings.setValue(QStringLiteral("preferences/program/gxmlDir"), QFileInfo(path).absolutePath());
  addToRecentFiles(path);
  // Where it went, the folder included: a Save As's dialog chose it a
  // moment ago, a Save names the file it rewrote. A log book that could not
  // take the entry says so after it.
  setStatus(tr("The document was saved into %1").arg(QDir::toNativeSeparators(path).toHtmlEscaped()),
            StatusKind::Success);
  insertLogBookEntry(actionCode(UserAction::SpectrumFile), tr("Spectrum file saved successfully"), QString());
  return true;
}

// ---- partial-file exports ----

// The common export dialog: the chosen file with the kind's extension, or
// empty when cancelled or an overwrite was declined. spec.extension maps the
// selected filter to the extension; spec.onFilter reacts to a filter change.
QString MainWindow::askExportFile(ExportDialogSpec& spec) {
  ExtFileDialog dialog(this, 0);
  dialog.setObjectName(QStringLiteral("exportDialog"));
  dialog.setWindowTitle(spec.title);
  dialog.setUpToSave(spec.idLabel);
  dialog.setNameFilters(spec.filters);
  // An empty folder leaves the dialog where it starts by itself; saveCalibrations relies on this
  // when the folder structure is switched off.
  if (!spec.folder.isEmpty()) dialog.setDirectory(spec.folder);
  dialog.selectFile(QFileInfo(spec.proposed).fileName());
  if (!spec.idLabel.isEmpty()) dialog.setLineEditText(spec.id);
  // The handler holds both objects by reference. That works because it can run only while the
  // local dialog exists, and the caller's spec lives longer.
  if (spec.onFilter)
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, &spec](const QString& f) { spec.onFilter(&dialog, f); });
  if (prompts().exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  // Stored before the extension is worked out, and kept in the spec because saveCalibrations later
  // decides from it which calibration to write.
  spec.selectedFilter = dialog.selectedNameFilter();
  // The extension comes from the filter, whatever was typed: "cal.txt" under the .gcal filter
  // becomes "cal.gcal".
  const QString file = withSuffix(dialog.selectedFiles().first(), spec.extension(spec.selectedFilter));
  // The dialog may have seen another name than the one now formed, so the overwrite question is
  // asked here for the final name. Any answer but Yes gives the empty result, the same as a
  // cancel.
  if (QFileInfo::exists(file) &&
      prompts().message(this, QMessageBox::Question, spec.title,
                        spec.question + QStringLiteral("\n\n") + spec.informative + QLatin1Char('\n') + file,
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return QString();
  // True at this point means that the file exists and the user has agreed to replace it.
  spec.overwrite = QFileInfo::exists(file);
  // Hands the edited identifier back through the spec, without blanks around it; the callers that
  // show the field write it into the document before saving.
  spec.id = dialog.lineEditText().trimmed();
  return file;
}

QString MainWindow::exportFolder(const QString& kind, const QString& documentFile) const {
  // With the folder structure off, exports go beside the document they come from.
  return useStructure() ? kindFolder(kind) : QFileInfo(documentFile).absolutePath();
}

void MainWindow::exportFullTemplate() {
  TovrinSplitWidget* view = commandView(UserAction::FullAnalysis);
  // Exporting a template takes two rights: full analysis, asked for by commandView, and saving
  // files.
  if (!view || !mayDo(UserAction::SaveFiles)) return;
  ExportDialogSpec spec;
  spec.title = tr("Export file as full template...");
  spec.filters = QStringList{tr("Full template file") + QStringLiteral(" (*.gxml)")};
  spec.folder = exportFolder(QStringLiteral("Templates"), view->getFileName());
  spec.proposed = fileGetNameGxml(view->getFileName());
  spec.question = tr("Exporting the file as full template...");
  spec.informative = tr("File already exists, overwrite it?");
  spec.extension = [](const QString&) { return QStringLiteral("gxml"); };
  const QString file = askExportFile(spec);
  if (file.isEmpty()) return;
  VelotraSettings settings;
  const QString defaultTemplate = settings.value(QStringLiteral("preferences/templateFiles/defaultFullTemplate")).toString();
  // A second question on top of the one in askExportFile, asked only when an existing file is
  // replaced and its path equals the stored default template. Replacing that file changes what
  // applyDefaultTemplate loads from then on.
  if (spec.overwrite && file == defaultTemplate &&
      prompts().message(this, QMessageBox::Warning, spec.title,
                        tr("The file to overwrite is the current default template...") + QStringLiteral("\n\n") +
                            tr("Are you sure you want to overwrite it?"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return;
  view->saveFullTemplate(file);
}

void MainWindow::saveCalibrations() {
  TovrinSplitWidget* view = commandView(UserAction::SaveFiles);
  if (!view) return;
  void* doc = view->gxHandle;
  bool efficiencyDone = false;
  // A failed query counts as "not done", so the efficiency filter is offered only when the
  // calibration is known to exist.
  if (gxCALEffIsDone(doc, &efficiencyDone) != 0) efficiencyDone = false;
  ExportDialogSpec spec;
  spec.title = tr("Save calibrations into a file...");
  spec.filters = QStringList{tr("Energy/FWHM calibration file") + QStringLiteral(" (*.gcal)")};
  if (efficiencyDone) spec.filters << tr("Efficiency calibration file") + QStringLiteral(" (*.geff)");
  const bool structure = useStructure();
  spec.folder = structure ? kindFolder(QStringLiteral("Calibrations")) : QString();
  spec.proposed = fileGetNameGcal(view->getFileName());
  spec.idLabel = tr("Set calibration ID:");
  // The gx calls used here report success with 0. On failure the identifier is cleared, and the
  // field starts empty.
  if (gxCALEnCalGetID(doc, &spec.id) != 0) spec.id.clear();
  spec.question = tr("Exporting the calibration data into a file...");
  spec.informative = tr("File already exists, overwrite it?");
  const QStringList filters = spec.filters;
  // Falls back to gcal for whatever is not the second filter. Without an efficiency calibration
  // the list has a single entry, so gcal is then the only outcome.
  spec.extension = [filters](const QString& f) {
    return f == filters.value(1) ? QStringLiteral("geff") : QStringLiteral("gcal");
  };
  // Changing the filter moves the dialog to the other calibration: its identifier replaces the
  // text in the field, and its folder is opened if the structure is in use. If the identifier
  // cannot be read, the field keeps its text.
  spec.onFilter = [doc, filters, structure](ExtFileDialog* d, const QString& f) {
    QString folder, id;
    if (f == filters.value(0)) {
      folder = kindFolder(QStringLiteral("Calibrations"), false);
      if (gxCALEnCalGetID(doc, &id) == 0) d->setLineEditText(id);
    } else if (filters.size() > 1 && f == filters.value(1)) {
      folder = kindFolder(QStringLiteral("Efficiency_calibrations"), false);
      if (gxCALEffGetID(doc, &id) == 0) d->setLineEditText(id);
    }
    if (structure) d->setDirectory(folder);
  };
  const QString file = askExportFile(spec);
  if (file.isEmpty()) return;
  // Only the file carries the new identifier; the document keeps its own.
  const bool efficiency = spec.selectedFilter == filters.value(1) && filters.size() > 1;
  QString kept;
  if (efficiency) {
    // The saved file takes its identifier from the document, so the new one is lent to the
    // document for the length of the save: read the old, set the new, write, put the old back. The
    // save must stay between the two set calls.
    if (gxCALEffGetID(doc, &kept) != 0) kept.clear();
    gxCALEffSetID(doc, spec.id);
    view->saveCalibrationFile(file, false, false, true);
    gxCALEffSetID(doc, kept);
  } else {
    // The same exchange for the energy calibration. The flags passed to saveCalibrationFile differ
    // between the branches, so each file gets just the one part that the filter named.
    if (gxCALEnCalGetID(doc, &kept) != 0) kept.clear();
    gxCALEnCalSetID(doc, spec.id);
    view->saveCalibrationFile(file, true, false, false);
    gxCALEnCalSetID(doc, kept);
  }
}

void MainWindow::exportModel() {
  TovrinSplitWidget* view = commandView(UserAction::ModelSettings);
  if (!view || !mayDo(UserAction::SaveFiles)) return;
  ExportDialogSpec spec;
  spec.title = tr("Export the model settings into a file...");
  spec.filters = QStringList{tr("Model settings file") + QStringLiteral(" (*.gmod)")};
  spec.folder = exportFolder(QStringLiteral("Models"), view->getFileName());
  spec.proposed = fileGetNameGmod(view->getFileName());
  spec.idLabel = tr("Set analysis model ID:");
  if (gxGANGetAnalysisID(view->gxHandle, &spec.id) != 0) spec.id.clear();
  spec.question = tr("Exporting the model settings into a file...");
  spec.informative = tr("File already exists, overwrite it?");
  spec.extension = [](const QString&) { return QStringLiteral("gmod"); };
  const QString file = askExportFile(spec);
  if (file.isEmpty()) return;
  // Set before the save so that the file carries it. Here the new identifier also stays in the
  // document, unlike in saveCalibrations, which puts the old one back.
  gxGANSetAnalysisID(view->gxHandle, spec.id);
  view->saveModelFile(file);
}

void MainWindow::saveRois() {
  TovrinSplitWidget* view = commandView(UserAction::Rois);
  if (!view || !mayDo(UserAction::SaveFiles)) return;
  ExportDialogSpec spec;
  spec.title = tr("Save the ROIs data into a file...");
  spec.filters = QStringList{tr("ROIs file") + QStringLiteral(" (*.groi)")};
  spec.folder = exportFolder(QStringLiteral("Rois"), view->getFileName());
  spec.proposed = fileGetNameGroi(view->getFileName());
  spec.idLabel = tr("Set ROIs ID:");
  if (gxROIGetID(view->gxHandle, &spec.id) != 0) spec.id.clear();
  spec.question = tr("File already exists...");
  spec.informative = tr("Overwrite this file?");
  spec.extension = [](const QString&) { return QStringLiteral("groi"); };
  const QString file = askExportFile(spec);
  if (file.isEmpty()) return;
  // As in exportModel, the identifier entered in the dialog becomes the document's own and is then
  // written with the file.
  gxROISetID(view->gxHandle, spec.id);
  view->saveRoiFile(file);
}

// ---- templates ----

void MainWindow::applyToViews(bool all, int logCode, const QString& logComment,
                              const std::function<void(TovrinSplitWidget*)>& apply) {
  // Override cursors are stacked by Qt, so this one needs exactly one restore, after the last view
  // is done.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (all) {
    // A run over all documents gets one log entry for the whole, written before the first view is
    // changed. For a single document no entry is made here.
    insertLogBookEntry(logCode, logComment, QString());
    for (TovrinSplitWidget* v : viewsInCreationOrder()) apply(v);
  } else if (activeView) {
    apply(activeView);
  }
  QApplication::restoreOverrideCursor();
}

void MainWindow::importFullTemplate() {
  // Tested before the dialog opens, so the user does not pick a file only to be refused. Any
  // running fit counts, because the choice of "all" is not known yet.
  if (!mayDo(UserAction::FullAnalysis) || refuseAnyFitting()) return;
  const int open = mdiArea->subWindowList().size();
  ExtFileDialog dialog(this, 1);
  dialog.setObjectName(QStringLiteral("importTemplateDialog"));
  dialog.setWindowTitle(tr("Import all settings from a full template file..."));
  dialog.setUpToOpen(QFileDialog::ExistingFile, QString());
  dialog.setNameFilter(tr("Full template file") + QStringLiteral(" (*.gxml)"));
  if (useStructure()) dialog.setDirectory(kindFolder(QStringLiteral("Templates")));
  // The box is prepared with signals blocked, so that setting it up does not look like a choice by
  // the user.
  withSignalsBlocked(&dialog, [&] {
    dialog.setCheckBoxText(0, tr("Apply to all open"));
    dialog.setCheckBoxToolTip(0, tr("Apply settings to all open documents"));
    dialog.setCheckBoxChecked(0, false);
    dialog.setCheckBoxEnabled(0, open > 1);
  });
  if (prompts().exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty() || open == 0) return;
  const QString file = dialog.selectedFiles().first();
  // The box counts only when there is more than one window; with one, the file goes to the active
  // view.
  applyToViews(open > 1 && dialog.isCheckBoxChecked(0), actionCode(UserAction::Template),
               tr("Importing all settings from full template file and trying to apply them to all "
                  "opened documents"),
               [&file](TovrinSplitWidget* v) { v->applyFullTemplate(file); });
}

void MainWindow::applyDefaultTemplate() {
  if (mdiArea->subWindowList().isEmpty() || !mayDo(UserAction::FullAnalysis) || refuseAnyFitting()) return;
  VelotraSettings settings;
  const QString file = settings.value(QStringLiteral("preferences/templateFiles/defaultFullTemplate")).toString();
  bool toAll = false;
  // With a single document there is nothing to ask and toAll stays false. With several, Yes means
  // all of them, No means the active one, and Cancel changes nothing.
  if (mdiArea->subWindowList().size() > 1) {
    const auto answer = prompts().message(
        this, QMessageBox::Question, tr("Velotra"),
        tr("Applying the default full template to current document(s)...") + QStringLiteral("\n\n") +
            tr("Apply settings to all opened documents?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return;
    toAll = answer == QMessageBox::Yes;
  }
  applyToViews(
      toAll, actionCode(UserAction::Template),
      tr("Trying to apply all settings from default template file to all opened documents"),
      [&file](TovrinSplitWidget* v) { v->applyFullTemplate(file); });
}

// ---- loading calibrations, models and ROIs ----

// The calibration- and model-load dialogs: four boxes (three parts and
// "Apply to all open"), a read-only identifier preview.
void MainWindow::setUpLoadDialog(ExtFileDialog* dialog, const QString& title, const QString& folderKind,
                                 const QStringList& filters, const QString& idLabel, const QStringList& texts,
                                 const QStringList& tips, const QVector<QPair<bool, bool>>& parts) {
  dialog->setWindowTitle(title);
  if (useStructure()) dialog->setDirectory(kindFolder(folderKind));
  dialog->setNameFilters(filters);
  dialog->setUpToOpen(QFileDialog::ExistingFiles, idLabel);
  withSignalsBlocked(dialog, [&] {
    // The list "parts" describes the leading boxes, and a box beyond it is the "Apply to all open"
    // one: unchecked, and enabled only with two or more windows. The calibration dialog passes
    // four texts and three parts, so box 3 is that one; the ROI dialog passes one text and no
    // parts, so it is box 0.
    for (int i = 0; i < texts.size(); ++i) {
      dialog->setCheckBoxText(i, texts[i]);
      // value(i) gives an empty tip when the list is shorter, as with the ROI dialog, which passes
      // none.
      dialog->setCheckBoxToolTip(i, tips.value(i));
      const QPair<bool, bool> state =
          i < parts.size() ? parts[i] : qMakePair(false, mdiArea->subWindowList().size() > 1);
      dialog->setCheckBoxChecked(i, state.first);
      dialog->setCheckBoxEnabled(i, state.second);
    }
  });
}

void MainWindow::loadCalibration() {
  if (!activeView || refuseWhileFitting(activeView)) return;
  // Either right is enough to open the dialog: mayDo is asked about the efficiency right only when
  // the energy right is not held.
  if (!userSession().hasRight(UserAction::EnergyFwhm) && !mayDo(UserAction::Efficiency)) return;
  const bool structure = useStructure();
  const QStringList filters = {documentFilter(), tr("Calibration file") + QStringLiteral(" (*.gcal)"),
                               tr("Efficiency file") + QStringLiteral(" (*.geff)")};
  ExtFileDialog dialog(this, 4);
  dialog.setObjectName(QStringLiteral("loadCalibrationDialog"));
  // The starting folder and boxes repeat the document branch of calibrationLoadFilterSelected,
  // because that handler runs only once the filter is changed. The two have to be altered
  // together.
  setUpLoadDialog(&dialog, tr("Load calibrations from a file..."), QStringLiteral("Spectra"), filters,
                  tr("Calibration ID from selected file:"),
                  {tr("Energy/FWHM"), tr("Tail"), tr("Efficiency"), tr("Apply to all open")},
                  {tr("Include energy and FWHM calibrations"), tr("Include tail calibration"),
                   tr("Include efficiency calibration"), tr("Apply calibration to all open documents")},
                  {{true, true}, {false, false}, {true, true}});
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters, structure](const QString& f) {
    calibrationLoadFilterSelected(&dialog, filters, structure, f);
  });
  // Runs after any box is toggled. The first filter is the document one here, while in loadModel
  // it is the second.
  connect(&dialog, &ExtFileDialog::checkBoxToggled, &dialog, [&dialog, filters] {
    keepOnePartChecked(&dialog, &dialog, filters[0], tr("Loading calibrations from file..."));
  });
  connect(&dialog, &QFileDialog::currentChanged, &dialog,
          [&dialog](const QString& path) { showCalibrationFileId(&dialog, path); });
  if (prompts().exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The box order set up above, energy, tail, efficiency, all, is the argument order of
  // applyCalibrationFile.
  applyCalibrationFile(dialog.selectedFiles().first(), dialog.isCheckBoxChecked(0), dialog.isCheckBoxChecked(1),
                       dialog.isCheckBoxChecked(2), dialog.isCheckBoxChecked(3));
}

void MainWindow::applyCalibrationFile(const QString& path, bool energy, bool tail, bool efficiency, bool toAll) {
  const int open = viewsInCreationOrder().size();
  // Asked again although the command has checked the active view, because the file may now go to
  // documents other than that one.
  if (open == 0 || refuseAnyFitting()) return;
  // The lambda may hold the arguments by reference because applyToViews calls it before it returns
  // and does not keep it.
  applyToViews(
      open > 1 && toAll, actionCode(UserAction::Calibrations),
      tr("Loading calibration from file and try to apply it to all opened documents"),
      [&](TovrinSplitWidget* v) { v->loadCalibrationFile(path, energy, tail, efficiency); });
}

void MainWindow::loadModel() {
  // Used only as a gate: the view is not kept, and applyToViews takes the active one, or all,
  // after the dialog has closed.
  if (!commandView(UserAction::ModelSettings)) return;
  const bool structure = useStructure();
  const QStringList filters = {tr("Model settings file") + QStringLiteral(" (*.gmod)"), documentFilter()};
  ExtFileDialog dialog(this, 4);
  dialog.setObjectName(QStringLiteral("loadModelDialog"));
  // The starting state equals the model-file branch of modelLoadFilterSelected, as that filter
  // comes first in the list.
  setUpLoadDialog(&dialog, tr("Load analysis model settings from a file..."), QStringLiteral("Models"), filters,
                  tr("Analysis model ID from selected file:"),
                  {tr("Analysis"), tr("Continuum"), tr("Library"), tr("Apply to all open")},
                  {tr("Analysis includes peak find, NID and fitting settings"),
                   tr("Continuum type and calculation methods"), tr("Library radiations included by the user"),
                   tr("Apply settings to all open documents")},
                  {{true, false}, {true, false}, {false, false}});
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters, structure](const QString& f) {
    modelLoadFilterSelected(&dialog, filters, structure, f);
  });
  connect(&dialog, &ExtFileDialog::checkBoxToggled, &dialog, [&dialog, filters] {
    keepOnePartChecked(&dialog, &dialog, filters[1], tr("Loading model settings from file..."));
  });
  // The mask is fixed here, so the identifier shown does not depend on the boxes, unlike in the
  // calibration dialog.
  connect(&dialog, &QFileDialog::currentChanged, &dialog, [&dialog](const QString& path) {
    showFileId(&dialog, path, kSectionModel, tr("Not an analysis model file"));
  });
  if (prompts().exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  applyModelFile(dialog.selectedFiles().first(), dialog.isCheckBoxChecked(0), dialog.isCheckBoxChecked(1),
                 dialog.isCheckBoxChecked(2), dialog.isCheckBoxChecked(3));
}

void MainWindow::applyModelFile(const QString& path, bool analysis, bool continuum, bool library, bool toAll) {
  const int open = viewsInCreationOrder().size();
  // A fit in any open document stops the load, whatever toAll says.
  if (open == 0 || refuseAnyFitting()) return;
  applyToViews(open > 1 && toAll, actionCode(UserAction::ModelSettings),
               tr("Loading model settings from file and try to apply it to all opened documents"),
               [&](TovrinSplitWidget* v) { v->loadModelFile(path, analysis, continuum, library); });
}

void MainWindow::loadRois() {
  if (!commandView(UserAction::Rois)) return;
  const bool structure = useStructure();
  const QStringList filters = {tr("ROIs file") + QStringLiteral(" (*.groi)"), documentFilter(),
                               tr("Radiations file") + QStringLiteral(" (*.grad)")};
  // This dialog has a single box, so "Apply to all open" has index 0 here and index 3 in the
  // calibration and model dialogs.
  ExtFileDialog dialog(this, 1);
  dialog.setObjectName(QStringLiteral("loadRoisDialog"));
  setUpLoadDialog(&dialog, tr("Load ROIs from a file..."), QStringLiteral("Rois"), filters,
                  tr("ROIs ID from selected file:"), {tr("Apply to all open")}, {}, {});
  connect(&dialog, &QFileDialog::currentChanged, &dialog,
          [&dialog](const QString& path) { showFileId(&dialog, path, kSectionRois, tr("Not an ROIs file")); });
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters, structure](const QString& f) {
    roiLoadFilterSelected(&dialog, filters, structure, f);
  });
  if (prompts().exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // There are no parts to choose for ROIs, so only the path and the "all" choice go on.
  applyRoiFile(dialog.selectedFiles().first(), dialog.isCheckBoxChecked(0));
}

void MainWindow::applyRoiFile(const QString& path, bool toAll) {
  const int open = viewsInCreationOrder().size();
  if (open == 0 || refuseAnyFitting()) return;
  // The "all" choice has no effect with a single document, which is then handled as the active one
  // and without the log entry.
  applyToViews(open > 1 && toAll, actionCode(UserAction::Rois),
               tr("Loading ROIs from file and try to apply it to all opened documents"),
               [&path](TovrinSplitWidget* v) { v->loadRoiFile(path); });
}

void MainWindow::reviewLogBook() {
  // The menu greys the command without both rights; a shortcut or a script
  // reaches it all the same.
  if (!requireRight(UserAction::SignedIn, this) || !requireRight(UserAction::Admin, this)) return;
  const auto dialog = std::make_unique<LogBookReviewDialog>(this);
  // A file picked in the review goes through openFile, so one that is open already is brought
  // forward and not read again.
  connect(dialog.get(), &LogBookReviewDialog::sendOpenFileToMW, this,
          [this](const QString& f) { openFile(f); });
  // The log book is read before the dialog is shown. If that fails the dialog is not opened at
  // all, but it still exists, so its loadError can be added to the warning.
  if (dialog->loadLogBook())
    prompts().exec(dialog.get());
  else
    prompts().message(
        this, QMessageBox::Warning, tr("Velotra"),
        tr("Processing logbook data...") + QStringLiteral("\n\n") +
            tr("Logbook could not be opened or its data could not be read...") +
            (dialog->loadError().isEmpty() ? QString()
                                           : QStringLiteral("\n") + dialog->loadError()));
}
