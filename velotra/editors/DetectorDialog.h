// The editor of a document's detector: identity, bias voltage, certification
// date, comments, reference document and FWHM resolution points at the
// radiations the nuclear library tags "DetRes". "Save" writes the detector
// into the document and then into the shared detector database, whose names
// the name field completes; a completed name loads the stored detector.
#pragma once

#include <QDialog>
#include <QPointF>
#include <QString>
#include <memory>
#include <vector>

#include "DesktopHooks.h"
#include "DocumentState.h"

namespace Ui {
class DetectorDialog;
}
class QCompleter;
class QListWidgetItem;

class DetectorDialog : public QDialog {
  Q_OBJECT
 public:
  // document: borrowed; state: the document's owner, asked before "Save"
  // writes (may be null).
  DetectorDialog(void* document, bool deviceConnected, QWidget* parent = nullptr,
                 velotra::DocumentState* state = nullptr);
  ~DetectorDialog() override;

  void initDialog();
  void loadDetectorFromDoc(void* document);
  // Checks the form and writes it into the document; false (with the
  // message shown) when a field is invalid or the document refused it.
  bool setDetectorToDoc();

  // Resolution points.
  void loadResolutionEnergies(void* document);
  void addResolutionPoint(int radiationKey, double value);
  void addResolutionPointFromInput();
  // keV per unit of the FWHM unit code for that radiation; -1 when the
  // percent unit has no radiation energy to refer to.
  double fwhmUnitFactor(int radiationKey, int unitCode) const;
  double percentFactor(int radiationKey) const;
  // The points of all rows, in row order: radiation key, FWHM in keV.
  std::vector<QPointF> resolutionPoints() const;

  // Detector database.
  bool updateDetectorsDatabase();
  void initDetectorCompleter();
  void loadDetectorFromDatabase(const QString& name);
  QString databasePath() const { return databasePath_; }
  // Why the last database update failed (empty after a success).
  QString databaseError() const { return databaseError_; }
  QCompleter* detectorCompleter() const { return completer_; }

  bool deviceConnected() const { return deviceConnected_; }
  void setUrlOpener(editors::UrlOpener opener) { openUrl_ = std::move(opener); }
  void setMenuRunner(editors::MenuRunner runner) { runMenu_ = std::move(runner); }
  void openReferenceDocument();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void browseForFile();
  void checkReferenceDoc();
  void saveDetectorToDoc();
  void resolutionRowSelected();
  void showResolutionMenu(const QPoint& pos);

 private:
  QString radiationLabel(int radiationKey) const;

  std::unique_ptr<Ui::DetectorDialog> ui;
  void* doc = nullptr;
  velotra::DocumentState* state_ = nullptr;
  bool deviceConnected_ = false;
  QString databasePath_;
  QString databaseError_;
  QCompleter* completer_ = nullptr;
  editors::UrlOpener openUrl_;
  editors::MenuRunner runMenu_;
};
