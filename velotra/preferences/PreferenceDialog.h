// The program's preferences: five pages (program, model, calibration plots,
// spectrum plot, data files) loaded from the settings store when the dialog
// opens and stored on OK and Apply, after which updatePreferencesAtMW() tells
// the main window to apply them. Two page actions act at once: moving the
// data files location and restoring the default nuclear library.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

#include "VelotraSettings.h"

#include "UserRights.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QToolButton;
class TovrinSplitWidget;
class Ui_PreferenceDialog;
struct PlotCurveDefaults;

class PreferenceDialog : public QDialog {
  Q_OBJECT

 public:
  // Without a document view: Apply stays disabled.
  PreferenceDialog(const UserRights& rights, QWidget* parent);
  PreferenceDialog(TovrinSplitWidget* view, const UserRights& rights, QWidget* parent);
  ~PreferenceDialog() override;

  TovrinSplitWidget* view() const { return activeView; }

  // The clock of the library stamps (tests fix it).
  void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

  // Renames a library file aside as "<name less its last four characters>_yyyyMMdd-HHmmss.xml".
  // Returns the new name; empty when the file does not exist or the rename
  // failed (which is told in a warning). An existing file of the new name is
  // never replaced.
  QString stampNuclearLibraryFile(QWidget* parent, const QString& file);

 signals:
  void updatePreferencesAtMW();
  // A library file was renamed aside at once (restore default): whoever
  // holds it open follows it, so nothing writes the old name again.
  void nuclearLibraryRenamed(const QString& oldPath, const QString& newPath);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void on_listWidget_currentRowChanged(int currentRow);
  void on_buttonBox_clicked(QAbstractButton* button);
  void continuumOptionClicked();
  void continuumFullSpctChanged(int idx);
  void showRoiColorsDialog();
  void showPeakColorsDialog();
  void showPlotCursorColorDialog();
  void showPlotBackColorsDialog();
  void showROIselectionColorsDialog();
  void showCalLineColorDialog();
  void showCalMarkerColorDialog();
  void showCalibBackColorDialog();
  void showSpectLineColorDialog();
  void showSpectMarkerColorDialog();
  void typeLineChanged(int indx);
  void typeMarkerChanged(int indx);
  void on_checkBoxApplyToAll_clicked(bool checked);
  void showResidualsGuideColorDialog();
  void residualsGuideTypeChanged(int indx);
  void showIndicatorColorDialog();
  void showInidcatorHighlightColorDialog();
  void selectFullNucLib();
  void selectRadiationLib();
  void restoreDefaults();

 private:
  // One curve's (or calibration plot's) controls and colours.
  struct CurveControls {
    QComboBox* lineType;
    QLabel* lineWidthLabel;
    QSpinBox* lineWidth;
    QToolButton* lineColorButton;
    QComboBox* markerType;
    QLabel* markerSizeLabel;
    QSpinBox* markerSize;
    QToolButton* markerColorButton;
    QColor* lineColor;
    QColor* markerColor;
  };
  // A curve's marker and line in the settings group that is open: shown,
  // with the defaults where nothing is stored, and stored back.
  void loadCurve(VelotraSettings& s, const CurveControls& c, const PlotCurveDefaults& d);
  void showCurveDefaults(const CurveControls& c, const PlotCurveDefaults& d);
  static void saveCurve(VelotraSettings& s, const CurveControls& c);

  void init();
  void loadAll();
  void saveAll();
  void pickColor(QColor& colour);
  void styleColorButton(QToolButton* button, const QColor& colour);
  void pickAndStyle(QColor& colour, QToolButton* button);

  void initProgramPage();
  void loadProgramPreferences();
  void saveProgramPreferences();
  void restoreDefaultProgramPreferences();
  void selectReportLogo();
  void showReportLogo();
  void languageRestartWarning();

  void initModelPage();
  void loadModelPreferences();
  void saveModelPreferences();
  void restoreDefaultModelPreferences();

  void initCalibrationPage();
  void loadCalibrationPlotPreferences();
  void saveCalibrationPlotPreferences();
  void restoreDefaultCalibrationPlotPreferences();
  CurveControls calibrationPlot(int plot);
  // A calibration plot's controls beyond its curve: font, frame and the
  // background's two colours.
  struct CalibrationExtras {
    QSpinBox* fontSize;
    QCheckBox* framed;
    QToolButton* top;
    QToolButton* bottom;
    QColor* topColor;
    QColor* bottomColor;
  };
  CalibrationExtras calibrationExtras(int plot);

  void initSpectrumPage();
  void loadSpectrumPlot();
  void saveSpectrumPlot();
  void restoreDefaultSpectrumPlot();
  void hideUnusedTypeControls();
  CurveControls spectrumCurve(int tab);
  int tabOfCombo(QObject* combo, bool line) const;
  void setMultipleCursors(bool on);

  void initDataFilesPage();
  void loadDefaultFullTemplate();
  void loadNuclearLibrarySettings();
  void loadDetectorsDataFile();
  void saveDefaultFullTemplate();
  void saveNuclearLibrarySettings();
  void saveDetectorsDataFile();
  void restoreRadiationLibraryDefaults();
  void restoreDefaultDetectorsDataFile();
  void restoreDefaultNuclearLibrary();
  void selectDefaultFullTemplate();
  void selectDetectorsDataFile();
  QString fileDialogFolder(const QString& subFolder, const QString& current) const;

  void initDataFilesLocation();
  void loadDataFilesLocation();
  void saveDataFilesLocation();
  void restoreDefaultDataFilesLocation();
  void changeDataFilesLocation();
  void structureNote(bool checked);

  Ui_PreferenceDialog* ui;
  TovrinSplitWidget* activeView = nullptr;
  QColor roiSingletColor, roiMultipletColor, roiManuallyAddedColor, peakColor, peakNotIdColor,
      balloonTextColor, balloonBackColor;
  UserRights userRights;
  QColor cursorColor, roiSelectionColor, plotBackColor1, plotBackColor2;
  // Spectrum, fit, fitted peaks, continuum, residuals.
  QColor spectLineColor[5], spectMarkerColor[5];
  QColor residGuideColor;
  QColor energyLineColor, energyMarkerColor, energyBackColorTop, energyBackColorBottom;
  QColor fwhmLineColor, fwhmMarkerColor, fwhmBackColorTop, fwhmBackColorBottom;
  QColor effLineColor, effMarkerColor, effBackColorTop, effBackColorBottom;
  QColor indicatorColor, indicatorHighlightColor;
  QString reportLogoFile;
  std::function<QDateTime()> clock_;
  // The store of the running save cycle (null outside it).
  std::unique_ptr<VelotraSettings> cycle_;
};
