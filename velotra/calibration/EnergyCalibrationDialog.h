// The energy and FWHM calibration dialog: gathers calibration points from a
// document (its stored points or its ROIs), from every open document or
// typed in, has the document fit the quadratic energy and the square-root
// FWHM models, lets the user adjust the energy coefficients by hand and
// applies the result. It is modeless and borrows the active document's
// handle; whatever reaches beyond that document is done by the main window
// on the dialog's signals.
#pragma once

#include <QDialog>
#include <QLocale>
#include <QPair>
#include <QString>
#include <functional>
#include <vector>

#include "DocumentFollower.h"
#include "HarlinRecords.h"
#include "cNukeLib.h"

class DoubleSliderLabel;
class EnergyCalibrationPlotWidget;
class QAction;
class QLabel;
class QMenu;
class QTableWidget;
class QTableWidgetItem;

namespace Ui {
class EnergyCalibrationDialog;
}

class EnergyCalibrationDialog : public QDialog {
  Q_OBJECT
 public:
  // The kinds of line lists the chooser offers.
  enum LineSearchMode { IncludedLines = 0, NuclideLines = 1, TagLines = 2, EnergyLines = 3 };
  // Points table columns.
  enum Column {
    ColUse = 0,
    ColChannel,
    ColChannelUnc,
    ColEnergy,
    ColEnergyUnc,
    ColNuclide,
    ColEnergyDiff,
    ColUseFwhm,
    ColFwhm,
    ColFwhmUnc,
    ColFwhmKeV,
    ColFwhmKeVUnc,
    ColumnCount
  };
  static constexpr int kMaxRows = 1024;
  // The numeric data role of the cells: their last accepted number.
  static constexpr int kValueRole = Qt::UserRole + 1;

  EnergyCalibrationDialog(void* document, QWidget* parent);
  ~EnergyCalibrationDialog() override;

  // ---- Called by the main window ----
  void setDocument(void* document, const QString& filePath, int openWindowCount);
  bool confirmChangesOnSwitch();
  // The open documents as (document handle, file path), in creation order.
  void setWindowsList(const QList<QPair<void*, QString>>& windows, bool bForRois);
  void updateLocale();
  void setChannelFromCursor(int channel);
  void resendNUKLines();
  // The document is being fitted on the worker thread (or no longer): the
  // dialog refuses every change meanwhile.
  void setDocumentBusy(void* document, bool busy);
  // The state of the document setDocument gave: the dialog is held off
  // while the worker fits it, asks it before each change and tells it of
  // the points and lines it wrote when it closes.
  void setDocumentState(velotra::DocumentState* state) { follower->follow(state); }
  void* currentDocument() const { return document; }

  // Runs a popup menu; tests replace it so that nothing waits for a person.
  std::function<QAction*(QMenu*, const QPoint&)> menuRunner;

  // ---- Numbers the table and the evaluator show (formats of the dialog) ----
  static QString coefficientText(double value, const QLocale& locale);
  static QString qualityText(double chi2, double r2, double r2Red, const QLocale& locale);
  // Slider set-up for manual adjustment of coefficient c (quad: the
  // quadratic term): factor, range and position.
  struct SliderSetup {
    double factor;
    int minimum, maximum, position, singleStep, pageStep;
  };
  static SliderSetup sliderSetup(double c, bool quad);
  // The channel at which offset + slope ch + quad ch² equals e; 0 when none.
  static double channelForEnergy(double e, double offset, double slope, double quad);

  // ---- Evaluations of the current energy set ----
  // While the dialog's coefficients are the document's, whose deviation
  // pairs (an N42 file's) correct them, its energies are the document's.
  bool documentPairsApply() const;
  double energyAtChannel(double ch) const;
  // The curve as energyAtChannel evaluates it, deviation pairs and all.
  void drawEnergyFit();
  double energyResidual(double ch, double energy) const;
  stDataHolder energyWithUncertainty(double ch, double chUnc) const;
  double channelFromEnergy(double energy) const;
  double fwhmChannelAt(double ch) const;
  double fwhmEnergyAt(double energy) const;

  // ---- Table queries ----
  bool isRowEmpty(int row) const;
  bool isEnergyEmpty(int row) const;
  bool isTableEmpty() const;
  int countRowsWithChannel() const;
  void countPoints(int* total, int* used, int* identified, int* identifiedUsed) const;
  int countEnergyPoints() const;
  int findPoint(double channel, double energy) const;

  const std::vector<stCalibrationPoint>& calibrationPoints() const { return points; }
  const stDataHolder* currentEnergyCoefficients() const { return energyCoefficients; }
  const stDataHolder* currentFwhmCoefficients() const { return fwhmCoefficients; }
  const stDataHolder* currentFwhmEnCoefficients() const { return fwhmEnCoefficients; }
  bool isEnergyFitValid() const { return energyFitValid; }
  bool isFwhmFitValid() const { return fwhmFitValid; }
  QString fileName() const { return calibrationFileName; }
  QTableWidget* table() const;
  EnergyCalibrationPlotWidget* plotWidget() const { return plot; }
  DoubleSliderLabel* slider(int index) const;
  QAction* fillAction(int index) const { return fillActions[index]; }

  // Operations the menus reach; public so that tests drive them directly.
  bool loadCalibrationFile(const QString& path);
  bool saveCalibrationFile(const QString& path);
  void loadCalibration();
  void saveCalibration();
  bool confirmChanges();
  void calculateEnergiesFromDocument();
  void startNidSearchEntry();
  void runNidSearch();
  void selectAllPoints(bool on);
  void selectIdentifiedPoints(bool on);
  void fillFromCurrentPoints();
  void fillFromCurrentRois();
  void addTableRow();
  QMenu* buildTableContextMenu();
  void assignLibraryLine(stNucLib line);

 signals:
  void updateEnergyCalibration(stDataHolder dhOffset, stDataHolder dhSlope, stDataHolder dhQuad, bool toAll = false,
                               bool bManual = false);
  void updateFwhmCalib(stDataHolder dhOffset, stDataHolder dhLinear, stDataHolder dhSqrt, stDataHolder dhOffsetEn,
                       stDataHolder dhLinearEn, stDataHolder dhSqrtEn, bool toAll = false);
  void getWindowsList(bool bForRois = false);
  void closing();
  void addNUKLine(double dChannel, double dEnergy, QString& strLabel, double dIntensity);
  void highLightNUKLine(double dEnergy, QString strLabel, bool bState);
  void highLightNUKLineFromEnCal(double dEnergy, QString strLabel, bool bState);
  void removeNUKLines();
  void sendLogBookInsertToMW(int iActionId, QString strComments);

 public slots:
  void applyEnergy();
  void applyEnergyToAll();
  void applyFwhm();
  void applyFwhmToAll();
  void onManualValueChanged(double);
  void acceptManualAdjustment();
  void revertManualAdjustment();
  void onTabChanged(int index);
  void sortTable();
  void showTableContextMenu(const QPoint& pos);
  void clearTable();
  void removeSelectedRow();
  void removePoint(double channel, double energy);
  void pointsTableCellChanged(int row, int column);
  void showCurrentPoint(int row);
  void showPlotPosition(int graphKey, double x);
  void evaluateChannel(double ch);
  void evaluateEnergy(double energy);
  void recalculate();
  void setFwhmModel(bool sqrtOnly);
  void setManualAdjust(bool checked);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Frame.
  void connectSignals();
  void createPlot();
  void restoreWindowGeometry();
  void saveWindowGeometry();
  void updateControls();
  void loadFromDocument(void* source);
  void setCalibrationFileName(const QString& path);
  bool mayChange();
  QAction* runMenu(QMenu* menu, const QPoint& pos);
  void lineHighlight(QTableWidgetItem* current, QTableWidgetItem* previous);

  // Table.
  void setupPointsTable();
  void fitPointsTableToScreen();
  bool appendEmptyRow(QTableWidget* table, int maxRows);
  void formatNumberCell(QTableWidgetItem* item);
  void updateTableControls();
  void refillTableFromPoints();
  void updateFwhmKeV();
  void recomputeEnergiesFromCoefficients();
  void updateEnergyDifferences();
  void setCellNumber(int row, int column, double value);
  void revertCell(QTableWidgetItem* item);
  double cellValue(int row, int column, bool* valid = nullptr) const;
  double parseNumber(const QString& text, bool* ok = nullptr) const;
  void setColumn7Marks(int row, const stCalibrationPoint& p);
  void colourFwhmCells(int row, const QColor& colour, int firstColumn);
  void compactRowsBefore(int row);
  QString pointLabel(const stCalibrationPoint& p) const;
  bool labelledByView(const stCalibrationPoint& p) const;

  // Sources.
  void loadPointsFromDocument(void* source);
  void loadPointsFromRois(void* source, const QString& documentName);
  void writePointsToDocument(void* target);
  void assignLibraryLinesToPeaks();

  // Searches.
  void searchNuclideCell(int row);
  int offerLibraryLines(int mode, const QString& title);
  int offerIncludedLines();
  int offerTagLines(int tagId);
  int showTagsMenu();
  int offerLinesOfTagName(const QString& name);
  int showLineChooser(int mode, const QString& title);
  void filterLineChooser(double value, int mode, QMenu* menu);
  stNucLib candidateFrom(const stALibRadiation& r) const;
  bool readTags(std::vector<int>* ids, QStringList* names, QStringList* descriptions) const;
  QPoint currentCellCorner() const;
  double rowEnergyForSearch(int row) const;

  // Fits.
  void fitEnergy();
  void fitFwhmEnergy();
  void fitFwhmChannel();
  void fitFwhm(bool energyForm);
  void redrawEnergyFit();
  void redrawFwhmFit();
  void showEnergyCoefficients(stDataHolder offset, stDataHolder slope, stDataHolder quad, double chi2, double r2,
                              double r2Red);
  void setEnergyCoefficientEdits(double offset, double slope, double quad);
  int readEnergyCalibration(void* source);
  void showFwhmChannelCoefficients(stDataHolder f0, stDataHolder sqrtTerm, stDataHolder linear, double chi2,
                                   double r2, double r2Red);
  void showFwhmEnergyCoefficients(stDataHolder f0, stDataHolder sqrtTerm, stDataHolder linear, double chi2,
                                  double r2, double r2Red);
  int readFwhmCalibration(void* source);
  // The FWHM formula over the coefficients and f2's field as the model in
  // use has them: with the linear term they read "+ f2 · En" and f2 is
  // not greyed, whether or not the model may be changed now.
  void showFwhmModel();
  bool channelRange(double* first, double* last) const;
  bool energyRange(double* first, double* last) const;
  bool energyCalibrationChanged() const;
  bool fwhmCalibrationChanged() const;
  void evaluateFwhm(double ch, double energy);
  stDataHolder fwhmEnergyFromChannels(double ch, double chUnc, double fwhm, double fwhmUnc) const;
  bool isEnergyTab() const;
  bool isFwhmTab() const;

  // Applying.
  void applyEnergyTo(bool toAll);
  void applyFwhmTo(bool toAll);
  void applyCalibrations(void* target);
  bool applyEnergyCoefficients(void* target);
  bool applyFwhmCoefficients(void* target);
  void restoreCalibrations();
  void keepEnergyCoefficients();
  void keepFwhmCoefficients();
  void reportFailure(const QString& what);

  Ui::EnergyCalibrationDialog* ui = nullptr;
  void* document = nullptr;
  int openWindowCount = 0;
  std::vector<stCalibrationPoint> points;
  std::vector<stCalibrationPoint> pointsBackup;
  stDataHolder energyCoefficients[3];
  stDataHolder appliedEnergyCoefficients[3];
  stDataHolder fwhmCoefficients[3];
  stDataHolder fwhmEnCoefficients[3];
  stDataHolder appliedFwhmCoefficients[3];
  stDataHolder appliedFwhmEnCoefficients[3];
  bool energyFitValid = false;
  bool fwhmFitValid = false;
  bool fwhmSqrtOnly = true;
  bool fwhmLinearTerm = false;
  bool energyConfirmed = true;
  bool fwhmConfirmed = true;
  bool manualAdjust = false;
  bool manualUnchanged = true;
  bool closeByOk = false;
  bool confirmWithoutCancel = false;
  bool loadingFromFile = false;
  QString calibrationFileName;
  QString calibrationNote;
  // What the bound document said of its calibrations before the dialog's
  // trial fits marked them done: Discard writes these back.
  bool boundEnergyDone = false;
  bool boundFwhmDone = false;
  // A loaded calibration file whose path becomes the calibration note when
  // the energy calibration is applied.
  QString pendingFileNote;
  bool documentBusy = false;
  QLabel* busyNote = nullptr;
  velotra::DocumentFollower* follower = nullptr;
  QLocale locale;
  EnergyCalibrationPlotWidget* plot = nullptr;
  DoubleSliderLabel* offsetSlider = nullptr;
  DoubleSliderLabel* slopeSlider = nullptr;
  DoubleSliderLabel* quadSlider = nullptr;
  QAction* fillActions[4] = {};
  QMenu* autoMenu = nullptr;

  // Table guards.
  bool filling = false;
  bool internalUpdate = false;
  bool formattingGuard = false;
  bool assigningLine = false;
  bool cursorChannel = false;
  bool suppressEvalMarkers = false;

  // Search state.
  std::vector<stALibRadiation> searchRadiations;
  std::vector<stNucLib> candidateLines;
  double searchEnergy = 0.0;
};
