// Closing as a user closes: every dialog the menus open, shut by Escape and
// by its close button (the build runs under AddressSanitizer, so a dialog
// freed under its caller shows); a view whose save question is answered
// Cancel, or whose save is cancelled or fails, stays open and unchanged, and
// stops a closing of several views; with the last document closed nothing
// names it any more; a file opened again under another name of it
// activates its view.
#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "EnergyCalibrationDialog.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_process.h"

namespace {

// The windows where Escape does nothing on purpose, so that a stray key
// loses no typing or points; every other dialog closes by Escape as by its
// close button. Listed once, for the modal dialogs and the windows beside
// the main window alike.
const QStringList keepsOnEscape{
    QStringLiteral("dialogCertificates"),        // the certificate editor
    QStringLiteral("DetectorDialog"),            // the detector editor
    QStringLiteral("QualityAssurance"),          // the QA/QC editor
    QStringLiteral("FilesBrowser"),              // the files browser
    QStringLiteral("EnergyCalibrationDialog")};  // the energy and FWHM calibration

// Runs every modal dialog for real (the program's own exec) and shuts it
// as a user would; message boxes keep their scripted answers. A dialog that
// does not close that way is rejected after a while and reported, so that
// nothing waits.
class ClosingPrompts : public ScriptedPrompts {
 public:
  enum How { Escape, CloseButton };
  How how = Escape;
  QStringList ran;    // object names of the dialogs run
  QStringList stuck;  // those the user's gesture did not close
  QStringList closedByEscape;  // of those that keep on Escape, the ones Escape closed after all
  int exec(QDialog* dialog) override {
    if (!dialog) return QDialog::Rejected;
    ran << dialog->objectName();
    const QPointer<QDialog> d(dialog);
    QTimer::singleShot(0, dialog, [this, d] {
      if (!d) return;
      if (how == Escape) {
        QWidget* target = d->focusWidget() ? d->focusWidget() : d.data();
        QTest::keyClick(target, Qt::Key_Escape);
        // An editor that deliberately ignores Escape must still be open
        // after it; its close button ends it.
        if (d && keepsOnEscape.contains(d->objectName())) {
          if (!d->isVisible()) closedByEscape << d->objectName();
          else d->close();
        }
      } else {
        d->close();
      }
    });
    QTimer::singleShot(3000, dialog, [this, d] {
      if (!d || !d->isVisible()) return;
      stuck << d->objectName();
      d->reject();
    });
    return Prompts::exec(dialog);
  }
};

QAction* action(MainWindow& w, const char* name) {
  auto* a = w.findChild<QAction*>(QLatin1String(name));
  if (!a) qFatal("no action %s", name);
  return a;
}

void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

}  // namespace

class ClosingTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  TovrinSplitWidget* openCopy(MainWindow& w, const QString& name) {
    const QString path = dir.filePath(name);
    QFile::remove(path);
    if (!QFile::copy(proc::demoSpectrum(), path)) return nullptr;
    if (w.openFile(path) != 0) return nullptr;
    return w.currentView();
  }
  static QMdiArea* area(MainWindow& w) { return qobject_cast<QMdiArea*>(w.centralWidget()); }

 private slots:
  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    userSession().applyUsersSupport(false);
    s.setValue(QStringLiteral("default_saving_dirs/root"), dir.path());
  }

  void everyDialogClosesByEscapeAndCloseButton_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Escape") << int(ClosingPrompts::Escape);
    QTest::newRow("close button") << int(ClosingPrompts::CloseButton);
  }
  void everyDialogClosesByEscapeAndCloseButton() {
    QFETCH(int, how);
    ClosingPrompts p;
    p.how = ClosingPrompts::How(how);
    Prompts::install(&p);
    struct Restore {
      ~Restore() { Prompts::install(nullptr); }
    } restore;
    MainWindow w(false);
    w.show();
    TovrinSplitWidget* view = openCopy(w, QStringLiteral("dialogs.spe"));
    QVERIFY(view);
    view->setDocSaved(true);
    // The modal dialogs of the menus, each opened from its action.
    const char* const modal[] = {"connectAct",
                                 "preferencesAct",
                                 "sampleAct",
                                 "experimentalSetupAct",
                                 "detectorAct",
                                 "measurementAct",
                                 "signInAct",
                                 "editProcedureAct",
                                 "batchAnalysisAct",
                                 "newQaAct",
                                 "sumSpectraAct",
                                 "activityDecayAct",
                                 "efficiencyCalibrationAct",
                                 "nuclideLibraryAct",
                                 "certificatesAct",
                                 "energyCoefficientsAct",
                                 "fwhmCoefficientsAct",
                                 "saveAsAct",
                                 "loadCalibrationAct",
                                 "loadRoisAct",
                                 "importModelAct",
                                 "importTemplateAct",
                                 "exportTemplateAct",
                                 "saveCalibrationAct",
                                 "exportModelAct",
                                 "exportReportAct",
                                 "sessionAct"};
    for (const char* name : modal) {
      p.ran.clear();
      action(w, name)->trigger();
      settle();
      QVERIFY2(!p.ran.isEmpty(), name);
      QVERIFY2(QApplication::activeModalWidget() == nullptr, name);
      QVERIFY2(w.currentView() == view, name);
    }
    QVERIFY2(p.stuck.isEmpty(), qPrintable(p.stuck.join(QStringLiteral(", "))));
    QVERIFY2(p.closedByEscape.isEmpty(),
             qPrintable(p.closedByEscape.join(QStringLiteral(", "))));

    // The administrator's dialogs, with an administrator signed in.
    {
      const QString book = dir.filePath(QStringLiteral("closing.glog"));
      QFile f(book);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("<TOVRIN>\n</TOVRIN>\n");
      f.close();
      VelotraSettings().setValue(QStringLiteral("default_data_dirs/LogBook"), book);
      userSession().applyUsersSupport(true);
      stUserData admin;
      admin.id = 1;
      admin.username = QStringLiteral("admin");
      admin.credentials = QString(69, QLatin1Char('1')) + QLatin1Char('0');
      userSession().signIn(admin);
      w.updateMenus();
      QString error;
      QVERIFY2(checkUsersDatabase(&error), qPrintable(error));
      for (const char* name : {"reviewLogBookAct", "userManagerAct"}) {
        p.ran.clear();
        action(w, name)->trigger();
        settle();
        QVERIFY2(!p.ran.isEmpty(), name);
        QVERIFY2(QApplication::activeModalWidget() == nullptr, name);
      }
      userSession().signOut();
      userSession().applyUsersSupport(false);
      w.updateMenus();
      QVERIFY2(p.stuck.isEmpty(), qPrintable(p.stuck.join(QStringLiteral(", "))));
    }

    // The windows that stay open beside the main window: the main window
    // stays usable while they are up. Escape behaves as the list says;
    // the close button closes them, and they open again.
    const QPair<const char*, const char*> beside[] = {
        {"energyCalibrationAct", "EnergyCalibrationDialog"}, {"filesBrowserAct", "FilesBrowser"}};
    for (const auto& b : beside) {
      for (int round = 0; round < 2; ++round) {
        p.ran.clear();
        action(w, b.first)->trigger();
        settle();
        QVERIFY2(p.ran.isEmpty(), b.first);  // nothing modal ran
        QPointer<QDialog> window;
        for (QDialog* d : w.findChildren<QDialog*>(QLatin1String(b.second)))
          if (d->isVisible()) window = d;
        QVERIFY2(window, b.second);
        QVERIFY2(QApplication::activeModalWidget() == nullptr, b.second);
        if (p.how == ClosingPrompts::Escape) {
          QTest::keyClick(window.data(), Qt::Key_Escape);
          settle();
          QCOMPARE(window && window->isVisible(), keepsOnEscape.contains(QLatin1String(b.second)));
        }
        if (window) window->close();
        settle();
        QVERIFY2(!window || !window->isVisible(), b.second);
      }
    }
    QVERIFY(!action(w, "energyCalibrationAct")->isChecked());
    action(w, "aboutAct")->trigger();
    settle();
    QPointer<QDialog> about = w.findChild<QDialog*>(QStringLiteral("About"));
    QVERIFY(about && about->isVisible());
    if (p.how == ClosingPrompts::Escape)
      QTest::keyClick(about.data(), Qt::Key_Escape);
    else
      about->close();
    settle();
    QVERIFY(!about || !about->isVisible());
    QCOMPARE(area(w)->subWindowList().size(), 1);
  }

  // An unsaved view, closed: Cancel, a save-as that is cancelled and a
  // save that fails each keep the view open with its document as it was.
  void aSaveThatDoesNotHappenKeepsTheView() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = openCopy(w, QStringLiteral("keep.spe"));
    QVERIFY(view);
    view->setDocSaved(false);
    const QString name = view->getFileName();
    std::vector<uint32_t> before;
    QCOMPARE(gxSPCGetSpectrum(view->gxHandle, &before), 0);
    const QString unwritable = dir.filePath(QStringLiteral("no such folder/keep.gxml"));

    struct Case {
      const char* what;
      std::function<void()> answer;
    };
    const Case cases[] = {
        {"Cancel", [&] { p.scripted.pushButton(QMessageBox::Cancel); }},
        {"save-as cancelled",
         [&] {
           p.scripted.pushButton(QMessageBox::Yes);
           p.scripted.pushDialog(QDialog::Rejected);
         }},
        {"save failed",
         [&] {
           p.scripted.pushButton(QMessageBox::Yes);
           p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* d) {
             auto* fd = qobject_cast<QFileDialog*>(d);
             QVERIFY(fd);
             fd->selectFile(unwritable);
           });
           p.scripted.pushButton(QMessageBox::Ok);  // the failure's message
         }},
    };
    for (const Case& c : cases) {
      p.scripted.clearAsked();
      c.answer();
      action(w, "closeAct")->trigger();
      settle();
      QVERIFY2(area(w)->subWindowList().size() == 1 && w.currentView() == view, c.what);
      QVERIFY2(!view->isDocSaved() && view->getFileName() == name, c.what);
      QVERIFY2(view->closeCancelled(), c.what);
      std::vector<uint32_t> after;
      QCOMPARE(gxSPCGetSpectrum(view->gxHandle, &after), 0);
      QVERIFY2(after == before, c.what);
      QCOMPARE(p.scripted.pending(), 0);
    }
    QVERIFY(!QFileInfo::exists(unwritable));
    // The question offers the three answers; No closes without saving.
    p.scripted.pushButton(QMessageBox::No);
    action(w, "closeAct")->trigger();
    settle();
    QVERIFY(area(w)->subWindowList().isEmpty());
  }

  // Ctrl+Q and Close All: Cancel on one view's question stops the closing
  // there; nothing after it is asked or closed.
  void cancelStopsClosingSeveralViews() {
    ScopedPrompts p;
    auto* w = new MainWindow(false);
    w->show();
    QList<QPointer<TovrinSplitWidget>> views;
    for (const char* n : {"a.spe", "b.spe", "c.spe"}) {
      views << openCopy(*w, QLatin1String(n));
      QVERIFY(views.last());
    }
    views[0]->setDocSaved(true);
    views[1]->setDocSaved(false);
    views[2]->setDocSaved(false);
    p.scripted.pushButton(QMessageBox::Cancel);
    action(*w, "closeAllWindowsAct")->trigger();
    settle();
    QVERIFY(!views[0] && views[1] && views[2]);
    QCOMPARE(p.scripted.asked().size(), 1);

    p.scripted.clearAsked();
    p.scripted.pushButton(QMessageBox::Cancel);
    QVERIFY(!w->close());
    settle();
    QVERIFY(views[1] && views[2] && w->isVisible());
    QCOMPARE(p.scripted.asked().size(), 1);

    p.scripted.pushButton(QMessageBox::No);
    p.scripted.pushButton(QMessageBox::No);
    QVERIFY(w->close());
    settle();
    QVERIFY(!views[1] && !views[2]);
    delete w;
  }

  // With the last document closed, the docks, the actions and the status
  // bar show no document: no title, no enabled command on it, no status.
  void closeAllLeavesTheNoDocumentState() {
    ScopedPrompts p;
    MainWindow w(false);
    w.show();
    QVERIFY(openCopy(w, QStringLiteral("first.spe")));
    TovrinSplitWidget* second = openCopy(w, QStringLiteral("second.spe"));
    QVERIFY(second);
    action(w, "showModelAct")->setChecked(true);
    action(w, "findPeaksAct")->trigger();
    action(w, "peakDataAct")->trigger();
    settle();
    auto* model = w.findChild<QDockWidget*>(QStringLiteral("ModelDockWidget"));
    QVERIFY(model && model->windowTitle().contains(QLatin1String("second")));
    for (int i = 0; i < 2; ++i) p.scripted.pushButton(QMessageBox::No);
    action(w, "closeAllWindowsAct")->trigger();
    settle();
    QVERIFY(area(w)->subWindowList().isEmpty());
    QVERIFY(!w.currentView());
    QVERIFY(!model->isEnabled() && model->windowTitle().isEmpty());
    for (QDockWidget* d : w.findChildren<QDockWidget*>())
      QVERIFY2(!d->windowTitle().contains(QLatin1String("second")) || !d->isVisible(),
               qPrintable(d->objectName()));
    for (const char* name :
         {"closeAct", "saveAct", "saveAsAct", "printAct", "findPeaksAct", "fitPeaksAct",
          "fullAnalysisAct", "sampleAct", "exportReportAct", "closeAllWindowsAct"})
      QVERIFY2(!action(w, name)->isEnabled(), name);
    QVERIFY(action(w, "openAct")->isEnabled());
    auto* status = w.findChild<QLabel*>(QStringLiteral("documentStatusLabel"));
    QVERIFY(status && status->pixmap(Qt::ReturnByValue).isNull() && status->toolTip().isEmpty());
    for (QLabel* l : w.statusBar()->findChildren<QLabel*>())
      QVERIFY2(!l->text().contains(QLatin1String("second.spe")), qPrintable(l->objectName()));
  }

  // A file opened under a relative name, then from its recent entry (an
  // absolute name) or through a link, is one document: its view becomes
  // active, no second view opens.
  void oneFileUnderAnyNameOpensOnce() {
    ScopedPrompts p;
    MainWindow w(false);
    const QString file = dir.filePath(QStringLiteral("named.spe"));
    QFile::remove(file);
    QVERIFY(QFile::copy(proc::demoSpectrum(), file));
    const QString startFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const int opened = w.openFile(QStringLiteral("named.spe"));
    QDir::setCurrent(startFolder);
    QCOMPARE(opened, 0);
    const QString link = dir.filePath(QStringLiteral("link.spe"));
    QFile::remove(link);
    QVERIFY(QFile::link(file, link));
    const QStringList recent =
        VelotraSettings().value(QStringLiteral("spectra/recentfiles")).toStringList();
    QCOMPARE(recent.value(0), QFileInfo(file).absoluteFilePath());
    QAction* entry = nullptr;
    for (QAction* a : w.findChildren<QAction*>(QStringLiteral("recentFileAction")))
      if (a->isVisible() && a->data().toString() == recent.value(0)) entry = a;
    QVERIFY(entry);
    entry->trigger();
    QCOMPARE(area(w)->subWindowList().size(), 1);
    QCOMPARE(w.openFile(link), 1);
    QCOMPARE(w.openFile(dir.path() + QStringLiteral("/./named.spe")), 1);
    QCOMPARE(area(w)->subWindowList().size(), 1);
  }
};

QTEST_MAIN(ClosingTest)
#include "test_closing.moc"
