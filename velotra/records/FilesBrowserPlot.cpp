// The files browser's control chart: its series, the statistics behind it,
// the classes of the rows, hover texts, legend toggles and the chart menu.
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtCharts/QLegendMarker>
#include <cmath>
#include <limits>

#include "FilesBrowser.h"
#include "FilesBrowserChart.h"
#include "IconsColours.h"
#include "VelotraSettings.h"
#include "ui_FilesBrowser.h"

using namespace QtCharts;
using controlchart::PointClass;

namespace {

// Looks the text up in the "QObject" translation context, not in that of FilesBrowser. The scatter
// series get their names through it in setupChart, and chartMenu finds them again by the same
// translated text, so both sides must keep using this function or series() finds nothing.
QString trObject(const char* text) { return QCoreApplication::translate("QObject", text); }
// The column that places a row on the time axis: plotParameter leaves a row without a valid date
// here off the chart.
const QString kStopKey = QStringLiteral("MEASUREMENT_-_STOP");
// Three decimals with the locale's separators, for the legend entries and the summary. Hover texts
// use six significant digits instead, which suits very small and very large values.
QString fixed3(double v) { return QLocale().toString(v, 'f', 3); }

// The pen's style and width are set before the colour, and setColor changes nothing but the pen's
// colour, so the dash pattern survives. The series has no parent here; the chart takes ownership
// when setupChart adds it.
QLineSeries* namedLine(const QString& name, Qt::PenStyle style, const QColor& colour) {
  auto* s = new QLineSeries;
  s->setName(name);
  QPen pen = s->pen();
  pen.setStyle(style);
  pen.setWidth(2);
  s->setPen(pen);
  s->setColor(colour);
  return s;
}

// The marker sizes matter together: a warning, an alert, an excluded or a selected point is drawn
// again over its black dot from goodSeries, so each of those series needs a marker larger than the
// 8 used there.
QScatterSeries* scatter(const QString& name, double size, const QColor& colour,
                        QScatterSeries::MarkerShape shape = QScatterSeries::MarkerShapeCircle) {
  auto* s = new QScatterSeries;
  s->setName(name);
  s->setMarkerSize(size);
  s->setColor(colour);
  s->setMarkerShape(shape);
  return s;
}

// Replaces both ends at once, so a redraw leaves none of the earlier points. The values are in
// axis units: x in milliseconds since the epoch, y in the plotted quantity.
void horizontal(QLineSeries* s, double x0, double x1, double y) {
  s->replace(QVector<QPointF>{{x0, y}, {x1, y}});
}

}  // namespace

// Builds the chart, its series, axes and legend, then wires the controls beside it. The order
// counts: axes can be attached to series that are already in the chart, legend markers exist once
// their series are added, and controls are mostly filled before they are connected. The plotting
// methods below use what is made here.
void FilesBrowser::setupChart() {
  chart = new QChart;
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setAcceptHoverEvents(true);
  chart->setMargins(QMargins(0, 0, 0, 0));
  chart->setBackgroundRoundness(0);
  chartView = new ChartView(chart, this);
  chartView->setObjectName(QStringLiteral("chartView"));
  chartView->setRenderHint(QPainter::Antialiasing);
  chartView->setMinimumSize(600, 400);
  chartView->setContentsMargins(0, 0, 0, 0);
  chartView->setBackgroundBrush(QBrush(Qt::white));

  goodSeries = scatter(trObject("GOOD"), 8, Qt::black);
  selectedSeries = scatter(trObject("Selected"), 14, Qt::magenta);
  excludedSeries = scatter(trObject("Excluded"), 14, Qt::lightGray);
  warningSeries = scatter(trObject("WARNING"), 10, Qt::blue);
  alertSeries = scatter(trObject("ALERT"), 12, Qt::red, QScatterSeries::MarkerShapeRectangle);
  // The four band edges are not added to the chart themselves, just the two areas they bound, so
  // they are given the dialog as parent. Moving an edge reshapes the area.
  band2Upper = new QLineSeries(this);
  band2Lower = new QLineSeries(this);
  band3Upper = new QLineSeries(this);
  band3Lower = new QLineSeries(this);
  band2Area = new QAreaSeries(band2Upper, band2Lower);
  band2Area->setName(trObject("2 sigma"));
  band2Area->setColor(QColor(30, 50, 255, 20));
  band2Area->setBorderColor(Qt::transparent);
  band3Area = new QAreaSeries(band3Upper, band3Lower);
  band3Area->setName(trObject("3 sigma"));
  band3Area->setColor(QColor(255, 50, 30, 20));
  band3Area->setBorderColor(Qt::transparent);
  meanLine = namedLine(trObject("Mean"), Qt::DashLine, Qt::darkMagenta);
  trendLine = namedLine(trObject("Trend"), Qt::DotLine, Qt::darkGreen);
  referenceLine = namedLine(trObject("Reference"), Qt::DashDotDotLine, Qt::darkCyan);
  // Stays hidden until drawLimitLines finds manual constraints on and a reference that differs
  // from the mean.
  referenceLine->hide();
  dateFromDelimiter = namedLine(trObject("Date delimiters"), Qt::DotLine, Qt::red);
  dateFromDelimiter->hide();
  // Left without a name, as the two delimiters are shown under one legend entry. Pen and colour
  // are copied from the first so that they look like a pair.
  dateToDelimiter = new QLineSeries;
  dateToDelimiter->setPen(dateFromDelimiter->pen());
  dateToDelimiter->setColor(Qt::red);
  dateToDelimiter->hide();

  // The order of adding is the order of drawing: bands at the back, then lines, then points, with
  // warnings, alerts, excluded and selected points over the plain dots. Moving goodSeries to the
  // end would cover the others' centres.
  for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{
           band2Area, band3Area, trendLine, meanLine, referenceLine, goodSeries, warningSeries,
           alertSeries, excludedSeries, selectedSeries, dateFromDelimiter, dateToDelimiter})
    chart->addSeries(s);
  // Connected before axisX is made, which is why fitDateTicks returns early while there is no date
  // axis.
  connect(chart, &QChart::plotAreaChanged, this, [this] { fitDateTicks(); });
  chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
  chart->legend()->setAlignment(Qt::AlignRight);

  axisX = new QDateTimeAxis;
  axisX->setFormat(QStringLiteral("dd/MMM/yy HH:mm"));
  axisX->setTitleText(tr("Measurement date/time"));
  chart->addAxis(axisX, Qt::AlignBottom);
  axisY = new QValueAxis;
  axisY->setTitleText(tr("Value"));
  chart->addAxis(axisY, Qt::AlignLeft);
  // Each series shares this one pair of axes. That is why any of them, goodSeries in practice, can
  // serve to convert between values and positions in rowNear and chartMenu.
  for (QAbstractSeries* s : chart->series()) {
    s->attachAxis(axisX);
    s->attachAxis(axisY);
  }
  axisX->setLabelsVisible(false);  // until something is charted
  axisY->setLabelsVisible(false);
  for (QLegendMarker* m : chart->legend()->markers()) {
    if (m->series() == dateFromDelimiter) continue;  // its click does nothing
    connect(m, &QLegendMarker::clicked, this, [this, m] { toggleSeries(m->series()); });
  }
  // The second delimiter shares the first's legend entry.
  for (QLegendMarker* m : chart->legend()->markers(dateToDelimiter)) m->setVisible(false);
  // A graphics view receives its mouse and context menu events on its viewport, so the filter has
  // to sit there and not on the view. eventFilter opens the chart menu from it.
  chartView->viewport()->installEventFilter(this);
  for (QScatterSeries* s : {goodSeries, selectedSeries, excludedSeries, warningSeries, alertSeries})
    connect(s, &QScatterSeries::hovered, this,
            [this, s](const QPointF& p, bool state) { onPointHovered(s, p, state); });
  // The text is passed as a function and called at the moment of hovering. A ready string would
  // freeze the statistics as they are during setup, before anything is plotted.
  auto lineHover = [this](QLineSeries* s, auto text) {
    connect(s, &QLineSeries::hovered, this, [this, s, text](const QPointF& p, bool state) {
      chartView->showTooltip(chart->mapToPosition(p, s), state, text(), s->color());
    });
  };
  lineHover(meanLine, [this] {
    return tr("Mean") +
           QStringLiteral(": %L1 ± %L2").arg(stats.mean, 0, 'g', 6).arg(stats.sigma, 0, 'g', 6);
  });
  lineHover(trendLine, [this] {
    return tr("Trend") + QStringLiteral(": %L1 ± %L2")
                             .arg(stats.trend, 0, 'g', 6)
                             .arg(stats.trendUncertainty, 0, 'g', 6);
  });
  lineHover(referenceLine, [this] {
    return tr("Reference") + QStringLiteral(": %L1").arg(referenceValue, 0, 'g', 6);
  });

  auto* layout = new QHBoxLayout(ui->groupBoxPlot);
  auto* left = new QVBoxLayout;
  left->addWidget(ui->groupBoxParametersToPlot);
  left->addWidget(ui->groupBoxPlotManualConstraints);
  left->addWidget(ui->groupBoxPlotStat);
  auto* right = new QVBoxLayout;
  right->addWidget(chartView);
  right->addWidget(ui->groupBoxPlotVisuals);
  // The controls and the chart share the width by stretch factors 1 to 4: of 1000 spare pixels,
  // about 200 go to the left column.
  layout->addLayout(left, 1);
  layout->addLayout(right, 4);
  chartView->setParent(ui->groupBoxPlot);

  // A new spin box accepts 0 to 99.99 with two decimals, so without this a limit of -5 would
  // become 0 and 1234.5 would become 99.99. The wide range is narrowed for the limit boxes later,
  // in updateConstraintSpinBoxes.
  for (QDoubleSpinBox* b :
       {ui->doubleSpinBoxPlotRefValue, ui->doubleSpinBoxPlotRefRangeMin,
        ui->doubleSpinBoxPlotRefRangeMax, ui->doubleSpinBoxPlotMin, ui->doubleSpinBoxPlotMax}) {
    b->setRange(-100000000, 100000000);
    b->setDecimals(3);
    b->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
  }
  ui->checkBoxPlotRefLinkedLimits->setToolTip(
      tr("If selected, confidence bands will be calculated with respect to this value"));
  // With linked limits the four limit values follow from the reference, so their boxes are locked.
  // The limits are recomputed first, then drawn, then the value axis is fitted to them.
  connect(ui->checkBoxPlotRefLinkedLimits, &QCheckBox::toggled, this, [this](bool linked) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->doubleSpinBoxPlotRefRangeMin, ui->doubleSpinBoxPlotRefRangeMax,
             ui->doubleSpinBoxPlotMin, ui->doubleSpinBoxPlotMax})
      w->setEnabled(!linked);
    updateConstraintSpinBoxes(false);
    drawLimitLines();
    updateValueAxisRange();
  });
  // Done after the connection, so that a change of state runs the handler above and locks the
  // limit boxes. Nothing is plotted yet, so the calls for the spin boxes and the limit lines
  // return at once.
  ui->checkBoxPlotRefLinkedLimits->setChecked(true);
  connect(ui->doubleSpinBoxPlotRefValue, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          [this](double v) {
            // Takes over the value as the box gives it, rounded to three decimals. Code that has a
            // more exact reference goes through setReferenceValue instead.
            referenceValue = v;
            updateConstraintSpinBoxes(false);
            drawLimitLines();
            updateValueAxisRange();
          });
  connect(ui->doubleSpinBoxPlotRefRangeMin, QOverload<double>::of(&QDoubleSpinBox::valueChanged),
          this, [this](double v) {
            // The limit handlers keep alert low <= warning low <= reference <= warning high <=
            // alert high by bounding each other's boxes. With limits 94, 96, 104, 106 around 100,
            // this box accepts 94 to 100; typing 95 lowers the most the alert box accepts from 96
            // to 95.
            manualLimits.warningLow = v;
            ui->doubleSpinBoxPlotMin->setMaximum(v);
            drawLimitLines();
          });
  connect(ui->doubleSpinBoxPlotRefRangeMax, QOverload<double>::of(&QDoubleSpinBox::valueChanged),
          this, [this](double v) {
            // The mirror of the low side: the alert limit above may not drop under this one. Like
            // the low warning limit, it redraws the bands and classes but leaves the axis range as
            // it is.
            manualLimits.warningHigh = v;
            ui->doubleSpinBoxPlotMax->setMinimum(v);
            drawLimitLines();
          });
  connect(ui->doubleSpinBoxPlotMin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          [this](double v) {
            // An alert limit is the outer one, so besides bounding the warning box it also has the
            // value axis fitted again.
            manualLimits.alertLow = v;
            ui->doubleSpinBoxPlotRefRangeMin->setMinimum(v);
            drawLimitLines();
            updateValueAxisRange();
          });
  connect(ui->doubleSpinBoxPlotMax, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          [this](double v) {
            manualLimits.alertHigh = v;
            ui->doubleSpinBoxPlotRefRangeMax->setMaximum(v);
            drawLimitLines();
            updateValueAxisRange();
          });
  // Passing true also resets the reference box, which the other handlers leave alone: switching
  // the constraints off brings it back to the mean.
  connect(ui->groupBoxPlotManualConstraints, &QGroupBox::toggled, this, [this](bool) {
    updateConstraintSpinBoxes(true);
    drawLimitLines();
    updateValueAxisRange();
  });

  VelotraSettings s;
  ui->checkBoxPlotAntialiasing->setToolTip(
      tr("Indicates that the engine should antialias edges if possible"));
  ui->checkBoxPlotAntialiasing->setChecked(
      s.value(QStringLiteral("preferences/filesbrowser/plot/antialiasing"), true).toBool());
  ui->labelPlotTheme->hide();
  ui->comboBoxPlotThemes->hide();
  for (QWidget* w :
       std::initializer_list<QWidget*>{ui->labelPlotAnimations, ui->comboBoxPlotAnimations})
    w->setToolTip(tr("Select the animation option for the plot"));
  // The numbers stored with the entries are the QChart animation flags themselves, 1 for grid and
  // axes, 2 for series, 3 for both; applyChartOptions casts them back. They are also what the
  // settings are compared with, so they must not be renumbered.
  ui->comboBoxPlotAnimations->addItem(tr("No animations"), 0);
  ui->comboBoxPlotAnimations->addItem(tr("GridAxis animations"), 1);
  ui->comboBoxPlotAnimations->addItem(tr("Series animations"), 2);
  ui->comboBoxPlotAnimations->addItem(tr("All animations"), 3);
  // A stored number that matches no entry gives index -1, so nothing is selected; the missing data
  // then reads as 0 in applyChartOptions, which means no animations.
  ui->comboBoxPlotAnimations->setCurrentIndex(ui->comboBoxPlotAnimations->findData(
      s.value(QStringLiteral("preferences/filesbrowser/plot/animations"), 0).toInt()));
  for (QWidget* w : std::initializer_list<QWidget*>{ui->labelPlotLegend, ui->comboBoxPlotLegend})
    w->setToolTip(tr("Select the legend position for the plot"));
  // These numbers are Qt::Alignment flags, with 0 added to mean no legend. As with the animations,
  // they are cast back and matched against the stored setting.
  ui->comboBoxPlotLegend->addItem(tr("No legend "), 0);
  ui->comboBoxPlotLegend->addItem(tr("Legend top"), 32);
  ui->comboBoxPlotLegend->addItem(tr("Legend bottom"), 64);
  ui->comboBoxPlotLegend->addItem(tr("Legend left"), 1);
  ui->comboBoxPlotLegend->addItem(tr("Legend right"), 2);
  ui->comboBoxPlotLegend->setCurrentIndex(ui->comboBoxPlotLegend->findData(
      s.value(QStringLiteral("preferences/filesbrowser/plot/legend"), 2).toInt()));
  // Called once by hand because the boxes were filled and set before the connections below: the
  // filling triggers nothing, and the saved choices are then applied together.
  applyChartOptions();
  for (QComboBox* c : {ui->comboBoxPlotThemes, ui->comboBoxPlotAnimations, ui->comboBoxPlotLegend})
    connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { applyChartOptions(); });
  connect(ui->checkBoxPlotAntialiasing, &QCheckBox::toggled, this, [this] { applyChartOptions(); });
}

// Takes the options from the controls and not from the settings, so it serves the first setup and
// each later change alike. The alignment is set just for a visible legend, since 0 is no position.
void FilesBrowser::applyChartOptions() {
  chartView->setRenderHint(QPainter::Antialiasing, ui->checkBoxPlotAntialiasing->isChecked());
  const auto animations =
      QChart::AnimationOptions(ui->comboBoxPlotAnimations->currentData().toInt());
  if (chart->animationOptions() != animations) chart->setAnimationOptions(animations);
  const int legend = ui->comboBoxPlotLegend->currentData().toInt();
  if (legend != 0) {
    chart->legend()->setAlignment(Qt::Alignment(legend));
    chart->legend()->show();
  } else {
    chart->legend()->hide();
  }
}

// Compares with the shown, translated name, so the caller must pass a translated text; chartMenu
// does so through trObject. Gives null for a name that none of the scatter series has.
QScatterSeries* FilesBrowser::series(const QString& name) const {
  for (QScatterSeries* s : {goodSeries, selectedSeries, excludedSeries, warningSeries, alertSeries})
    if (s->name() == name) return s;
  return nullptr;
}

// Matches the beginning of the name, because the mean and trend lines carry their numbers in it:
// "Mean" finds a line called "Mean (12.346 ± 0.210)". Gives null if no line fits.
QLineSeries* FilesBrowser::line(const QString& name) const {
  for (QLineSeries* s : {meanLine, trendLine, referenceLine, dateFromDelimiter})
    if (s->name().startsWith(name)) return s;
  return nullptr;
}

bool FilesBrowser::manualOn() const { return ui->groupBoxPlotManualConstraints->isChecked(); }

// The one place that decides between typed limits and those of the statistics. classifyPoints and
// drawLimitLines both ask here, so the bands on the chart and the classes of the rows agree.
controlchart::Limits FilesBrowser::limitsInForce() const {
  return manualOn() ? manualLimits : stats.sigmaLimits();
}

// Gives the untranslated class name, which excludeAllOf and chartMenu compare with. A row that is
// out of range, has no value or is excluded from the statistics has no class and gives an empty
// string.
QString FilesBrowser::rowClass(int row) const {
  switch (rowClasses.value(row, -1)) {
    case int(PointClass::Good): return QStringLiteral("GOOD");
    case int(PointClass::Warning): return QStringLiteral("WARNING");
    case int(PointClass::Alert): return QStringLiteral("ALERT");
  }
  return QString();
}

// ---------------------------------------------------------------- plotting

// As many date ticks as the plot has room for whole labels: a label cut
// to "01/Ja..." names no date.
void FilesBrowser::fitDateTicks() {
  // Called whenever the plot area changes, and so possibly before setupChart has made the axis.
  if (!axisX) return;
  // The chart gives each label the plot's width over the number of ticks,
  // less its padding on both sides.
  const QFontMetricsF metrics(axisX->labelsFont());
  // The two ends stand for all labels: the wider of them, plus 16 pixels for the padding, is taken
  // as the room one label needs.
  const double label = std::max(metrics.horizontalAdvance(axisX->min().toString(axisX->format())),
                                metrics.horizontalAdvance(axisX->max().toString(axisX->format()))) +
                       16;
  const double width = chart->plotArea().width();
  // With 800 pixels and labels of 134, int(5.97) gives 5 ticks even if 10 are wanted; in 200
  // pixels the result would be 1 and the lower bound makes it 2, the two ends. Before the first
  // layout the width is 0, and the wanted number is used as it is.
  const int fit = width > 0 ? int(width / label) : wantedDateTicks;
  const int ticks = std::max(2, std::min(wantedDateTicks, fit));
  // Setting the ticks asks for a new layout, which can change the plot area and lead back here.
  // Leaving an unchanged number alone is what lets that circle come to rest.
  if (axisX->tickCount() != ticks) axisX->setTickCount(ticks);
}

void FilesBrowser::settleChart() {
  if (!chart || !chart->layout()) return;
  // A new size changes the plot area, which changes the date ticks, which
  // asks for another layout: a few rounds reach the chart as it will paint.
  for (int round = 0; round < 3; ++round) {
    // Delivers just the layout requests waiting for the chart, at once and without running the
    // event loop, so no other queued event is handled in between.
    QCoreApplication::sendPostedEvents(chart, QEvent::LayoutRequest);
    chart->layout()->activate();
  }
}

// Brings the chart back to the state before any plot. The emptied plotPoints is the sign others go
// by: drawLimitLines, updateConstraintSpinBoxes and applyDateFilter skip their work on points when
// it is empty. Does nothing before setupChart.
void FilesBrowser::clearPlot() {
  if (!goodSeries) return;
  // Nothing charted: no dates or values to name (the axes would show 1970).
  axisX->setLabelsVisible(false);
  axisY->setLabelsVisible(false);
  axisY->setTitleText(tr("Value"));
  chart->setTitle(QString());
  for (QXYSeries* s : std::initializer_list<QXYSeries*>{
           goodSeries, selectedSeries, excludedSeries, warningSeries, alertSeries, band2Upper,
           band2Lower, band3Upper, band3Lower, meanLine, trendLine, referenceLine})
    s->clear();
  // Drops the numbers that computeStatistics wrote into the legend entries, as they belong to the
  // points just removed.
  meanLine->setName(tr("Mean"));
  trendLine->setName(tr("Trend"));
  plotPoints.clear();
  rowHasValue.clear();
  rowInStats.clear();
  pointFiles.clear();
  rowClasses.clear();
  stats = {};
  ui->textEditPlotStats->clear();
}

// Charts one column of the table. The rows are read into per-row vectors, the axes are fitted, and
// applyDateFilter then settles which points count, recomputes the statistics and classifies the
// rows. The old plot is cleared first, so a key without a column, a table without rows or a column
// without usable values leaves an empty chart.
void FilesBrowser::plotParameter(const QString& key) {
  clearPlot();
  const int column = columnOf(key);
  const int rows = parameterModel->rowCount();
  if (column < 0 || rows == 0) return;
  const int fileColumn = columnOf(QStringLiteral("FILE"));
  const int stopColumn = columnOf(kStopKey);
  // Brings the plotted column into view without leaving the current row. With no current cell the
  // row is -1, which is raised to 0.
  if (proxy)
    ui->tableViewData->scrollTo(
        proxy->index(std::max(0, ui->tableViewData->currentIndex().row()), column),
        QAbstractItemView::PositionAtCenter);
  followedParameter = key;
  // These five vectors run parallel and are indexed by the row of parameterModel, not by the order
  // shown or by point number. Rows without a value keep their place with empty entries, so a row
  // number found in one vector holds for the others.
  plotPoints.fill(QPointF(), rows);
  rowHasValue.fill(false, rows);
  rowInStats.fill(false, rows);
  pointFiles.fill(QString(), rows);
  // -1 means no class: no value, not in the statistics, or not classified yet.
  rowClasses.fill(-1, rows);
  QVector<QPointF> valued;
  // Starting from the opposite extremes makes the first value replace both. It has to be lowest()
  // for the maximum, because min() of a double is the smallest positive number and would hide a
  // column of negative values.
  dataMinY = std::numeric_limits<double>::max();
  dataMaxY = std::numeric_limits<double>::lowest();
  for (int r = 0; r < rows; ++r) {
    const BrowserCell* cell = parameterModel->cell(r, column);
    if (!cell) continue;
    const QVariant& raw = cell->value;
    bool number = false;
    // Dates and texts are refused by type before converting, since a text such as "12" would
    // otherwise pass as a number. For them the flag stays false, and the row is skipped below.
    const double value =
        raw.isValid() && raw.type() != QVariant::DateTime && raw.type() != QVariant::String
            ? raw.toDouble(&number)
            : 0;
    const BrowserCell* stop = parameterModel->cell(r, stopColumn);
    const QDateTime when = stop ? stop->value.toDateTime() : QDateTime();
    // A row without a value, or without a stop time to place it, stays off
    // the chart and out of the statistics.
    if (!number || !std::isfinite(value) || !when.isValid()) {
      // Red marks a cell whose content is no number. A number skipped for being infinite or for
      // want of a stop time is not turned red.
      if (!number) parameterModel->setColours(r, column, Qt::red, QColor(), false);
      continue;
    }
    parameterModel->setColours(r, column, Qt::white, QColor(), false);
    const BrowserCell* file = parameterModel->cell(r, fileColumn);
    pointFiles[r] = file ? file->value.toString() : QString();
    // The time is held in milliseconds since the epoch, the unit QDateTimeAxis works in; a double
    // holds such whole numbers exactly.
    plotPoints[r] = QPointF(double(when.toMSecsSinceEpoch()), value);
    rowHasValue[r] = true;
    rowInStats[r] = true;
    valued << plotPoints[r];
    dataMinY = std::min(dataMinY, value);
    dataMaxY = std::max(dataMaxY, value);
  }
  // The colours were set above with the notice to the view switched off, so the view is told of
  // the whole column once.
  parameterModel->notifyColumn(column);
  if (valued.isEmpty()) {
    clearPlot();
    return;
  }
  // Holds each plotted point whatever its class or exclusion, and is not refilled until the next
  // plot. Warnings, alerts and excluded points are drawn on top of it, so it cannot be used to
  // count the good ones.
  goodSeries->replace(valued);
  const controlchart::Range dates = controlchart::dateAxisRange(valued);
  axisMinX = dates.low;
  axisMaxX = dates.high;
  {
    // A new parameter starts without manual constraints. The signal is blocked because its handler
    // would draw limits and classify rows from statistics that are still empty. It must come
    // before computeStatistics, which takes over the sigma limits just while manual mode is off.
    const QSignalBlocker blocker(ui->groupBoxPlotManualConstraints);
    ui->groupBoxPlotManualConstraints->setChecked(false);
  }
  // Needs axisMinX and axisMaxX, as it draws its lines across them, and must precede
  // valueAxisRange, which uses its result. Here it covers all the plotted points, so the value
  // axis fits them even if a date filter then excludes some.
  computeStatistics();
  const controlchart::Range values = controlchart::valueAxisRange(dataMinY, dataMaxY, stats);
  axisMinY = values.low;
  axisMaxY = values.high;
  // Named in words, the value axis by the quantity and its unit.
  const ParameterName name = nameOfColumn(column);
  chart->setTitle(name.whole());
  QString quantity = name.leaf;
  // "activity [Bq]" becomes "Activity [Bq]". An empty name has no first letter to change.
  if (!quantity.isEmpty()) quantity[0] = quantity[0].toUpper();
  axisY->setTitleText(quantity);
  const int n = valued.size();
  // A few points get two ticks more than there are points, 3 for one and 10 for eight; from nine
  // on it stays at 10. This is the wish, which fitDateTicks cuts to what the width allows.
  wantedDateTicks = n < 9 ? n + 2 : 10;
  axisX->setRange(QDateTime::fromMSecsSinceEpoch(qint64(axisMinX)),
                  QDateTime::fromMSecsSinceEpoch(qint64(axisMaxX)));
  axisX->setLabelsVisible(true);
  axisY->setLabelsVisible(true);
  fitDateTicks();
  // Without a date filter the two date boxes follow the range of the chart, ready for the user to
  // narrow. With the filter on they hold the user's dates and are left alone.
  if (!ui->groupBoxFilterDate->isChecked()) {
    const QSignalBlocker b1(ui->dateTimeEditFilterDateFrom), b2(ui->dateTimeEditFilterDateTo);
    // The two boxes bound each other, so both bounds are opened before new dates are set and tied
    // again after. If the old start were June and the new data ended in March, the end box would
    // otherwise refuse March and stay in June.
    ui->dateTimeEditFilterDateFrom->setMaximumDateTime(
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
    ui->dateTimeEditFilterDateTo->setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    ui->dateTimeEditFilterDateFrom->setDateTime(QDateTime::fromMSecsSinceEpoch(qint64(axisMinX)));
    ui->dateTimeEditFilterDateTo->setDateTime(QDateTime::fromMSecsSinceEpoch(qint64(axisMaxX)));
    ui->dateTimeEditFilterDateTo->setMinimumDateTime(ui->dateTimeEditFilterDateFrom->dateTime());
    ui->dateTimeEditFilterDateFrom->setMaximumDateTime(ui->dateTimeEditFilterDateTo->dateTime());
  }
  updateValueAxisRange();
  // Also runs with the filter off: it draws the delimiters if needed, and repeats the statistics
  // and the classes for the points that count.
  applyDateFilter();
  // Without a spread there are no sigma limits to start from, as with identical values, so manual
  // constraints are not offered.
  ui->groupBoxPlotManualConstraints->setEnabled(stats.sigma > 0);
  syncRowsWithSeriesVisibility();
}

// Works out the statistics of the points that count and draws mean, trend and sigma bands from
// them. It does not classify the rows: a caller that changes rowInStats follows it with
// classifyPoints, whose limits depend on what is set here.
void FilesBrowser::computeStatistics() {
  QVector<QPointF> points;
  for (int r = 0; r < plotPoints.size(); ++r)
    if (rowHasValue[r] && rowInStats[r]) points << plotPoints[r];
  stats = controlchart::computeStatistics(points);
  referenceValue = stats.mean;
  horizontal(meanLine, axisMinX, axisMaxX, stats.mean);
  meanLine->setName(tr("Mean") +
                    QStringLiteral(" (%1 ± %2)").arg(fixed3(stats.mean), fixed3(stats.sigma)));
  if (stats.sigma > 0) {
    const controlchart::Limits l = stats.sigmaLimits();
    // While manual mode is off the manual limits keep step with the sigma limits, so switching it
    // on starts from the bands already on the chart. Once it is on, a recomputation leaves them
    // alone.
    if (!manualOn()) manualLimits = l;
    horizontal(band2Upper, axisMinX, axisMaxX, l.warningHigh);
    horizontal(band2Lower, axisMinX, axisMaxX, l.warningLow);
    horizontal(band3Upper, axisMinX, axisMaxX, l.alertHigh);
    horizontal(band3Lower, axisMinX, axisMaxX, l.alertLow);
  }
  trendLine->clear();
  trendLine->setName(tr("Trend"));
  if (stats.lineFitted) {
    if (stats.sigma > 0)
      trendLine->setName(
          tr("Trend") +
          QStringLiteral(" (%1 ± %2)").arg(fixed3(stats.trend), fixed3(stats.trendUncertainty)));
    // A straight line needs just its two ends, so the fit is evaluated at the edges of the chart
    // and spans it fully, beyond the first and last points.
    trendLine->replace(
        QVector<QPointF>{{axisMinX, stats.lineAt(axisMinX)}, {axisMaxX, stats.lineAt(axisMaxX)}});
  }
  const bool bands = stats.sigma > 0;
  // Visibility is set anew each time, so a band or a class switched off in the legend comes back
  // after a recomputation with a spread above zero. With none, bands, warnings and alerts are all
  // hidden.
  band2Area->setVisible(bands);
  band3Area->setVisible(bands);
  warningSeries->setVisible(bands);
  alertSeries->setVisible(bands);
  trendLine->setVisible(stats.trend != 0);
  referenceLine->setVisible(false);
  // Undoes the half-transparent label that toggleSeries gives to a series switched off, since
  // these two may just have been shown again.
  for (QScatterSeries* s : {warningSeries, alertSeries})
    for (QLegendMarker* m : chart->legend()->markers(s)) {
      QColor c = m->labelBrush().color();
      c.setAlphaF(1.0);
      m->setLabelBrush(c);
    }
}

// Colours one file in both places that list it, the table's file column and the list of files. The
// same row number is used for the two models, so they must stay in the same order.
void FilesBrowser::setRowColours(int row, const QColor& background, const QColor& text) {
  // The view hears of the file column's colours once, after the rows.
  parameterModel->setColours(row, columnOf(QStringLiteral("FILE")), background, text, false);
  if (QStandardItem* f = filesModel->item(row)) {
    f->setBackground(background);
    f->setForeground(text);
  }
}

// Sorts the rows into classes by the limits in force, colours them and fills the warning and alert
// series. It reads stats, so computeStatistics must have run for the current choice of points.
void FilesBrowser::classifyPoints() {
  const controlchart::Limits limits = limitsInForce();
  QVector<QPointF> warnings, alerts;
  const bool bands = stats.sigma > 0;
  for (int r = 0; r < plotPoints.size(); ++r) {
    // A row that does not count gets no class, so no legend entry or "Exclude all" command covers
    // it until it is included again.
    if (!rowHasValue[r] || !rowInStats[r]) {
      rowClasses[r] = -1;
      continue;
    }
    const PointClass c = controlchart::classify(plotPoints[r].y(), limits, bands);
    rowClasses[r] = int(c);
    if (c == PointClass::Alert) {
      alerts << plotPoints[r];
      setRowColours(r, alertSeries->color(), contrastTextColor(alertSeries->color()));
    } else if (c == PointClass::Warning) {
      warnings << plotPoints[r];
      setRowColours(r, warningSeries->color(), contrastTextColor(warningSeries->color()));
    } else {
      setRowColours(r, Qt::white, Qt::black);
    }
  }
  parameterModel->notifyColumn(columnOf(QStringLiteral("FILE")));
  warningSeries->replace(warnings);
  alertSeries->replace(alerts);
  // Refreshes the summary pane; the returned text is not needed here. It counts by rowClasses, so
  // it has to come after the loop.
  summaryHtml(false);
}

// Moves the bands to the limits in force and classifies the rows again, so each change of a limit
// or of the reference ends here. Does nothing with no parameter plotted.
void FilesBrowser::drawLimitLines() {
  if (plotPoints.isEmpty()) return;
  const controlchart::Limits l = limitsInForce();
  horizontal(band2Upper, axisMinX, axisMaxX, l.warningHigh);
  horizontal(band2Lower, axisMinX, axisMaxX, l.warningLow);
  horizontal(band3Upper, axisMinX, axisMaxX, l.alertHigh);
  horizontal(band3Lower, axisMinX, axisMaxX, l.alertLow);
  // An exact comparison, which works because updateConstraintSpinBoxes keeps the unrounded mean:
  // for a mean of 12.34567 the box shows 12.346, but referenceValue stays 12.34567 and no line is
  // drawn.
  const bool reference = manualOn() && referenceValue != stats.mean;
  referenceLine->setVisible(reference);
  if (reference) horizontal(referenceLine, axisMinX, axisMaxX, referenceValue);
  classifyPoints();
}

// Brings the limit boxes into line with the limits in force, and with setReference the reference
// box too. In linked mode the limits are first recomputed from the reference, replacing any typed
// ones.
void FilesBrowser::updateConstraintSpinBoxes(bool setReference) {
  if (plotPoints.isEmpty()) return;
  const bool manual = manualOn();
  if (manual && ui->checkBoxPlotRefLinkedLimits->isChecked() && stats.sigma > 0)
    manualLimits = controlchart::linkedLimits(referenceValue, stats.mean, stats.sigma);
  {
    // Without the blockers each setValue would run its box's handler, which would write the value
    // rounded to three decimals back into manualLimits and redraw the chart for each box.
    const QSignalBlocker b1(ui->doubleSpinBoxPlotRefRangeMin), b2(ui->doubleSpinBoxPlotRefRangeMax),
        b3(ui->doubleSpinBoxPlotMin), b4(ui->doubleSpinBoxPlotMax);
    if (manual) {
      const controlchart::Limits l = manualLimits;
      // The ranges come before the values, because setValue cuts a value to the range then in
      // force. Warning limits are held between alert limit and reference; alert limits are open
      // outwards to the full range.
      ui->doubleSpinBoxPlotRefRangeMin->setRange(l.alertLow, referenceValue);
      ui->doubleSpinBoxPlotRefRangeMax->setRange(referenceValue, l.alertHigh);
      ui->doubleSpinBoxPlotMin->setRange(-100000000, l.warningLow);
      ui->doubleSpinBoxPlotMax->setRange(l.warningHigh, 100000000);
      ui->doubleSpinBoxPlotRefRangeMin->setValue(l.warningLow);
      ui->doubleSpinBoxPlotRefRangeMax->setValue(l.warningHigh);
      ui->doubleSpinBoxPlotMin->setValue(l.alertLow);
      ui->doubleSpinBoxPlotMax->setValue(l.alertHigh);
    } else {
      const controlchart::Limits l = stats.sigmaLimits();
      ui->doubleSpinBoxPlotRefRangeMin->setValue(l.warningLow);
      ui->doubleSpinBoxPlotRefRangeMax->setValue(l.warningHigh);
      ui->doubleSpinBoxPlotMin->setValue(l.alertLow);
      ui->doubleSpinBoxPlotMax->setValue(l.alertHigh);
    }
  }
  if (setReference) {
    // The box shows three decimals; the reference stays the value meant
    // (the mean itself), so that switching constraints on draws no line
    // for a difference that is only the box's rounding.
    const double meant = manual ? referenceValue : stats.mean;
    const QSignalBlocker blocker(ui->doubleSpinBoxPlotRefValue);
    ui->doubleSpinBoxPlotRefValue->setValue(meant);
    referenceValue = meant;
  }
}

void FilesBrowser::setReferenceValue(double value) {
  {
    const QSignalBlocker blocker(ui->doubleSpinBoxPlotRefValue);
    ui->doubleSpinBoxPlotRefValue->setValue(value);
  }
  referenceValue = value;
  updateConstraintSpinBoxes(false);
  drawLimitLines();
  updateValueAxisRange();
}

// Starts each time from the range of the data in axisMinY and axisMaxY and never stores the
// adapted one, so switching the constraints off restores the first range. An empty or reversed
// range is ignored and the axis keeps the one it has.
void FilesBrowser::updateValueAxisRange() {
  controlchart::Range r{axisMinY, axisMaxY};
  if (manualOn())
    r = controlchart::constrainedValueAxisRange(r, referenceValue, manualLimits, stats);
  if (r.low < r.high) axisY->setRange(r.low, r.high);
}

// A vertical line at a date, as high as the value range of the plotted data.
void FilesBrowser::drawDelimiter(QLineSeries* line, const QDateTime& at) {
  if (!line) return;
  const double x = double(at.toMSecsSinceEpoch());
  line->replace(QVector<QPointF>{{x, axisMinY}, {x, axisMaxY}});
}

// Decides anew from the dates alone which points count, so points excluded or included by hand
// lose that choice. With the filter off each point with a value counts again, which includeAll
// relies on.
void FilesBrowser::applyDateFilter() {
  const bool on = ui->groupBoxFilterDate->isChecked();
  dateFromDelimiter->setVisible(on);
  dateToDelimiter->setVisible(on);
  // Showing the second delimiter brings its legend marker back, so it is hidden again after each
  // change.
  for (QLegendMarker* m : chart->legend()->markers(dateToDelimiter)) m->setVisible(false);
  excludedSeries->clear();
  QVector<QPointF> excluded;
  const double from = double(ui->dateTimeEditFilterDateFrom->dateTime().toMSecsSinceEpoch());
  const double to = double(ui->dateTimeEditFilterDateTo->dateTime().toMSecsSinceEpoch());
  if (on) {
    drawDelimiter(dateFromDelimiter, ui->dateTimeEditFilterDateFrom->dateTime());
    drawDelimiter(dateToDelimiter, ui->dateTimeEditFilterDateTo->dateTime());
  }
  for (int r = 0; r < plotPoints.size(); ++r) {
    if (!rowHasValue[r]) continue;
    const double x = plotPoints[r].x();
    // Both ends belong to the range: a measurement that stops exactly at the "from" date still
    // counts.
    rowInStats[r] = !on || (from <= x && x <= to);
    if (!rowInStats[r]) excluded << plotPoints[r];
  }
  excludedSeries->replace(excluded);
  ui->toolButtonFilterDateApply->setEnabled(false);
  // The delimiters and the Apply button are brought up to date even with nothing plotted; the
  // statistics need points.
  if (plotPoints.isEmpty()) return;
  computeStatistics();
  classifyPoints();
}

// ---------------------------------------------------------------- exclusion

namespace {
// Builds the excluded series from the flags as a whole, not by adding or removing one point.
// Repeated exclusions therefore leave no duplicates, and rows without a value are never drawn.
void rebuildExcluded(QScatterSeries* excluded, const QVector<QPointF>& points,
                     const QVector<bool>& valued, const QVector<bool>& inStats) {
  QVector<QPointF> out;
  for (int r = 0; r < points.size(); ++r)
    if (valued[r] && !inStats[r]) out << points[r];
  excluded->replace(out);
}
}  // namespace

// Takes a row of parameterModel. A row outside the plot or without a value is ignored, and
// excluding a row twice changes nothing. Mean and limits move with the choice of points, so the
// other rows may change class too.
void FilesBrowser::excludeRow(int row) {
  if (row < 0 || row >= plotPoints.size() || !rowHasValue[row]) return;
  rowInStats[row] = false;
  rebuildExcluded(excludedSeries, plotPoints, rowHasValue, rowInStats);
  computeStatistics();
  classifyPoints();
}

// The counterpart of excludeRow. It also takes in a point outside the date filter, which stays in
// until applyDateFilter next decides by the dates.
void FilesBrowser::includeRow(int row) {
  if (row < 0 || row >= plotPoints.size() || !rowHasValue[row]) return;
  rowInStats[row] = true;
  rebuildExcluded(excludedSeries, plotPoints, rowHasValue, rowInStats);
  computeStatistics();
  classifyPoints();
}

// Expects the untranslated names "WARNING", "ALERT" or "Selected". The classes are those from
// before the call, and one pass is made: the limits usually tighten afterwards, so new warnings
// may appear, and these are not excluded.
void FilesBrowser::excludeAllOf(const QString& className) {
  const bool selected = className == QLatin1String("Selected");
  QSet<int> selectedRows;
  if (selected && proxy)
    for (const QModelIndex& i : ui->tableViewData->selectionModel()->selectedRows())
      selectedRows << proxy->mapToSource(i).row();
  for (int r = 0; r < plotPoints.size(); ++r) {
    if (!rowHasValue[r] || !rowInStats[r]) continue;
    if (selected ? selectedRows.contains(r) : rowClass(r) == className) rowInStats[r] = false;
  }
  rebuildExcluded(excludedSeries, plotPoints, rowHasValue, rowInStats);
  computeStatistics();
  classifyPoints();
}

// Unticks the date filter with its signal blocked and calls applyDateFilter directly; with the
// filter off this restores each point with a value, whether it was excluded by date or by hand.
void FilesBrowser::includeAll() {
  {
    const QSignalBlocker blocker(ui->groupBoxFilterDate);
    ui->groupBoxFilterDate->setChecked(false);
  }
  applyDateFilter();
}

// ---------------------------------------------------------------- summary

QString FilesBrowser::summaryHtml(bool forReport) {
  // The summary is built from the state that computeStatistics and classifyPoints leave behind, so
  // it must come after both. It is returned in either case; forReport just keeps it from being
  // written to the pane.
  const QString labelCell = QStringLiteral("<td align='right'><nobr>%1 : </nobr></td>");
  QString html =
      QStringLiteral("<b>%1</b><br></br>").arg(chart ? chart->title().toHtmlEscaped() : QString());
  html += QStringLiteral("<table class=TableRes cellpadding=0>");
  // Each row with a value falls into exactly one of the four counts, so together they give the
  // number of plotted points. Exclusion is tested first, as an excluded row has no class.
  int good = 0, warnings = 0, alerts = 0, excluded = 0;
  for (int r = 0; r < plotPoints.size(); ++r) {
    if (!rowHasValue[r]) continue;
    if (!rowInStats[r])
      ++excluded;
    else if (rowClasses[r] == int(PointClass::Alert))
      ++alerts;
    else if (rowClasses[r] == int(PointClass::Warning))
      ++warnings;
    else
      ++good;
  }
  const struct {
    const char* label;
    QColor colour;
    int count;
  } classes[] = {{"GOOD", goodSeries->color(), good},
                 {"WARNING", warningSeries->color(), warnings},
                 {"ALERT", alertSeries->color(), alerts},
                 {"Excluded", Qt::black, excluded}};
  for (const auto& c : classes)
    html += QStringLiteral(
                "<tr><td align='right'><nobr><font color='%1'>%2 : </nobr></td>"
                "<td align='left'><nobr><font color='%1'>%L3</nobr></td></tr>")
                .arg(c.colour.name(), tr(c.label))
                .arg(c.count);
  // The spread in percent of the mean: 5 at a mean of 200, or of -200, gives 2.5. For a mean of
  // zero it is set to 0, which avoids the division and leaves the percentage out below.
  const double rel = stats.mean != 0 ? std::fabs(stats.sigma / stats.mean) * 100 : 0;
  html += QStringLiteral("<tr>") + labelCell.arg(tr("Mean"));
  if (rel > 0)
    html += QStringLiteral("<td align='left'><nobr>%1 ± %2 (%3%)</nobr></td>")
                .arg(fixed3(stats.mean), fixed3(stats.sigma), fixed3(rel));
  else
    html += QStringLiteral("<td align='left'><nobr>%1 ± %2</nobr></td>")
                .arg(fixed3(stats.mean), fixed3(stats.sigma));
  html += QStringLiteral("</tr><tr>") + labelCell.arg(tr("Sigma")) +
          QStringLiteral("<td align='left'><nobr>%1</nobr></td></tr>").arg(fixed3(stats.sigma));
  html += QStringLiteral("<tr>") + labelCell.arg(tr("Trend")) +
          QStringLiteral("<td align='left'><nobr>%1 ± %2</nobr></td></tr>")
              .arg(fixed3(stats.trend), fixed3(stats.trendUncertainty));
  bool any = false;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int r = 0; r < plotPoints.size(); ++r) {
    if (!rowHasValue[r] || !rowInStats[r]) continue;
    const QPointF p = plotPoints[r];
    // The first counted point sets both ends, so the starting zeros never enter the ranges.
    if (!any) {
      minX = maxX = p.x();
      minY = maxY = p.y();
      any = true;
    }
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }
  // Without a point in the statistics the ranges have no ends to show.
  const QString none = QStringLiteral("–");
  auto date = [](double ms) {
    return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(qint64(ms)),
                                      QLocale::ShortFormat);
  };
  html += QStringLiteral("<tr>") + labelCell.arg(tr("Dates range")) +
          QStringLiteral("<td align='left'><nobr>%1 - %2</nobr></td></tr>")
              .arg(any ? date(minX) : none, any ? date(maxX) : none);
  html += QStringLiteral("<tr>") + labelCell.arg(tr("Values range")) +
          QStringLiteral("<td align='left'><nobr>[ %1, %2 ] (&Delta; = %3)</nobr></td></tr>")
              .arg(any ? fixed3(minY) : none, any ? fixed3(maxY) : none,
                   any ? fixed3(maxY - minY) : none);
  if (manualOn()) {
    html += QStringLiteral("<tr><td colspan=\"2\"><nobr><i><u>%1</u></i></nobr></td></tr>")
                .arg(tr("Manual constraints"));
    html +=
        QStringLiteral("<tr>") + labelCell.arg(tr("Reference")) +
        QStringLiteral("<td align='left'><nobr>%1</nobr></td></tr>").arg(fixed3(referenceValue));
    html += QStringLiteral("<tr>") + labelCell.arg(tr("Ref. range")) +
            QStringLiteral("<td align='left'><nobr>[ %1, %2 ]</nobr></td></tr>")
                .arg(fixed3(manualLimits.warningLow), fixed3(manualLimits.warningHigh));
    html += QStringLiteral("<tr>") + labelCell.arg(tr("Ref. limits")) +
            QStringLiteral("<td align='left'><nobr>[ %1, %2 ]</nobr></td></tr>")
                .arg(fixed3(manualLimits.alertLow), fixed3(manualLimits.alertHigh));
  }
  html += QStringLiteral("</table>");
  if (!forReport) {
    // insertHtml adds at the cursor, so the pane is emptied first or the summaries would pile up.
    // With nothing plotted it stays empty.
    ui->textEditPlotStats->clear();
    if (!plotPoints.isEmpty()) ui->textEditPlotStats->insertHtml(html);
  }
  return html;
}

// ---------------------------------------------------------------- rows and series

void FilesBrowser::toggleSeries(QAbstractSeries* s) {
  // The delimiters are shown and hidden by the date filter and not by the legend.
  if (!s || s == dateFromDelimiter || s == dateToDelimiter) return;
  s->setVisible(!s->isVisible());
  const double alpha = s->isVisible() ? 1.0 : 0.5;
  for (QLegendMarker* m : chart->legend()->markers(s)) {
    // Hiding a series also hides its legend marker. It is shown again, at half strength, or there
    // would be nothing left to click to bring the series back.
    m->setVisible(true);
    QBrush label = m->labelBrush();
    QColor c = label.color();
    c.setAlphaF(alpha);
    label.setColor(c);
    m->setLabelBrush(label);
    QBrush fill = m->brush();
    c = fill.color();
    c.setAlphaF(alpha);
    fill.setColor(c);
    m->setBrush(fill);
    QPen pen = m->pen();
    c = pen.color();
    c.setAlphaF(alpha);
    pen.setColor(c);
    m->setPen(pen);
  }
  syncRowsWithSeriesVisibility();
}

// Hides the rows of a class whose series is switched off, in the table and in the list of files.
// The selection is cleared first, so no hidden row stays selected. Rows without a class are left
// as they are.
void FilesBrowser::syncRowsWithSeriesVisibility() {
  if (!proxy) return;
  ui->listViewFiles->clearSelection();
  ui->tableViewData->clearSelection();
  for (int r = 0; r < rowClasses.size(); ++r) {
    const int c = rowClasses[r];
    if (c < 0) continue;
    const QScatterSeries* s = c == int(PointClass::Alert)     ? alertSeries
                              : c == int(PointClass::Warning) ? warningSeries
                                                              : goodSeries;
    const bool hide = !s->isVisible();
    // The table counts rows by the proxy and the list by the model, so the same file may need two
    // numbers. A row that the proxy filters out has no valid index and needs no hiding in the
    // table.
    const QModelIndex p = proxy->mapFromSource(parameterModel->index(r, 0));
    if (p.isValid()) ui->tableViewData->setRowHidden(p.row(), hide);
    if (r < filesModel->rowCount()) ui->listViewFiles->setRowHidden(r, hide);
  }
}

// Finds the row behind a point of a series, which was copied from plotPoints. If two files share
// date and value, the first row is given for both; -1 if there is none.
int FilesBrowser::rowOfPoint(const QPointF& point) const {
  for (int r = 0; r < plotPoints.size(); ++r)
    if (rowHasValue[r] && plotPoints[r] == point) return r;
  return -1;
}

QString FilesBrowser::pointText(QScatterSeries* s, const QPointF& point) const {
  QStringList lines;
  if (s == excludedSeries) lines << tr("Excluded from stats...");
  // For a point without a row, value(-1) gives an empty name and the file line is left out.
  const QString file = pointFiles.value(rowOfPoint(point));
  if (!file.isEmpty())
    lines << tr("filename") + QStringLiteral(": %1").arg(QFileInfo(file).fileName());
  lines << tr("date") +
               QStringLiteral(": %1").arg(QLocale::system().toString(
                   QDateTime::fromMSecsSinceEpoch(qint64(point.x())), QLocale::ShortFormat));
  lines << tr("value") + QStringLiteral(": %L1").arg(point.y(), 0, 'g', 6);
  return lines.join(QLatin1Char('\n'));
}

// The text takes the colour of its series, except that excluded points, light grey on the chart,
// are described in black.
void FilesBrowser::onPointHovered(QScatterSeries* s, const QPointF& point, bool state) {
  const QColor colour = s == excludedSeries ? QColor(Qt::black) : s->color();
  chartView->showTooltip(chart->mapToPosition(point, s), state, pointText(s, point), colour);
}

// The row of the plotted point nearest to a position on the viewport, or -1 if none lies within 10
// pixels: with points 12 and 7 pixels away the second is taken, with just the first there is none.
// Excluded points are searched too, so that the menu can include them again.
int FilesBrowser::rowNear(const QPointF& position) const {
  int best = -1;
  double bestDistance = 0;
  for (int r = 0; r < plotPoints.size(); ++r) {
    if (!rowHasValue[r]) continue;
    // The limit is in screen pixels, so each value is taken from the axes to the chart, on to the
    // scene and then to the viewport before measuring. goodSeries stands for all series, as they
    // share the axes.
    const QPointF scene = chart->mapToScene(chart->mapToPosition(plotPoints[r], goodSeries));
    const QPointF atView = chartView->viewportTransform().map(scene);
    const double d = std::hypot(atView.x() - position.x(), atView.y() - position.y());
    if (best < 0 || d < bestDistance) {
      best = r;
      bestDistance = d;
    }
  }
  return best >= 0 && bestDistance <= 10.0 ? best : -1;
}

// Builds the menu for a position on the viewport: date filter commands on empty ground, exclusion
// commands on a point. Gives null with nothing plotted. The caller shows the menu and sees to its
// deletion.
QMenu* FilesBrowser::chartMenu(const QPointF& position) {
  const bool any = std::any_of(rowHasValue.begin(), rowHasValue.end(), [](bool b) { return b; });
  if (!any) return nullptr;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("chartMenu"));
  const QString icons = toolbarIconFolder();
  // A menu entry draws its text on one line; the title, of one line or
  // two, is a label of its own.
  auto title = [menu](const QString& text) {
    auto* label = new QLabel(text, menu);
    QFont f = label->font();
    f.setWeight(75);
    label->setFont(f);
    label->setContentsMargins(8, 3, 8, 3);
    auto* a = new QWidgetAction(menu);
    a->setDefaultWidget(label);
    a->setText(text);
    a->setEnabled(false);
    menu->addAction(a);
    menu->addSeparator();
  };
  const int row = rowNear(position);
  if (row < 0) {
    // The way of rowNear backwards, from viewport to scene, chart and axis values; x is then the
    // time under the pointer.
    const QPointF value = chart->mapToValue(
        chart->mapFromScene(chartView->viewportTransform().inverted().map(position)), goodSeries);
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(value.x()));
    title(tr("date/time") + QStringLiteral(": ") +
          QLocale::system().toString(t, QLocale::ShortFormat));
    QAction* lower =
        menu->addAction(QIcon(icons + QStringLiteral("ToLeft.png")), tr("Set lower date filter"));
    // A start is offered just before the present end, and an end just after the present start, so
    // the commands cannot turn the range round.
    lower->setEnabled(t < ui->dateTimeEditFilterDateTo->dateTime());
    connect(lower, &QAction::triggered, this, [this, t] {
      ui->dateTimeEditFilterDateFrom->setDateTime(t);
      // Ticking a box that is already ticked sends no signal, so an active filter is applied
      // directly, while an inactive one is switched on through its box.
      if (ui->groupBoxFilterDate->isChecked())
        applyDateFilter();
      else
        ui->groupBoxFilterDate->setChecked(true);
    });
    QAction* higher =
        menu->addAction(QIcon(icons + QStringLiteral("ToRight.png")), tr("Set higher date filter"));
    higher->setEnabled(ui->dateTimeEditFilterDateFrom->dateTime() < t);
    connect(higher, &QAction::triggered, this, [this, t] {
      ui->dateTimeEditFilterDateTo->setDateTime(t);
      if (ui->groupBoxFilterDate->isChecked())
        applyDateFilter();
      else
        ui->groupBoxFilterDate->setChecked(true);
    });
    return menu;
  }
  const QString file = pointFiles.value(row);
  if (file.isEmpty()) return menu;
  const QPointF p = plotPoints[row];
  title(QFileInfo(file).completeBaseName() + QLatin1Char('\n') +
        QStringLiteral("[%1: %2, %3: %L4]")
            .arg(tr("date/time"),
                 QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(qint64(p.x())),
                                            QLocale::ShortFormat),
                 tr("value"))
            .arg(p.y(), 0, 'g', 6));
  if (rowInStats[row])
    menu->addAction(QIcon(icons + QStringLiteral("Exclude.png")),
                    tr("Exclude this point from stats"), this, [this, row] { excludeRow(row); });
  else
    menu->addAction(QIcon(icons + QStringLiteral("Add.png")), tr("Include this point for stats"),
                    this, [this, row] { includeRow(row); });
  menu->addSeparator();
  QSet<int> selectedRows;
  if (proxy)
    for (const QModelIndex& i : ui->tableViewData->selectionModel()->selectedRows())
      selectedRows << proxy->mapToSource(i).row();
  // The names stay untranslated as keys for rowClass and excludeAllOf, and are translated to find
  // the series and to be shown. A command is enabled if at least one counted row would be excluded
  // by it.
  for (const char* name : {"WARNING", "ALERT", "Selected"}) {
    const QString n = QLatin1String(name);
    QScatterSeries* s = series(trObject(name));
    bool some = false;
    for (int r = 0; r < plotPoints.size(); ++r)
      some =
          some || (rowHasValue[r] && rowInStats[r] &&
                   (n == QLatin1String("Selected") ? selectedRows.contains(r) : rowClass(r) == n));
    QPixmap swatch(100, 100);
    swatch.fill(s ? s->color() : QColor(Qt::gray));
    QAction* a =
        menu->addAction(QIcon(swatch), tr("Exclude all") + QLatin1Char(' ') + trObject(name), this,
                        [this, n] { excludeAllOf(n); });
    a->setEnabled(some);
  }
  menu->addSeparator();
  // True as soon as one plotted point is out of the statistics, by date or by hand, since "Include
  // all" brings back both.
  const bool someOut = [&] {
    for (int r = 0; r < plotPoints.size(); ++r)
      if (rowHasValue[r] && !rowInStats[r]) return true;
    return false;
  }();
  QAction* all = menu->addAction(QIcon(icons + QStringLiteral("AddAll.png")),
                                 tr("Include all for stats"), this, [this] { includeAll(); });
  all->setEnabled(someOut);
  return menu;
}

bool FilesBrowser::eventFilter(QObject* watched, QEvent* event) {
  if (chartView && watched == chartView->viewport() && event->type() == QEvent::ContextMenu) {
    auto* e = static_cast<QContextMenuEvent*>(event);
    if (QMenu* menu = chartMenu(QPointF(e->pos()))) {
      // popup returns at once while the menu is still open, so it cannot be deleted here; it
      // deletes itself on closing.
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(e->globalPos());
    }
  }
  // The event is passed on to the base class even after the menu was shown.
  return QDialog::eventFilter(watched, event);
}
