// The Calibrations and Spectrum plot pages, with the spectrum interactions.
#include <QListWidget>

#include "IconsColours.h"
#include "PreferenceCombo.h"
#include "PreferenceDialog.h"
#include "VelotraSettings.h"
#include "ui_PreferenceDialog.h"

namespace {
// The calibration plots' sub-groups and their tabs (tab 2 has no plot).
const char* const kCalibrationGroups[] = {"energy", "fwhm", "efficiency"};
// The position in this array is the plot index that calibrationPlot() and calibrationExtras()
// take, so it must stay in step with kCalibrationGroups: tab 3 is plot 2 and is stored under
// "efficiency".
const int kCalibrationTabs[] = {0, 1, 3};

// Settings sub-groups indexed by the tab number of spectrumCurve(), in the same order as the rows
// of kCurveDefaults. "fit/peak" lies inside "fit", which works because the keys saved directly for
// "fit" start with "markers/" or "line/".
const char* const kCurveGroups[] = {"spectrum", "fit", "fit/peak", "continuum", "residuals"};

}  // namespace

// The two types are item data of the combo boxes, not row numbers: marker type 5 is "Circle",
// which sits in row 6 of the spectrum list. The tables below fill the fields by position, so
// reordering them would silently swap marker and line values.
struct PlotCurveDefaults {
  int markerType, markerSize;
  QColor markerColor;
  int lineType, lineSize;
  QColor lineColor;
};

namespace {
// The residuals' line colour defaults to black: an "unset" colour would be
// stored and drawn as nothing.
const PlotCurveDefaults kCurveDefaults[] = {{0, 1, QColor(0, 0, 0), 3, 1, QColor(0, 0, 0)},
                                            {0, 1, QColor(0, 0, 0), 1, 2, QColor(255, 0, 0)},
                                            {0, 1, QColor(255, 0, 0), 2, 2, QColor(255, 0, 0)},
                                            {0, 1, QColor(0, 0, 0), 4, 2, QColor(128, 0, 128)},
                                            {5, 2, QColor(0, 0, 0), 0, 2, QColor(0, 0, 0)}};

// The extra cursors, stored under their English names whatever the
// program's language, so a language change keeps the user's choice.
const char* const kExtraCursors[] = {
    QT_TRANSLATE_NOOP("PreferenceDialog", "Compton edge"),
    QT_TRANSLATE_NOOP("PreferenceDialog", "Backscatter"),
    QT_TRANSLATE_NOOP("PreferenceDialog", "Single escape"),
    QT_TRANSLATE_NOOP("PreferenceDialog", "Double escape"),
    QT_TRANSLATE_NOOP("PreferenceDialog", "Sum (2x)"),
    QT_TRANSLATE_NOOP("PreferenceDialog", "Sum (3x)"),
    QT_TRANSLATE_NOOP("PreferenceDialog", "X-ray escape (K-lines)")};

// The calibration plots' curves: red points on a black line for the
// efficiency, black points on a red line for the others.
PlotCurveDefaults calibrationCurveDefaults(bool efficiency) {
  // In the lists filled by initCalibrationPage() this is a circle of size 3 on a full line of
  // width 1; only the two colours depend on the plot.
  return {5, 3, efficiency ? QColor(255, 0, 0) : QColor(0, 0, 0),
          1, 1, efficiency ? QColor(0, 0, 0) : QColor(255, 0, 0)};
}

// The key is looked up in whatever group the caller has open, so the same "line/color" serves
// every curve.
QColor colourOf(VelotraSettings& s, const char* key, const QColor& fallback) {
  return storedColour(s.value(QLatin1String(key)), fallback);
}
}  // namespace

// Serves both plot pages. The caller must have opened the curve's own group, because all six keys
// are relative to it. The colours have no widget that holds them: they go through the pointers in
// c into the dialog's members, and the buttons are then styled from those.
void PreferenceDialog::loadCurve(VelotraSettings& s, const CurveControls& c,
                                 const PlotCurveDefaults& d) {
  // The default is given twice: once as the value read when the key is absent, and once to
  // selectItemData() itself as its own fallback.
  selectItemData(c.markerType, s.value(QStringLiteral("markers/type"), d.markerType), d.markerType);
  // The spin box clamps what it is given to the range set by the init methods, so a stored 40
  // shows as 25 and a text that is no number, read as 0, shows as 1. The ranges must therefore be
  // set before loading.
  c.markerSize->setValue(s.value(QStringLiteral("markers/size"), d.markerSize).toInt());
  *c.markerColor = colourOf(s, "markers/color", d.markerColor);
  styleColorButton(c.markerColorButton, *c.markerColor);
  selectItemData(c.lineType, s.value(QStringLiteral("line/type"), d.lineType), d.lineType);
  c.lineWidth->setValue(s.value(QStringLiteral("line/size"), d.lineSize).toInt());
  *c.lineColor = colourOf(s, "line/color", d.lineColor);
  styleColorButton(c.lineColorButton, *c.lineColor);
}

// Changes the widgets and the dialog's colour members only; the settings keep their old values
// until saveCurve() runs.
void PreferenceDialog::showCurveDefaults(const CurveControls& c, const PlotCurveDefaults& d) {
  selectItemData(c.markerType, d.markerType, d.markerType);
  c.markerSize->setValue(d.markerSize);
  *c.markerColor = d.markerColor;
  styleColorButton(c.markerColorButton, *c.markerColor);
  selectItemData(c.lineType, d.lineType, d.lineType);
  c.lineWidth->setValue(d.lineSize);
  *c.lineColor = d.lineColor;
  styleColorButton(c.lineColorButton, *c.lineColor);
}

// Counterpart of loadCurve(): the same six relative keys, so a key added or renamed in one must
// change in the other. The caller opens and closes the group.
void PreferenceDialog::saveCurve(VelotraSettings& s, const CurveControls& c) {
  // The item's data is stored rather than its row, so the list can be reordered without changing
  // what saved settings mean. With nothing selected currentData() is invalid and 0 is stored.
  s.setValue(QStringLiteral("markers/type"), c.markerType->currentData().toInt());
  s.setValue(QStringLiteral("markers/size"), c.markerSize->value());
  s.setValue(QStringLiteral("markers/color"), *c.markerColor);
  s.setValue(QStringLiteral("line/type"), c.lineType->currentData().toInt());
  s.setValue(QStringLiteral("line/size"), c.lineWidth->value());
  s.setValue(QStringLiteral("line/color"), *c.lineColor);
}

// ---- Calibrations page ----

PreferenceDialog::CurveControls PreferenceDialog::calibrationPlot(int plot) {
  // The result is built by position: line type, width label, width, colour button, the same four
  // for the marker, then the two colours. The colours are addresses of dialog members, so a write
  // through a local copy of the struct changes the dialog itself.
  switch (plot) {
    case 0:
      return {ui->energyLineTypeComboBox,
              ui->energyLineWidthLabel,
              ui->energyLineWidthSpinBox,
              ui->energyLineColorToolButton,
              ui->energyMarkerTypeComboBox,
              ui->energyMarkerSizeLabel,
              ui->energyMarkerSizeSpinBox,
              ui->energyMarkerColorToolButton,
              &energyLineColor,
              &energyMarkerColor};
    case 1:
      return {ui->fwhmLineTypeComboBox,
              ui->fwhmLineWidthLabel,
              ui->fwhmLineWidthSpinBox,
              ui->fwhmLineColorToolButton,
              ui->fwhmMarkerTypeComboBox,
              ui->fwhmMarkerSizeLabel,
              ui->fwhmMarkerSizeSpinBox,
              ui->fwhmMarkerColorToolButton,
              &fwhmLineColor,
              &fwhmMarkerColor};
    // Plot 2 and every other number end here, so a caller holding the -1 of calibrationPlotOfTab()
    // must return before asking, or it would edit the efficiency plot.
    default:
      return {ui->effLineTypeComboBox,
              ui->effLineWidthLabel,
              ui->effLineWidthSpinBox,
              ui->effLineColorToolButton,
              ui->effMarkerTypeComboBox,
              ui->effMarkerSizeLabel,
              ui->effMarkerSizeSpinBox,
              ui->effMarkerColorToolButton,
              &effLineColor,
              &effMarkerColor};
  }
}

// The controls that a calibration plot has besides its curve: font size, frame box and the two
// background colours. It takes the same plot index as calibrationPlot(), with the same fallback to
// the efficiency plot, and also hands out addresses of the colour members.
PreferenceDialog::CalibrationExtras PreferenceDialog::calibrationExtras(int plot) {
  switch (plot) {
    case 0:
      return {ui->energyCalFontSizeSpinBox, ui->checkBoxEnCalUseBox,
              ui->energyToolButtonBackColorTop, ui->energyToolButtonBackColorBottom,
              &energyBackColorTop, &energyBackColorBottom};
    case 1:
      return {ui->fwhmCalFontSizeSpinBox, ui->checkBoxFwhmCalUseBox,
              ui->fwhmToolButtonBackColorTop, ui->fwhmToolButtonBackColorBottom,
              &fwhmBackColorTop, &fwhmBackColorBottom};
    default:
      return {ui->effCalFontSizeSpinBox, ui->checkEffCalUseBox, ui->effToolButtonBackColorTop,
              ui->effToolButtonBackColorBottom, &effBackColorTop, &effBackColorBottom};
  }
}

// Must run once, before any load: it adds items to the line list without clearing it, connects the
// buttons and sets the spin box ranges that later values are clamped to.
void PreferenceDialog::initCalibrationPage() {
  ui->energyLineTypeComboBox->addItem(tr("Full line"), 1);
  ui->energyLineTypeComboBox->addItem(tr("Dotted line"), 2);
  ui->energyMarkerTypeComboBox->clear();
  // The numbers are the stored marker codes and do not follow the rows: "Filled square" is 6 but
  // comes before "Circle", which is 5. This list has no "Off" entry, unlike the one of the
  // spectrum page.
  const std::pair<const char*, int> markers[] = {
      {QT_TR_NOOP("Dot ."), 1},           {QT_TR_NOOP("Plus +"), 2},
      {QT_TR_NOOP("Cross x"), 3},         {QT_TR_NOOP("Square"), 4},
      {QT_TR_NOOP("Filled square"), 6},   {QT_TR_NOOP("Circle"), 5},
      {QT_TR_NOOP("Filled circle"), 7},   {QT_TR_NOOP("Triangle"), 8},
      {QT_TR_NOOP("Inverse triangle"), 9}};
  for (const auto& m : markers) ui->energyMarkerTypeComboBox->addItem(tr(m.first), m.second);
  for (int plot = 0; plot < 3; ++plot) {
    const CurveControls c = calibrationPlot(plot);
    const CalibrationExtras x = calibrationExtras(plot);
    // The other two plots show the energy plot's items by sharing its models, so the texts are
    // added once. Each combo box still keeps its own selection, but an item added to or removed
    // from one list changes all three.
    if (plot > 0) {
      c.lineType->setModel(ui->energyLineTypeComboBox->model());
      c.markerType->setModel(ui->energyMarkerTypeComboBox->model());
    }
    connect(c.lineColorButton, SIGNAL(clicked()), this, SLOT(showCalLineColorDialog()));
    connect(c.markerColorButton, SIGNAL(clicked()), this, SLOT(showCalMarkerColorDialog()));
    connect(x.top, SIGNAL(clicked()), this, SLOT(showCalibBackColorDialog()));
    connect(x.bottom, SIGNAL(clicked()), this, SLOT(showCalibBackColorDialog()));
    // The lambda below outlives this loop pass, so it captures copies of these two pointers rather
    // than a reference to c.
    QLabel* label = c.markerSizeLabel;
    QSpinBox* size = c.markerSize;
    connect(c.markerType, QOverload<int>::of(&QComboBox::currentIndexChanged), c.markerType,
            [label, size](int index) {
              // The index is the row, and row 0 is "Dot ." here, for which the size is hidden. The
              // colour button stays, since a dot still has a colour.
              label->setVisible(index != 0);
              size->setVisible(index != 0);
            });
    c.markerSize->setRange(1, 25);
    c.lineWidth->setRange(1, 15);
    x.fontSize->setRange(2, 30);
  }
  // The tab without a plot cannot be selected, and starting on tab 0 means the colour slots, which
  // go by the current tab, find a plot.
  ui->tabWidgetCalibrations->setTabEnabled(2, false);
  ui->tabWidgetCalibrations->setCurrentIndex(0);
}

void PreferenceDialog::loadCalibrationPlotPreferences() {
  VelotraSettings own;
  // When cycle_ is set, its settings object is shared with other users and outlives this call, so
  // each beginGroup() needs its endGroup(): a group left open would shift every later key. Without
  // it the local object is used.
  VelotraSettings& s = cycle_ ? *cycle_ : own;
  s.beginGroup(QStringLiteral("preferences/calibrationplots"));
  for (int plot = 0; plot < 3; ++plot) {
    const CurveControls c = calibrationPlot(plot);
    const CalibrationExtras x = calibrationExtras(plot);
    const bool eff = plot == 2;
    // Everything up to the matching endGroup() is read from this plot's own group, for example
    // "preferences/calibrationplots/fwhm" for plot 1.
    s.beginGroup(QLatin1String(kCalibrationGroups[plot]));
    loadCurve(s, c, calibrationCurveDefaults(eff));
    x.framed->setChecked(s.value(QStringLiteral("framedplot"), false).toBool());
    // The fallback of 10 for the efficiency plot and 8 for the others must match
    // restoreDefaultCalibrationPlotPreferences(), as must the two background colours below.
    x.fontSize->setValue(s.value(QStringLiteral("fontsize"), eff ? 10 : 8).toInt());
    *x.topColor = colourOf(s, "plotbackcolortop", QColor(255, 255, 255));
    styleColorButton(x.top, *x.topColor);
    *x.bottomColor = colourOf(s, "plotbackcolorbottom", QColor(0, 0, 255));
    styleColorButton(x.bottom, *x.bottomColor);
    s.endGroup();
  }
  s.endGroup();
}

// Writes all three groups whatever tab is shown, using the keys that
// loadCalibrationPlotPreferences() reads.
void PreferenceDialog::saveCalibrationPlotPreferences() {
  const bool common = ui->checkBoxApplyToAll->isChecked();
  VelotraSettings own;
  VelotraSettings& s = cycle_ ? *cycle_ : own;
  s.beginGroup(QStringLiteral("preferences/calibrationplots"));
  for (int plot = 0; plot < 3; ++plot) {
    // With "apply to all" checked, the controls of plot 0 are written to every group: for plot 2
    // from is 0, so "efficiency" receives the energy plot's font size and colours. The controls of
    // the other two plots are not changed, so they show the common values only after a new load.
    const int from = common ? 0 : plot;
    const CurveControls c = calibrationPlot(from);
    const CalibrationExtras x = calibrationExtras(from);
    s.beginGroup(QLatin1String(kCalibrationGroups[plot]));
    saveCurve(s, c);
    s.setValue(QStringLiteral("framedplot"), x.framed->isChecked());
    s.setValue(QStringLiteral("fontsize"), x.fontSize->value());
    s.setValue(QStringLiteral("plotbackcolortop"), *x.topColor);
    s.setValue(QStringLiteral("plotbackcolorbottom"), *x.bottomColor);
    s.endGroup();
  }
  s.endGroup();
}

// Resets the controls of all three plots, also those on disabled tabs, and leaves the settings and
// the "apply to all" box alone. Saving is a separate step.
void PreferenceDialog::restoreDefaultCalibrationPlotPreferences() {
  for (int plot = 0; plot < 3; ++plot) {
    const CurveControls c = calibrationPlot(plot);
    const CalibrationExtras x = calibrationExtras(plot);
    const bool eff = plot == 2;
    showCurveDefaults(c, calibrationCurveDefaults(eff));
    // The efficiency plot shares its window with a table and the fit's
    // controls: its texts need more than 8 points to be read.
    x.fontSize->setValue(eff ? 10 : 8);
    x.framed->setChecked(false);
    *x.topColor = QColor(255, 255, 255);
    *x.bottomColor = QColor(0, 0, 255);
    styleColorButton(x.top, *x.topColor);
    styleColorButton(x.bottom, *x.bottomColor);
  }
}

namespace {
// Turns a tab number into a plot index: 0, 1 and 3 give 0, 1 and 2. Tab 2, and the -1 that a tab
// widget without a current page reports, give -1.
int calibrationPlotOfTab(int tab) {
  for (int plot = 0; plot < 3; ++plot)
    if (kCalibrationTabs[plot] == tab) return plot;
  return -1;
}
}  // namespace

// One slot serves the line colour buttons of all three plots. It goes by the tab shown, which
// works because a button can only be clicked while its tab is in front.
void PreferenceDialog::showCalLineColorDialog() {
  const int plot = calibrationPlotOfTab(ui->tabWidgetCalibrations->currentIndex());
  // Passing -1 on would fall into the default case of calibrationPlot() and change the efficiency
  // plot.
  if (plot < 0) return;
  const CurveControls c = calibrationPlot(plot);
  pickAndStyle(*c.lineColor, c.lineColorButton);
}

void PreferenceDialog::showCalMarkerColorDialog() {
  const int plot = calibrationPlotOfTab(ui->tabWidgetCalibrations->currentIndex());
  if (plot < 0) return;
  const CurveControls c = calibrationPlot(plot);
  // The colour member is handed over through its pointer together with the button that displays
  // it, so the two are updated as a pair.
  pickAndStyle(*c.markerColor, c.markerColorButton);
}

void PreferenceDialog::showCalibBackColorDialog() {
  const int plot = calibrationPlotOfTab(ui->tabWidgetCalibrations->currentIndex());
  if (plot < 0) return;
  const CalibrationExtras x = calibrationExtras(plot);
  // Top and bottom buttons share this slot, and anything but the top one counts as the bottom.
  // sender() is only meaningful while a signal is being delivered, so a direct call would change
  // the bottom colour.
  if (sender() == x.top)
    pickAndStyle(*x.topColor, x.top);
  else
    pickAndStyle(*x.bottomColor, x.bottom);
}

// While one setting applies to all, only the energy plot can be edited, because it is the only one
// that saveCalibrationPlotPreferences() then reads. Tab 2 is left out on purpose of the calls
// below: it stays disabled in both states.
void PreferenceDialog::on_checkBoxApplyToAll_clicked(bool checked) {
  ui->tabWidgetCalibrations->setTabEnabled(0, true);
  ui->tabWidgetCalibrations->setTabEnabled(1, !checked);
  ui->tabWidgetCalibrations->setTabEnabled(3, !checked);
  // Moves to the energy plot in both directions, so the page shown is always an enabled one.
  ui->tabWidgetCalibrations->setCurrentIndex(0);
}

// ---- Spectrum plot page ----

PreferenceDialog::CurveControls PreferenceDialog::spectrumCurve(int tab) {
  // The tab number is also the index into kCurveGroups, kCurveDefaults and the two colour arrays,
  // so a new curve needs an entry in each of them and a higher limit in the loops that run to 5.
  switch (tab) {
    case 0:
      return {ui->spectrumLineTypeComboBox,
              ui->spectLineWidthLabel,
              ui->spectrumLineWidthSpinBox,
              ui->spectrumLineColorToolButton,
              ui->spectrumMarkerTypeComboBox,
              ui->spectrumMarkerSizeLabel,
              ui->spectrumMarkerSizeSpinBox,
              ui->spectrumMarkerColorToolButton,
              &spectLineColor[0],
              &spectMarkerColor[0]};
    case 1:
      return {ui->fitLineTypeComboBox,    ui->fitLineWidthLabel,        ui->fitLineWidthSpinBox,
              ui->fitLineColorToolButton, ui->fitMarkerTypeComboBox,    ui->fitMarkerSizeLabel,
              ui->fitMarkerSizeSpinBox,   ui->fitMarkerColorToolButton, &spectLineColor[1],
              &spectMarkerColor[1]};
    case 2:
      return {ui->fitPeakLineTypeComboBox,
              ui->fitPeakLineWidthLabel,
              ui->fitPeakLineWidthSpinBox,
              ui->fitPeakLineColorToolButton,
              ui->fitPeakMarkerTypeComboBox,
              ui->fitPeakMarkerSizeLabel,
              ui->fitPeakMarkerSizeSpinBox,
              ui->fitPeakMarkerColorToolButton,
              &spectLineColor[2],
              &spectMarkerColor[2]};
    case 3:
      return {ui->contLineTypeComboBox,    ui->contLineWidthLabel,        ui->contLineWidthSpinBox,
              ui->contLineColorToolButton, ui->contMarkerTypeComboBox,    ui->contMarkerSizeLabel,
              ui->contMarkerSizeSpinBox,   ui->contMarkerColorToolButton, &spectLineColor[3],
              &spectMarkerColor[3]};
    // Tab 4, the residuals, and every number outside 0 to 3 end here, which is why the colour
    // slots check the range first.
    default:
      return {ui->residLineTypeComboBox,   ui->residLineWidthLabel,
              ui->residLineWidthSpinBox,   ui->residLineColorToolButton,
              ui->residMarkerTypeComboBox, ui->residMarkerSizeLabel,
              ui->residMarkerSizeSpinBox,  ui->residMarkerColorToolButton,
              &spectLineColor[4],          &spectMarkerColor[4]};
  }
}

// Finds which curve a line or marker combo box belongs to by comparing it with the controls of
// each tab; a null pointer or a foreign object gives -1.
int PreferenceDialog::tabOfCombo(QObject* combo, bool line) const {
  // spectrumCurve() is not const because it hands out pointers to the colour members. Here its
  // result is only compared, so the dialog is not changed.
  auto* self = const_cast<PreferenceDialog*>(this);
  for (int tab = 0; tab < 5; ++tab) {
    const CurveControls c = self->spectrumCurve(tab);
    if (combo == (line ? c.lineType : c.markerType)) return tab;
  }
  return -1;
}

// Fills the lists, sets the ranges and makes the connections for the page. It must run before
// loadSpectrumPlot(), which selects among these items and relies on these ranges, and only once,
// since a second run would connect every slot twice.
void PreferenceDialog::initSpectrumPage() {
  // The list of extra cursors can be used only while the box is checked. This connection reacts to
  // the signal alone, so the starting state comes from setMultipleCursors().
  connect(ui->checkBoxSpectUseMultCursor, SIGNAL(toggled(bool)), ui->listWidgetSpctOtherCursors,
          SLOT(setEnabled(bool)));
  connect(ui->toolButtonSpectCursorColor, SIGNAL(clicked()), this,
          SLOT(showPlotCursorColorDialog()));

  ui->comboBoxSpectPlotScale->clear();
  ui->comboBoxSpectPlotScale->addItem(tr("Linear"), 0);
  ui->comboBoxSpectPlotScale->addItem(tr("Logarithmic"), 1);
  ui->comboBoxSpectPlotScale->addItem(tr("Square root"), 2);
  QComboBox* lines = ui->spectrumLineTypeComboBox;
  lines->clear();
  // The numbers are the stored line codes, not rows: "Filled line" is 5 yet stands in row 2. "Off"
  // must stay first with code 0, because typeLineChanged() tests the row and
  // hideUnusedTypeControls() the code.
  const std::pair<const char*, int> lineItems[] = {
      {QT_TR_NOOP("Off"), 0},         {QT_TR_NOOP("Full line"), 1},
      {QT_TR_NOOP("Filled line"), 5}, {QT_TR_NOOP("Dotted line"), 2},
      {QT_TR_NOOP("Histogram"), 3},   {QT_TR_NOOP("Filled histogram"), 4}};
  for (const auto& l : lineItems) lines->addItem(tr(l.first), l.second);
  QComboBox* markers = ui->spectrumMarkerTypeComboBox;
  markers->clear();
  // "Off" in row 0 and "Dot ." in row 1 are fixed places: typeMarkerChanged() decides by these
  // rows which controls to show.
  const std::pair<const char*, int> markerItems[] = {
      {QT_TR_NOOP("Off"), 0},      {QT_TR_NOOP("Dot ."), 1},
      {QT_TR_NOOP("Plus +"), 2},   {QT_TR_NOOP("Cross x"), 3},
      {QT_TR_NOOP("Square"), 4},   {QT_TR_NOOP("Filled square"), 6},
      {QT_TR_NOOP("Circle"), 5},   {QT_TR_NOOP("Filled circle"), 7},
      {QT_TR_NOOP("Triangle"), 8}, {QT_TR_NOOP("Inverse triangle"), 9}};
  for (const auto& m : markerItems) markers->addItem(tr(m.first), m.second);
  ui->spectrumFontSizeSpinBox->setRange(2, 30);
  for (int tab = 0; tab < 5; ++tab) {
    const CurveControls c = spectrumCurve(tab);
    // Tabs 1 to 4 share the lists filled above. Setting a model can change the selection, so it is
    // done before the connections below, and typeLineChanged() and typeMarkerChanged() are not
    // called half-way through the setup.
    if (tab > 0) {
      c.lineType->setModel(lines->model());
      c.markerType->setModel(markers->model());
    }
    c.lineWidth->setRange(1, 15);
    c.markerSize->setRange(1, 25);
    // Only the residuals have a guide line. Its list is separate from the shared line list because
    // it offers just three of those types.
    if (tab == 4) {
      ui->residGuideTypeComboBox->clear();
      ui->residGuideTypeComboBox->addItem(tr("Off"), 0);
      ui->residGuideTypeComboBox->addItem(tr("Full line"), 1);
      ui->residGuideTypeComboBox->addItem(tr("Dotted line"), 2);
      ui->residGuideAtSpinBox->setRange(1.0, 20.0);
    }
    connect(c.lineColorButton, SIGNAL(clicked()), this, SLOT(showSpectLineColorDialog()));
    connect(c.markerColorButton, SIGNAL(clicked()), this, SLOT(showSpectMarkerColorDialog()));
    // The same two slots are connected for all five curves; they find out through sender() which
    // combo box called.
    connect(c.lineType, SIGNAL(currentIndexChanged(int)), this, SLOT(typeLineChanged(int)));
    connect(c.markerType, SIGNAL(currentIndexChanged(int)), this, SLOT(typeMarkerChanged(int)));
  }
  connect(ui->residGuideColorToolButton, SIGNAL(clicked()), this,
          SLOT(showResidualsGuideColorDialog()));
  connect(ui->residGuideTypeComboBox, SIGNAL(currentIndexChanged(int)), this,
          SLOT(residualsGuideTypeChanged(int)));
  connect(ui->toolButtonSpectPlotBackColor1, SIGNAL(clicked()), this,
          SLOT(showPlotBackColorsDialog()));
  connect(ui->toolButtonSpectPlotBackColor2, SIGNAL(clicked()), this,
          SLOT(showPlotBackColorsDialog()));

  // The interactions' lists.
  ui->comboBoxSpectCursorType->addItem(tr("Line"), 0);
  // The data of this list jumps from 2 to 5 for the last entry, so row and code differ and only
  // the code may be stored.
  ui->comboBoxSpectCursorType->addItem(tr("Circle"), 1);
  ui->comboBoxSpectCursorType->addItem(tr("Arrow"), 2);
  ui->comboBoxSpectCursorType->addItem(tr("Line through spectrum"), 5);
  ui->listWidgetSpctOtherCursors->clear();
  for (const char* name : kExtraCursors) {
    // Giving the list as parent adds the item to it and makes the list its owner, so nothing here
    // deletes it.
    auto* item = new QListWidgetItem(tr(name), ui->listWidgetSpctOtherCursors);
    // The untranslated name is the key under which saveSpectrumPlot() stores the check mark; the
    // visible text is only for display.
    item->setData(Qt::UserRole, QString::fromLatin1(name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  connect(ui->toolButtonSpectROIselectionColor, SIGNAL(clicked()), this,
          SLOT(showROIselectionColorsDialog()));
  ui->toolButtonSpectROIselectionColor->setToolTip(tr("Set ROI selection color."));
  ui->comboBoxSpectROIselection->setToolTip(tr("Set ROI selection method."));
  ui->comboBoxSpectROIselection->addItem(tr("shift + left mouseclick"), 0);
  // The first argument is the row, not the item's data. The two agree here only if the list is
  // empty before these items are added, and the same holds for the zoom list below.
  ui->comboBoxSpectROIselection->setItemData(
      0, tr("Initiate ROI selection with shift and a left-mouse button press"), Qt::ToolTipRole);
  ui->comboBoxSpectROIselection->addItem(tr("Left mouseclick"), 1);
  ui->comboBoxSpectROIselection->setItemData(
      1, tr("Initiate ROI selection with a left-mouse button press."), Qt::ToolTipRole);
  ui->comboBoxSpectZoom->addItem(tr("ctrl + left mouseclick"), 0);
  ui->comboBoxSpectZoom->setItemData(
      0, tr("Initiate zooming with ctrl and a left-mouse button press"), Qt::ToolTipRole);
  ui->comboBoxSpectZoom->addItem(tr("Double left mouseclick"), 1);
  ui->comboBoxSpectZoom->setItemData(
      1, tr("Initiate zooming with a double left-mouse button press"), Qt::ToolTipRole);
}

// Used by both load and restore, so that the box and the list of extra cursors agree. When the
// state does change, toggled() is emitted twice, by setChecked() and by hand, so whatever is
// connected to it must bear a repeated call.
void PreferenceDialog::setMultipleCursors(bool on) {
  // A button that is not checkable ignores setChecked(), so this has to come first.
  ui->checkBoxSpectUseMultCursor->setCheckable(true);
  ui->checkBoxSpectUseMultCursor->setChecked(on);
  // The list follows the box also when its state did not change.
  emit ui->checkBoxSpectUseMultCursor->toggled(on);
}

// Reads the page from "preferences/spectrumplot", with the cursor settings and each curve in
// sub-groups. As on the calibration page, the settings object may be the shared one, so every
// group opened here is closed again.
void PreferenceDialog::loadSpectrumPlot() {
  VelotraSettings own;
  VelotraSettings& s = cycle_ ? *cycle_ : own;
  s.beginGroup(QStringLiteral("preferences/spectrumplot"));
  selectItemData(ui->comboBoxSpectPlotScale, s.value(QStringLiteral("scaleType"), 0), 0);

  s.beginGroup(QStringLiteral("cursors"));
  selectItemData(ui->comboBoxSpectCursorType, s.value(QStringLiteral("type"), 0), 0);
  cursorColor = colourOf(s, "color", QColor(255, 0, 0));
  styleColorButton(ui->toolButtonSpectCursorColor, cursorColor);
  // A map from cursor name to check state. Its "mainTracer" entry matches no row of the list and
  // is passed over, and a cursor that the map does not name keeps the check mark it has.
  const QVariantMap enabled = s.value(QStringLiteral("enabledCursors")).toMap();
  for (auto it = enabled.cbegin(); it != enabled.cend(); ++it)
    for (int row = 0; row < ui->listWidgetSpctOtherCursors->count(); ++row) {
      QListWidgetItem* item = ui->listWidgetSpctOtherCursors->item(row);
      // English (as stored) or the current language's text (older stores).
      if (item->data(Qt::UserRole).toString() == it.key() || item->text() == it.key())
        item->setCheckState(it.value().toInt() == 0 ? Qt::Unchecked : Qt::Checked);
    }
  setMultipleCursors(s.value(QStringLiteral("usemultiplecursors"), true).toBool());
  roiSelectionColor = colourOf(s, "ROIselectionColor", QColor(255, 0, 255));
  styleColorButton(ui->toolButtonSpectROIselectionColor, roiSelectionColor);
  selectItemData(ui->comboBoxSpectROIselection, s.value(QStringLiteral("ROIselectionMode"), 0), 0);
  selectItemData(ui->comboBoxSpectZoom, s.value(QStringLiteral("zoomMode"), 0), 0);
  // Closed here because the frame, font and background keys that follow belong to the page's
  // group, not to "cursors".
  s.endGroup();

  ui->checkBoxSpectUseBox->setChecked(s.value(QStringLiteral("framedplot"), false).toBool());
  ui->spectrumFontSizeSpinBox->setValue(s.value(QStringLiteral("fontsize"), 12).toInt());
  plotBackColor1 = colourOf(s, "backcolor1", QColor(0, 85, 255));
  styleColorButton(ui->toolButtonSpectPlotBackColor1, plotBackColor1);
  plotBackColor2 = colourOf(s, "backcolor2", QColor(255, 255, 255));
  styleColorButton(ui->toolButtonSpectPlotBackColor2, plotBackColor2);
  for (int tab = 0; tab < 5; ++tab) {
    const CurveControls c = spectrumCurve(tab);
    s.beginGroup(QLatin1String(kCurveGroups[tab]));
    // Tab 2, for example, reads "preferences/spectrumplot/fit/peak/line/type" and falls back to 2,
    // the dotted line, when it is absent.
    loadCurve(s, c, kCurveDefaults[tab]);
    if (tab == 0) {
      ui->checkBoxSpectPlotGridX->setChecked(s.value(QStringLiteral("plot/xgrid"), false).toBool());
      ui->checkBoxSpectPlotGridY->setChecked(s.value(QStringLiteral("plot/ygrid"), false).toBool());
    }
    if (tab == 4) {
      // Without stored values the guide is a dotted line (code 2) at 3.0. The spin box holds the
      // value within 1 to 20, so a stored 0.5 shows as 1.
      selectItemData(ui->residGuideTypeComboBox, s.value(QStringLiteral("hline/type"), 2), 2);
      ui->residGuideAtSpinBox->setValue(s.value(QStringLiteral("hline/value"), 3.0).toDouble());
      residGuideColor = colourOf(s, "hline/color", QColor(0, 0, 255));
      styleColorButton(ui->residGuideColorToolButton, residGuideColor);
    }
    s.endGroup();
  }
  s.endGroup();
}

// Writes the same groups and keys that loadSpectrumPlot() reads; the order of the writes does not
// matter, but the group each key is written in does.
void PreferenceDialog::saveSpectrumPlot() {
  VelotraSettings own;
  VelotraSettings& s = cycle_ ? *cycle_ : own;
  s.beginGroup(QStringLiteral("preferences/spectrumplot"));
  s.setValue(QStringLiteral("framedplot"), ui->checkBoxSpectUseBox->isChecked());
  s.setValue(QStringLiteral("fontsize"), ui->spectrumFontSizeSpinBox->value());
  s.setValue(QStringLiteral("backcolor1"), plotBackColor1);
  s.setValue(QStringLiteral("backcolor2"), plotBackColor2);
  s.setValue(QStringLiteral("scaleType"), ui->comboBoxSpectPlotScale->currentData().toInt());

  s.beginGroup(QStringLiteral("cursors"));
  QVariantMap enabled;
  // Repeats the state of the box inside the map. Loading takes that state from
  // "usemultiplecursors" instead, so both have to be written from the same box.
  enabled.insert(QStringLiteral("mainTracer"), ui->checkBoxSpectUseMultCursor->isChecked() ? 1 : 0);
  for (int row = 0; row < ui->listWidgetSpctOtherCursors->count(); ++row) {
    const QListWidgetItem* item = ui->listWidgetSpctOtherCursors->item(row);
    // Stored as Qt's number for the state, 0 for unchecked and 2 for checked; loading treats every
    // value but 0 as checked.
    enabled.insert(item->data(Qt::UserRole).toString(), static_cast<int>(item->checkState()));
  }
  s.setValue(QStringLiteral("type"), ui->comboBoxSpectCursorType->currentData().toInt());
  s.setValue(QStringLiteral("enabledCursors"), enabled);
  s.setValue(QStringLiteral("ROIselectionColor"), roiSelectionColor);
  s.setValue(QStringLiteral("ROIselectionMode"),
             ui->comboBoxSpectROIselection->currentData().toInt());
  s.setValue(QStringLiteral("zoomMode"), ui->comboBoxSpectZoom->currentData().toInt());
  s.setValue(QStringLiteral("color"), cursorColor);
  s.setValue(QStringLiteral("usemultiplecursors"), ui->checkBoxSpectUseMultCursor->isChecked());
  s.endGroup();

  for (int tab = 0; tab < 5; ++tab) {
    const CurveControls c = spectrumCurve(tab);
    s.beginGroup(QLatin1String(kCurveGroups[tab]));
    saveCurve(s, c);
    if (tab == 0) {
      s.setValue(QStringLiteral("plot/xgrid"), ui->checkBoxSpectPlotGridX->isChecked());
      s.setValue(QStringLiteral("plot/ygrid"), ui->checkBoxSpectPlotGridY->isChecked());
    }
    // The guide line's keys sit beside the curve's own "line/" keys in the "residuals" group,
    // under "hline/", so the two do not overwrite each other.
    if (tab == 4) {
      s.setValue(QStringLiteral("hline/type"), ui->residGuideTypeComboBox->currentData().toInt());
      s.setValue(QStringLiteral("hline/value"), ui->residGuideAtSpinBox->value());
      s.setValue(QStringLiteral("hline/color"), residGuideColor);
    }
    s.endGroup();
  }
  s.endGroup();
}

// Puts the defaults into the widgets and colour members without saving them. The curve values come
// from kCurveDefaults, as in loading, but the colours, font size and guide values are written out
// in both methods and have to be changed together.
void PreferenceDialog::restoreDefaultSpectrumPlot() {
  selectItemData(ui->comboBoxSpectPlotScale, 0, 0);
  selectItemData(ui->comboBoxSpectCursorType, 0, 0);
  cursorColor = QColor(255, 0, 0);
  styleColorButton(ui->toolButtonSpectCursorColor, cursorColor);
  setMultipleCursors(false);
  roiSelectionColor = QColor(255, 0, 255);
  styleColorButton(ui->toolButtonSpectROIselectionColor, roiSelectionColor);
  selectItemData(ui->comboBoxSpectROIselection, 0, 0);
  selectItemData(ui->comboBoxSpectZoom, 0, 0);
  ui->checkBoxSpectUseBox->setChecked(false);
  ui->spectrumFontSizeSpinBox->setValue(12);
  plotBackColor1 = QColor(0, 85, 255);
  styleColorButton(ui->toolButtonSpectPlotBackColor1, plotBackColor1);
  plotBackColor2 = QColor(255, 255, 255);
  styleColorButton(ui->toolButtonSpectPlotBackColor2, plotBackColor2);
  for (int tab = 0; tab < 5; ++tab) {
    const CurveControls c = spectrumCurve(tab);
    // Selecting another type here emits currentIndexChanged, so typeLineChanged() and
    // typeMarkerChanged() adjust the visible controls of each tab as the loop goes on. A combo box
    // already on its default emits nothing and needs no adjustment.
    showCurveDefaults(c, kCurveDefaults[tab]);
    if (tab == 0) {
      ui->checkBoxSpectPlotGridX->setChecked(false);
      ui->checkBoxSpectPlotGridY->setChecked(false);
    }
    if (tab == 4) {
      selectItemData(ui->residGuideTypeComboBox, 2, 2);
      ui->residGuideAtSpinBox->setValue(3.0);
      residGuideColor = QColor(0, 0, 255);
      styleColorButton(ui->residGuideColorToolButton, residGuideColor);
    }
  }
}

// The rules follow the combo box that changed, not the tab shown: Restore
// Defaults changes every tab's combo boxes while one tab is shown.
void PreferenceDialog::typeLineChanged(int indx) {
  const int tab = tabOfCombo(sender(), true);
  // Reached with -1 when the slot is called directly, since sender() is then null, or by a combo
  // box that is not a line type of this page.
  if (tab < 0) return;
  const CurveControls c = spectrumCurve(tab);
  // The index is the row, where 0 is "Off": a curve without a line has no use for width or colour.
  const bool on = indx != 0;
  c.lineWidth->setVisible(on);
  c.lineWidthLabel->setVisible(on);
  c.lineColorButton->setVisible(on);
}

void PreferenceDialog::typeMarkerChanged(int indx) {
  const int tab = tabOfCombo(sender(), false);
  if (tab < 0) return;
  const CurveControls c = spectrumCurve(tab);
  // Neither "Off" (row 0) nor "Dot ." (row 1) shows a size. A dot still has a colour, so the
  // button below is hidden for "Off" alone: row 1 gives colour but no size, row 2 gives both.
  const bool sized = indx != 0 && indx != 1;
  c.markerSize->setVisible(sized);
  c.markerSizeLabel->setVisible(sized);
  c.markerColorButton->setVisible(indx != 0);
}

// Hides the guide's colour and position while its type is "Off". It needs no sender(), as there is
// only one guide combo box.
void PreferenceDialog::residualsGuideTypeChanged(int indx) {
  const bool on = indx != 0;
  ui->residGuideColorToolButton->setVisible(on);
  ui->residGuideAtLabel->setVisible(on);
  ui->residGuideAtSpinBox->setVisible(on);
}

// Covers what the change slots miss: the first item is already selected when they are connected,
// so loading "Off" changes no index and emits no signal. It goes by the current selections, so it
// belongs after a load, and it only hides controls and never shows any again.
void PreferenceDialog::hideUnusedTypeControls() {
  for (QComboBox* combo : findChildren<QComboBox*>()) {
    // This visits every combo box in the dialog. One whose items carry no data also reads as 0 and
    // gets past this line, but it matches none of the comparisons below, so nothing is hidden for
    // it.
    if (combo->currentData().toInt() != 0) continue;
    for (int tab = 0; tab < 5; ++tab) {
      const CurveControls c = spectrumCurve(tab);
      if (combo == c.lineType) {
        c.lineWidthLabel->hide();
        c.lineWidth->hide();
        c.lineColorButton->hide();
      } else if (combo == c.markerType) {
        c.markerSizeLabel->hide();
        c.markerSize->hide();
        c.markerColorButton->hide();
      }
    }
    // The guide's combo box is not part of any CurveControls, so it needs its own comparison.
    if (combo == ui->residGuideTypeComboBox) {
      ui->residGuideColorToolButton->hide();
      ui->residGuideAtLabel->hide();
      ui->residGuideAtSpinBox->hide();
    }
  }
}

void PreferenceDialog::showSpectLineColorDialog() {
  const int tab = ui->tabWidgetSpectPlot->currentIndex();
  // Without a current page the index is -1, which spectrumCurve() would take for the residuals.
  if (tab < 0 || tab > 4) return;
  const CurveControls c = spectrumCurve(tab);
  pickAndStyle(*c.lineColor, c.lineColorButton);
}

// Works like showSpectLineColorDialog(), by the tab in front; only the members of CurveControls
// differ.
void PreferenceDialog::showSpectMarkerColorDialog() {
  const int tab = ui->tabWidgetSpectPlot->currentIndex();
  if (tab < 0 || tab > 4) return;
  const CurveControls c = spectrumCurve(tab);
  pickAndStyle(*c.markerColor, c.markerColorButton);
}

void PreferenceDialog::showResidualsGuideColorDialog() {
  pickAndStyle(residGuideColor, ui->residGuideColorToolButton);
}

// Shared by both background buttons. Unlike showCalibBackColorDialog() it names each sender, so a
// call from anywhere else does nothing.
void PreferenceDialog::showPlotBackColorsDialog() {
  if (sender() == ui->toolButtonSpectPlotBackColor1)
    pickAndStyle(plotBackColor1, ui->toolButtonSpectPlotBackColor1);
  else if (sender() == ui->toolButtonSpectPlotBackColor2)
    pickAndStyle(plotBackColor2, ui->toolButtonSpectPlotBackColor2);
}

void PreferenceDialog::showPlotCursorColorDialog() {
  pickAndStyle(cursorColor, ui->toolButtonSpectCursorColor);
}

// Changes the member and its button only; saveSpectrumPlot() later stores the colour in the
// "cursors" group.
void PreferenceDialog::showROIselectionColorsDialog() {
  pickAndStyle(roiSelectionColor, ui->toolButtonSpectROIselectionColor);
}
