// The peak results dock: the active document's peaks as a table, one row
// per peak in ascending centroid order, with a column choice, units,
// uncertainties and decimals chosen by the user.
#pragma once

#include <QAction>
#include <QString>
#include <vector>

#include "ResultTableDock.h"

namespace Ui {
class frmPeakDataDockWidget;
}

struct PeakRow {
  QString peakLabel;
  QString identification;
  QString roiLabel;
  double liveTime = 0;
  double centroid = 0, centroidUnc = 0;
  double fitCentroid = 0, fitCentroidUnc = 0;
  double fitEnergy = 0, fitEnergyUnc = 0;
  double fwhm = 0, fwhmUnc = 0;
  double continuum = 0, continuumUnc = 0;
  double netArea = 0, netAreaUnc = 0;
  double activity = 0, activityUnc = 0;
  // Whether the values exist: a peak the fit left without results, or one
  // without an activity, shows "--" there, never a zero.
  bool fitted = false;
  bool hasActivity = false;
  int low = 0, high = 0;
  HANDLE document = nullptr;
  int precision = 3;
};

struct PeakTableSettings {
  // In ascending centroid order; equal centroids in document order.
  std::vector<PeakRow> rows;
  bool usePeakLabel = false, useRoiLabel = false, usePeakLimits = false, usePeakPos = false, usePeakFitPos = false,
       usePeakFitFwhm = false, usePeakFitFwhmInPercent = false, usePeakFitNetArea = false,
       useRoiTotalBackground = false, usePeakNID = false, usePeakActivity = false, usePeakMass = false, cps = false,
       std = false, stdPerc = false, kev = false;
};

class frmPeakDataDockWidget : public ResultTableDock {
  Q_OBJECT
 public:
  explicit frmPeakDataDockWidget(QWidget* parent = nullptr);
  ~frmPeakDataDockWidget() override;

  bool updateFromDocument(const QString& name, HANDLE gxHandle);
  const PeakTableSettings& settings() const { return *columns; }
  Ui::frmPeakDataDockWidget* form() const { return ui; }

 signals:
  void removePeak_fmr(int idx, HANDLE gxHandle);
  void syncROIs(HANDLE gxHandle);
  void setHighlightPeak(bool state, double xPos);
  void clearHighlightPeak();

 private slots:
  void setPeakTable();
  void kevCheckBoxClicked(bool use);
  void stdCheckBoxClicked(bool use);
  void stdpercCheckBoxClicked(bool use);
  void cpsCheckBoxClicked(bool use);
  void showColumnMenu(const QPoint& pos);

 private:
  TableContent content(const QLocale& locale) const override;
  void clearRows() override { columns->rows.clear(); }
  void refreshFromDocument() override { updateFromDocument(QString(), nullptr); }
  void showDocument(velotra::DocumentState* state) override {
    updateFromDocument(state->title(), state->handle());
  }
  void onSelectionChanged() override;
  void deleteSelection() override;
  QString saveFailedText() const override { return tr("Peaks data results couldn't be saved"); }
  QString saveCaption() const override { return tr("Save the peaks data into a file..."); }
  void loadSettings();
  void saveSettings() const;
  void setupValueOptions();
  void createColumnActions();

  // The column actions, with the flag each one sets.
  struct ColumnAction {
    QAction* action;
    bool PeakTableSettings::*flag;
  };
  std::vector<ColumnAction> actions;
  QAction* action(const QString& text) const;

  Ui::frmPeakDataDockWidget* ui;
  PeakTableSettings* columns;
  QString titlePrefix;
};
