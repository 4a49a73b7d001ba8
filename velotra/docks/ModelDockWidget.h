// The analysis model dock: edits the analysis settings of the active
// document and asks the main window to run the analysis steps. It borrows
// the view's document handle; every edit is written into that document at
// once, through gx only.
#pragma once

#include <QDockWidget>
#include <QSet>
#include <QString>
#include <QVariant>
#include <cstdint>

#include "DockTypes.h"
#include "DocumentFollower.h"

namespace Ui {
class ModelDockWidget;
}
class QCloseEvent;
class UserRights;

class ModelDockWidget : public QDockWidget {
  Q_OBJECT
 public:
  explicit ModelDockWidget(QWidget* parent = nullptr);
  ~ModelDockWidget() override;

  void updateFromDocument(HANDLE gxHandle, const QString& title, bool mcs);
  void updateSampleId();
  void commitToDocument(HANDLE gxHandle);
  void restoreDockState();
  void saveDockState();
  void updatePageStates();

  // The signed-in user's rights, as the main window copies them in.
  void setUserRights(uint32_t word0, uint32_t word1, uint32_t word2);
  void setUserRights(const UserRights& rights);

  // Follows whichever document is active, from now on (connected once):
  // filled again when another becomes active and at each notice of a
  // change of what it shows, while it is visible; it asks the document's
  // state before each write and tells it after.
  void followActiveDocument(velotra::ActiveDocument* active) { follower_->follow(active); }
  velotra::DocumentFollower* follower() const { return follower_; }
  // The view of gxHandle is closing: the dock lets go of the handle.
  void documentClosed(HANDLE gxHandle);
  // While the worker fits gxHandle the dock takes no edits; when the fit
  // is over it shows the document as the fit left it.
  void setDocumentBusy(HANDLE gxHandle, bool busy);

  HANDLE boundDocument() const { return document; }
  bool isModelEdited() const { return modelEdited; }
  Ui::ModelDockWidget* form() const { return ui; }

 signals:
  void doPeakSearchMarking();
  void clearMarkedRois();
  void doFit();
  void clearFit();
  void doNID();
  void clearNID();
  void doQuantifyActivities();
  void loadModelAtMW();
  void exportModelAtMW();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Groups of settings that are read and written together.
  enum Group { kMeasurement, kContinuum, kPeakSearch, kPeakMarking, kIdentification, kFitting, kQuantification, kMda };

  bool hasRight(int code) const;
  bool mayEdit(Group g) const;
  void beginIdEdit();
  void onModelEdited();
  void trackUserChanges();
  // The pages of the tool box, set up once by the constructor in this order.
  void setUpMeasurementPage();
  void setUpContinuumPage();
  void setUpPeakSearchPage();
  void setUpFittingPage();
  void setUpIdentificationPage();
  void setUpQuantificationPage();
  void setUpDetectionLimits();
  void track(QWidget* w, Group g);
  void forget(QWidget* w);

  void fillMeasurementPage(HANDLE h);
  void fillContinuumPage(HANDLE h);
  void fillPeakSearchGroup(HANDLE h);
  void fillPeakMarkingGroup(HANDLE h);
  void fillIdentificationPage(HANDLE h);
  void fillFittingPage(HANDLE h);
  void fillQuantificationPage(HANDLE h);
  void fillMdaGroup(HANDLE h);
  void refill(HANDLE h, unsigned groups);

  void writeAllPages(HANDLE h);
  void writeMeasurementPage(HANDLE h);
  void writeContinuumPage(HANDLE h);
  void writePeakSearchGroup(HANDLE h);
  void writePeakMarkingGroup(HANDLE h);
  void writeIdentificationPage(HANDLE h);
  void writeFittingPage(HANDLE h);
  void writeQuantificationPage(HANDLE h);
  void writeMdaGroup(HANDLE h);
  void failed(Group g, int status);

  void updateContinuumModelWidgets();
  void setDefaultPeakSearchMethod();
  void setDefaultPeakSearchParameters();
  void setDefaultPeakMarkingMethod();
  void setDefaultFitMethod();
  void updateStructuralSearch();
  void updateMassUnitFromNorm();
  void updateMassUnitFromMassCalc(bool checked);
  void onReferenceTextChanged(const QString& text);
  void onReferenceGroupToggled(bool on);
  void reloadReference();

  void restoreContinuumDefaults();
  void onNidToleranceModeChanged();
  void applyNidToleranceMode();
  void writePeakSearchSettings();
  void preparePeakMarking();
  void runPeakSearchCommand();
  void runIdentifyCommand();
  void runFitCommand();
  bool checkCalibrationsForFit();
  void runQuantifyCommand();
  QString chooserFolder(const QString& kind) const;
  void chooseNidBackupLibrary();
  void chooseMdaExternalLibrary();
  void chooseReferenceSpectrum();
  bool loadReferenceFile(HANDLE h, const QString& fileName);
  void showReferenceFileError(const QString& reason);

  // The stored value behind a widget, while the user has not changed it.
  QVariant held(QWidget* w) const;
  void hold(QWidget* w, const QVariant& v);
  int heldInt(QWidget* w, int shown) const;
  double heldDouble(QWidget* w, double shown) const;

  Ui::ModelDockWidget* ui;
  HANDLE document = nullptr;
  bool modelEdited = false;
  bool filling = true;
  bool idTextEditing = false;
  bool mcsMode = false;
  uint32_t userRights[3] = {0, 0, 0};

  bool busy = false;
  // Groups the last fill could not read: written only once the user
  // changed one of their widgets.
  QSet<int> unread;
  // Groups whose setters were refused during the current write.
  unsigned refused = 0;
  velotra::DocumentFollower* follower_ = nullptr;
  // Set while the dock's own notice goes round: it shows what it wrote.
  bool telling = false;
};
