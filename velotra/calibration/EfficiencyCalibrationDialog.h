// The efficiency calibration dialog: gathers efficiency sources (the open
// document, saved documents, stored efficiency groups and external tables)
// on two tabs, fits single or dual efficiency curves to the points of the
// current source and writes the result into the open document as its only
// efficiency group. It is modal and deletes itself on close.
//
// Every source fits in a document of its own; the open document changes
// only when the user applies (OK, or Yes to Cancel's question) or removes
// its efficiency calibration, each time after asking its DocumentState.
#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "EfficiencySource.h"

class EfficiencyCalibrationPlotWidget;
class QAction;
class QMenu;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;

namespace velotra {
class DocumentState;
}

namespace Ui {
class EfficiencyCalibrationDialog;
}

class EfficiencyCalibrationDialog : public QDialog {
  Q_OBJECT
 public:
  enum Column {
    ColInclude = 0,
    ColFile,
    ColLabel,
    ColEnergy,
    ColArea,
    ColEfficiency,
    ColEfficiencyUnc,
    ColFitted,
    ColFittedUnc,
    ColDeviation,
    ColumnCount
  };
  enum ItemType { GroupItem = 1000, FileItem = 2000, PointItem = 3000 };
  static constexpr int kDataRole = Qt::UserRole + 1;

  EfficiencyCalibrationDialog(void* document, QWidget* parent);

  // The result table of a fitted source: coefficients with their
  // uncertainties (orange from 75 %, red above 100 %, "--" for none), R²
  // and chi-square (orange or red outside 0.1 to 10 when weighted).
  static QString fitResultsHtml(const stEfficiencySource& source, bool dual, bool weighted);
  ~EfficiencyCalibrationDialog() override;

  // Binds the dialog to the document given to the constructor and makes it
  // the first source. `state`, when given, is asked before the document is
  // written and told after; its closing closes the dialog unwritten.
  void setDocument(void* document, velotra::DocumentState* state = nullptr);

  // ---- Sources ----
  stEfficiencySource* currentSource() const;
  int currentSourceIndex() const { return currentIndex; }
  EfficiencySourceList& documentSourceList() { return documentSources; }
  EfficiencySourceList& fileSourceList() { return fileSources; }
  const QStringList& loadedFileList() const { return loadedFiles; }
  QTreeWidget* tree(int tab) const;
  QTableWidget* table() const;
  EfficiencyCalibrationPlotWidget* plotWidget() const { return plot; }
  QPushButton* saveButton() const { return saveButton_; }
  bool isCurveValid() const { return curveValid; }
  const QMap<int, QColor>& shownFileColours() const { return fileColours; }
  const QList<QColor>& palette() const { return colourPalette; }

  // ---- Commands (public so that tests drive them) ----
  void openEfficiencyFiles();
  void addFilesToCurrentSource();
  void openDocumentFiles();
  void loadSourceFile(const QString& path);
  void addFileToCurrentSource(const QString& path);
  bool loadDocumentSource(void* doc);
  void saveEfficiencyData();
  bool writeEfficiencyFile(const QString& path);
  bool applyToDocument(void* target, QStringList& errors);
  bool applyEfficiency(void* target);
  void onOkClicked();
  void onCancelClicked();
  void rebuildSources(int tab);
  int includedPointCount() const;
  void fitCurrentSource(bool findBest);
  void fillCrossoverList();
  QColor nextFileColour();
  void chooseFileColour(QTreeWidgetItem* fileItem);
  // The tree's context menu at a viewport position; null where it offers
  // nothing. The caller runs and frees it.
  QMenu* buildSourceContextMenu(const QPoint& pos);
  void removeSelectedGroup(QAction* action);
  void showEfficiencyAtCursor(double x);
  void uncheckRemovedPoint(double energy, double efficiencyPercent);

 signals:
  void closing(bool yes);
  void updateEfficiencyCalibration(bool toAll);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Frame.
  void setupFileTabs();
  void fitPointsTableWidth();
  void createPlot();
  void arrangeLayout();
  void connectSignals();
  void restoreSettings();
  void saveSettings();
  void showSetupInfo();
  bool mayWriteDocument();
  void documentWritten();
  QString startFolder(const QString& kind) const;

  // Table and tree.
  void setupPointsTable();
  void clearPointsTable();
  void appendEmptyRow();
  void fillPointRow(int pointKey, int group, bool include, const QString& fileName,
                    const QString& label, stDataHolder energy, stDataHolder rate,
                    stDataHolder efficiency, stDataHolder fitted);
  void updateFittedColumns();
  void updateRowColour(QTableWidgetItem* item);
  // True when a point was taken in or out.
  bool onPointRowChanged(QTableWidgetItem* item);
  void onTreeItemChanged(QTreeWidgetItem* item, int column);
  void selectSourceItem(QTreeWidgetItem* item);
  void propagateCheckState(QTreeWidgetItem* item, int column);
  void onTreePointChanged(QTreeWidgetItem* item);
  void checkTableRows(int key, int group, bool checked);
  void checkTreePoint(int key, int group, bool checked);
  void selectRowsOfItem(QTreeWidgetItem* item);
  void showRowTracer(bool on, QTableWidgetItem* item);
  void showSourceContextMenu(const QPoint& pos);
  EfficiencySourceList& sourcesOfTab() { return shownTab() == 0 ? documentSources : fileSources; }
  const EfficiencySourceList& sourcesOfTab() const {
    return shownTab() == 0 ? documentSources : fileSources;
  }
  int shownTab() const;
  QTreeWidget* shownTree() const { return tree(shownTab()); }

  // Fit controls.
  void showFit();
  void showFitResults();
  void resetFitDisplay();
  void computeEfficiency();
  void onFitCurveModelChanged(int index);
  void onCrossoverChanged(int index);
  void setFitControlsForPoints(int includedCount);
  void refreshFitControls();
  void loadFitControls();
  void showInvalidFit(const QStringList& lines);
  int comboData(int which) const;

  Ui::EfficiencyCalibrationDialog* ui = nullptr;
  EfficiencyCalibrationPlotWidget* plot = nullptr;
  QPushButton* saveButton_ = nullptr;
  void* document = nullptr;
  QPointer<velotra::DocumentState> state;
  QString documentFileName;

  bool curveValid = false;
  bool appendingRow = false;
  bool pointsTableSized = false, pointsTableSizedMaximised = false;
  bool fillingTable = false;
  bool rebuilding = false;
  bool loadingControls = false;
  bool addMode = false;

  QStringList loadedFiles;
  QMap<int, QColor> fileColours;
  QMap<int, QString> fileNames;
  QList<QColor> colourPalette;

  int fitMethod = 1;
  int fitCurveModel = 0;
  int polyDegree = 4;
  int lowPolyDegree = 1;
  int crossoverIndex = 0;
  double crossoverEnergy = 0.0;
  int currentIndex = -1;
  // Fits run so far; tells whether a handler's refresh already fitted.
  int fitCount = 0;
  int treeDepth = 0;
  int pushingDown = 0;
  bool refitPending = false;

  EfficiencySourceList documentSources;
  EfficiencySourceList fileSources;
};
