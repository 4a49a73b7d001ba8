// The ROI results dock: the active document's regions of interest as a
// table, one row per ROI in ascending order of its lower limit. In MCS
// mode channels are time bins and positions are shown in seconds.
#pragma once

#include <QAction>
#include <QString>
#include <vector>

#include "ResultTableDock.h"

namespace Ui {
class frmRoiDataDockWidget;
}

struct RoiRow {
  QString label;
  double realTime = 0, liveTime = 0;
  double centroid = 0, centroidUnc = 0;
  double fwhm = 0, fwhmUnc = 0, fwtm = 0, fwtmUnc = 0;
  double gaussRatio = 0, gaussRatioUnc = 0;
  double continuum = 0, continuumUnc = 0;
  double netArea = 0, netAreaUnc = 0;
  int integral = 0, maxCounts = 0, maxChannel = 0;
  int lower = 0, upper = 0;
  // The document could not give the ROI's values: the row shows its label only.
  bool bad = false;
  HANDLE document = nullptr;
  int precision = 3;
};

struct RoiTableSettings {
  bool useRoiLabel = false, useRoiLiveTime = false, useRoiRealTime = false, useRoiBoundaries = false,
       useRoiGaussRatio = false, useRoiCentroid = false, useRoiMaxIntensity = false, useRoiChnWithMaxIntensity = false,
       useRoiIntegral = false, useRoiNetArea = false, useRoiTotalBackground = false, useRoiFwhm = false,
       useRoiFwhmInPercent = false, useRoiFw10m = false, useRoiFw10mInPercent = false, cps = false, std = false,
       stdPerc = false, kev = false, mcs = false;
  // In ascending order of the lower limit; equal limits in document order.
  std::vector<RoiRow> rows;
};

class frmRoiDataDockWidget : public ResultTableDock {
  Q_OBJECT
 public:
  explicit frmRoiDataDockWidget(QWidget* parent = nullptr);
  ~frmRoiDataDockWidget() override;

  bool updateFromDocument(const QString& name, HANDLE gxHandle, bool mcs);
  const RoiTableSettings& settings() const { return *columns; }
  Ui::frmRoiDataDockWidget* form() const { return ui; }

 signals:
  void setHighlightPeak(bool state, double xPos);
  void clearHighlightPeak();

 private slots:
  void setRoiTable();
  void showColumnMenu(const QPoint& pos);

 private:
  TableContent content(const QLocale& locale) const override;
  void clearRows() override { columns->rows.clear(); }
  void refreshFromDocument() override { updateFromDocument(QString(), nullptr, columns->mcs); }
  void showDocument(velotra::DocumentState* state) override;
  void onSelectionChanged() override;
  QString saveFailedText() const override { return tr("ROI data results couldn't be saved"); }
  QString saveCaption() const override { return tr("Save the ROI data and results into a file..."); }
  void highlightRoiPeaks(bool state, int row);
  void loadSettings();
  void saveSettings() const;
  void setupValueOptions();
  void applyMcsMode();
  void createColumnActions();
  QAction* action(const QString& text) const;

  struct ColumnAction {
    QAction* action;
    bool RoiTableSettings::*flag;
  };
  std::vector<ColumnAction> actions;

  Ui::frmRoiDataDockWidget* ui;
  RoiTableSettings* columns;
  QString titlePrefix;
};
