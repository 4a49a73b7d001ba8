// The files browser: many stored documents read at once, one table row per
// document and one column per chosen parameter, and a control chart of one
// parameter over the measurement dates with its statistics, exports and a
// statistical report. It owns one document per file it has read.
#pragma once

#include <QDialog>
#include <QFont>
#include <QHash>
#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <memory>
#include <vector>

#include "ControlChartStatistics.h"
#include "FilesBrowserNames.h"
#include "FilesBrowserReader.h"

class ChartView;
class QMenu;
class QModelIndex;
class QSortFilterProxyModel;
class QStandardItem;
class QStringListModel;
class QStandardItemModel;
class QTreeWidgetItem;
struct stQAQC;

namespace Ui {
class FilesBrowser;
}

// The width each column of a table takes in the font (a header's lines one
// under the other, in bold), in the font's pixels.
QVector<double> filesTableColumnWidths(const QStringList& headers,
                                       const QVector<QStringList>& rows, const QFont& font);
// The columns split into parts no wider than the width, each part led by
// the leading columns; a column too wide for any part stands alone with
// them.
QVector<QVector<int>> filesTableColumnGroups(const QVector<double>& need, double width,
                                             int leading);

class FilesBrowser : public QDialog {
  Q_OBJECT
 public:
  // A parameter tree item's name as its keys are made of (its text is the
  // laboratory's words for it).
  static constexpr int kTreeNameRole = Qt::UserRole + 2;
  // What the table exports write: the chosen parameter with what names
  // each row, or the whole table as it is shown.
  enum class TableScope { Parameter, Whole };

  FilesBrowser(QWidget* parent, const QStringList& files);
  ~FilesBrowser() override;

  void loadFiles(const QStringList& files);
  void addFiles();
  void removeFiles(const QList<QModelIndex>& indexes);
  void removeAllFiles();
  void applyFilters();
  void refreshAll();

  // For the review of a QA/QC run: the parameter to chart and, above 0, a
  // reference value with manual constraints.
  void setFollowedParameter(const QString& key, double reference);
  void setQaFile(const QString& qaId) { qaFile = qaId; }
  QString followed() const { return followedParameter; }
  QString qaId() const { return qaFile; }

  void plotParameter(const QString& key);
  // Exclusion from the statistics, by table row.
  void excludeRow(int row);
  void includeRow(int row);
  void excludeAllOf(const QString& className);  // "WARNING", "ALERT" or "Selected"
  void includeAll();
  void applyDateFilter();

  QString summaryHtml(bool forReport);
  bool writeTableText(const QString& fileName, bool csv, TableScope scope = TableScope::Whole);
  bool writeTableHtml(const QString& fileName, bool pdf, TableScope scope = TableScope::Whole);
  void exportTableData(TableScope scope);
  void exportReport();
  void savePlotImage();
  // The report page as written for HTML or PDF (without the QA settings
  // when qa is null).
  QString reportHtml(bool pdf, const stQAQC* qa);

  // What a test or the report reads.
  bool isReading() const { return reading; }
  BrowserTableModel* tableModel() const { return parameterModel; }
  QStandardItemModel* fileListModel() const { return filesModel; }
  int columnOf(const QString& key) const;
  // The words of a column's parameter, and of a key's ("Cs-137 661.7 keV:
  // activity [Bq]"); a key without a column is its own words.
  ParameterName nameOfColumn(int column) const;
  QString parameterWords(const QString& key) const;
  // The keys of what names a row beside its file, in their order: the file,
  // the sample, the measurement and its start.
  static const QStringList& identityKeys();
  ChartView* view() const { return chartView; }
  const controlchart::Statistics& statistics() const { return stats; }
  controlchart::Limits limitsInForce() const;
  double reference() const { return referenceValue; }
  // Per table row: its chart point, whether it has a value, whether it
  // takes part in the statistics, its file and its class.
  const QVector<QPointF>& rowPoints() const { return plotPoints; }
  QString rowFile(int row) const { return pointFiles.value(row); }
  bool rowInStatistics(int row) const { return rowInStats.value(row); }
  QString rowClass(int row) const;
  int rowNear(const QPointF& viewportPosition) const;  // within 10 px, or -1
  // The chart's context menu for a click at a position of the chart's
  // viewport; the caller shows and frees it.
  QMenu* chartMenu(const QPointF& viewportPosition);
  QString pointText(QtCharts::QScatterSeries* series, const QPointF& point) const;
  QtCharts::QScatterSeries* series(const QString& name) const;
  QtCharts::QLineSeries* line(const QString& name) const;
  void toggleSeries(QtCharts::QAbstractSeries* series);

  // The lines of the visible table, for the exports and the clipboard.
  struct VisibleTable {
    QStringList headers;  // the parameters' words
    QVector<ParameterName> names;
    QVector<QStringList> rows;
    int leading = 0;  // columns that name the row, first
  };
  // What names a row first (those of alsoKeys shown or not), then the rest
  // of the shown columns in the table's order.
  VisibleTable visibleTable(const QStringList& alsoKeys = {}) const;
  // What names each row and the chosen parameter.
  VisibleTable parameterTable() const;
  QString copyText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool readFiles(const QStringList& files);
  bool printRecord(const VisibleTable& table, const QString& path, const QString& title,
                   QString* error);
  VisibleTable tableOf(const QVector<int>& columns, int leading) const;
  VisibleTable exportedTable(TableScope scope) const;
  QString exportTitle(TableScope scope) const;
  void setupPanels();
  void setupChart();
  void applyChartOptions();
  void setControlsEnabled(bool on);
  void updateFilesTitle();
  bool passesFilters(const BrowserDocument& doc) const;
  void addFilterEntries(const BrowserDocument& doc);
  void refillFilterCombos();
  void collectPeakRows();
  void collectRoiLabels();
  void buildParameterTree();
  QTreeWidgetItem* addParameterItem(QTreeWidgetItem* parent, const QString& name,
                                    const QString& words = QString());
  void rebuildTable();
  void fitColumnWidths();
  void rebuildParameterList();
  void collectParameterKeys(QTreeWidgetItem* item, QStringList& keys, bool listAll);
  // Column keys, their words and the offered parameters from the tree, and
  // the parameter list filled from them.
  void collectParameters();
  void fillParameterList();
  bool columnHasValues(int column) const;
  void hideUncheckedColumns(QTreeWidgetItem* item);
  void plotFollowedParameter();
  void releaseDocuments();
  void clearPlot();
  void fitDateTicks();
  // Lays the chart out for its present size at once, as a picture of it
  // needs: the chart's own layout waits for the event loop.
  void settleChart();
  void computeStatistics();
  void classifyPoints();
  void drawLimitLines();
  void updateConstraintSpinBoxes(bool setReference);
  // The reference as given, whatever the box rounds it to.
  void setReferenceValue(double value);
  void updateValueAxisRange();
  void syncRowsWithSeriesVisibility();
  void syncSelection(bool fromTable);
  void showFilesContextMenu(const QPoint& position, bool fromTable);
  void onPointHovered(QtCharts::QScatterSeries* series, const QPointF& point, bool state);
  void drawDelimiter(QtCharts::QLineSeries* line, const QDateTime& at);
  bool manualOn() const;
  int rowOfPoint(const QPointF& point) const;
  void setRowColours(int row, const QColor& background, const QColor& text);

  Ui::FilesBrowser* ui;
  QStandardItemModel* filesModel = nullptr;
  BrowserTableModel* parameterModel = nullptr;
  QSortFilterProxyModel* proxy = nullptr;
  // Every document read, in reading order, and the shown ones (row r of
  // the file list and the table is shownDocuments[r]).
  std::vector<std::unique_ptr<BrowserDocument>> documents;
  QVector<const BrowserDocument*> shownDocuments;
  QSet<QString> loadedPaths;
  QMap<int, QString> columnKeys;
  QHash<QString, int> columnOfKey;
  QVector<ParameterName> columnNames;  // by column
  QVector<int> offeredColumns;         // the parameters that may be charted
  QStringListModel* parameterNames = nullptr;  // what typing finds
  QVector<stFilesBrowserPeak> peakRows;
  QStringList roiLabels;
  QStringList textKeys;
  int sampleTypeFilter = -1;
  QString detectorFilter;
  QString qaFile;
  QString followedParameter;
  bool reading = false;

  // One entry per table row.
  QVector<QPointF> plotPoints;
  QVector<bool> rowHasValue;
  QVector<bool> rowInStats;
  QVector<QString> pointFiles;
  QVector<int> rowClasses;  // -1 none, else controlchart::PointClass
  controlchart::Statistics stats;
  double dataMinY = 0, dataMaxY = 0;
  double axisMinX = 0, axisMaxX = 0, axisMinY = 0, axisMaxY = 0;
  double referenceValue = 0;
  int wantedDateTicks = 10;
  controlchart::Limits manualLimits;

  QtCharts::QChart* chart = nullptr;
  ChartView* chartView = nullptr;
  QtCharts::QDateTimeAxis* axisX = nullptr;
  QtCharts::QValueAxis* axisY = nullptr;
  QtCharts::QScatterSeries *goodSeries = nullptr, *selectedSeries = nullptr,
                           *excludedSeries = nullptr, *warningSeries = nullptr,
                           *alertSeries = nullptr;
  QtCharts::QLineSeries *band2Upper = nullptr, *band2Lower = nullptr, *band3Upper = nullptr,
                        *band3Lower = nullptr;
  QtCharts::QAreaSeries *band2Area = nullptr, *band3Area = nullptr;
  QtCharts::QLineSeries *meanLine = nullptr, *trendLine = nullptr, *referenceLine = nullptr,
                        *dateFromDelimiter = nullptr, *dateToDelimiter = nullptr;
};
