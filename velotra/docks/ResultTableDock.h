// What the peak and the ROI result docks share: a table built from rows
// held by the dock, copied with Ctrl+C, exported as a tab- or
// comma-separated file, and the dock's own state in the settings store.
// The docks only read their document, through gx.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QCoreApplication>
#include <QDockWidget>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "DockTypes.h"
#include "DocumentFollower.h"
#include "VelotraSettings.h"

class QCheckBox;
class QDialogButtonBox;
class QSpinBox;
class QTableView;

struct TableCell {
  QString text;
  QColor background;  // invalid: the table's own colours
  QVariant userData;
  bool editable = false;
};

struct TableContent {
  QStringList headers;
  QVector<QVector<TableCell>> rows;
};

// Numbers as the cells show them, in the given locale: fixed or scientific
// with the given decimals, optionally followed by one blank.
QString cellNumber(const QLocale& locale, double value, int precision, bool blank = false, char format = 'f');
QString cellInteger(const QLocale& locale, qint64 value, bool blank = false);

// The file of a table: one header line and one line per row, each ended
// by a line feed. Tab-separated with every cell padded to its header's
// width, or comma-separated; a cell holding a separator, a quote or a line
// break is quoted by doubling its quotes (and then not padded).
QByteArray tableFileBytes(const TableContent& table, bool tabs);
// A table as the record exports write it: one header line and one line per
// row, each cell's text followed by the separator (the last one too), no
// padding, each line ended by a line feed; a cell holding the separator, a
// quote or a line break is quoted as above.
QByteArray delimitedTableBytes(const QStringList& headers, const QVector<QStringList>& rows,
                               QChar separator);
// Tab-separated exactly when the suffix is "txt". Written through a
// temporary file, so a failed write leaves an existing file as it was.
bool writeTableFile(const QString& path, const TableContent& table, QString* error);

// The held table as the view shows it: cells centred, the background and
// user data of each cell, only editable cells editable.
class ResultTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void setContent(TableContent content);
  const TableContent& content() const { return content_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const TableCell* cell(const QModelIndex& index) const;
  TableContent content_;
};

// A column's choice in the dock's settings group: its key, its flag in the
// dock's column settings and its default. keptInMcs: not written while the
// dock shows an MCS spectrum, whose columns are chosen for it.
template <class Columns>
struct ColumnKey {
  const char* key;
  bool Columns::*flag;
  bool byDefault;
  bool keptInMcs;
};

class ResultTableDock : public QDockWidget {
  Q_OBJECT
 public:
  void restoreDockState();
  void saveDockState();
  // Follows whichever document is active, from now on (connected once):
  // rebuilt when another becomes active and at each notice of a change the
  // dock shows, while it is visible; nothing is read while the worker fits.
  void followActiveDocument(velotra::ActiveDocument* active) { follower_->follow(active); }
  velotra::DocumentFollower* follower() const { return follower_; }
  // The view of gxHandle is closing: its handle and rows are dropped.
  void documentClosed(HANDLE gxHandle);
  // While the worker fits gxHandle the dock reads nothing from it; when the
  // fit is over it is read again.
  void setDocumentBusy(HANDLE gxHandle, bool busy);
  HANDLE boundDocument() const { return handle; }
  QTableView* table() const { return table_; }
  const ResultTableModel* tableModel() const { return &model_; }
  // Docked in a main window, the dock takes the room of a useful number of
  // rows (eight) the first time it shows, at most 45 % of the window's
  // height, which leaves the plot its room: a table's own size hint holds
  // four or five.
  static constexpr int kRowsShown = 8;

  // The table as the export writes it: numbers in the C locale.
  TableContent exportContent() const { return content(QLocale::c()); }
  bool saveTableToFile(const QString& path);

 protected:
  // shown: the changes of a document the dock shows.
  ResultTableDock(QWidget* parent, const QString& settingsGroup, velotra::DocumentChanges shown);
  void setUpTable(QTableView* table, QSpinBox* precision, QDialogButtonBox* buttons);
  // The value options both docks offer, shown as the columns' settings
  // hold them (the percentage choice only with uncertainties), and the
  // decimals 0 to 6, 3 at first. Each dock connects them itself.
  struct ValueOptions {
    QCheckBox* energy;
    QCheckBox* uncertainty;
    QCheckBox* uncertaintyPercent;
    QCheckBox* perSecond;
    QSpinBox* precision;
  };
  void setUpValueOptions(const ValueOptions& o, bool kev, bool std, bool stdPerc, bool cps);

  virtual TableContent content(const QLocale& locale) const = 0;
  virtual void clearRows() = 0;
  virtual void refreshFromDocument() = 0;
  // Rebuilt from the followed document.
  virtual void showDocument(velotra::DocumentState* state) = 0;
  virtual void onSelectionChanged() = 0;
  virtual void deleteSelection() {}
  virtual QString saveFailedText() const = 0;
  virtual QString saveCaption() const = 0;

  template <class Columns, std::size_t N>
  void loadColumns(Columns* columns, const ColumnKey<Columns> (&keys)[N]) const {
    VelotraSettings s;
    s.beginGroup(settingsGroup);
    for (const ColumnKey<Columns>& k : keys)
      columns->*k.flag = s.value(QLatin1String(k.key), k.byDefault).toBool();
    s.endGroup();
  }
  template <class Columns, std::size_t N>
  void saveColumns(const Columns& columns, const ColumnKey<Columns> (&keys)[N], bool mcs) const {
    VelotraSettings s;
    s.beginGroup(settingsGroup);
    for (const ColumnKey<Columns>& k : keys)
      if (!(mcs && k.keptInMcs)) s.setValue(QLatin1String(k.key), columns.*k.flag);
    s.endGroup();
  }
  // Head texts of the QObject context, which both docks' columns share.
  static QString general(const char* text) { return QCoreApplication::translate("QObject", text); }
  static double perSecond(double value, double live) { return live > 0 ? value / live : 0.0; }

  // Rebuilds the table from the held rows, in the program's locale.
  void rebuildTable(bool blockTableSignals);
  QVector<QPair<int, int>> selectedCells() const;
  // The user data of the first cell of a row (invalid outside the table).
  QVariant rowData(int row) const;
  void reselect(const QVector<QPair<int, int>>& cells);
  void copySelection();
  bool saveAs();

  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

  HANDLE handle = nullptr;
  QString documentName;
  QString settingsGroup;
  bool busy = false;
  bool sizedForRows = false;
  int precision() const;

 private:
  QTableView* table_ = nullptr;
  ResultTableModel model_;
  QSpinBox* precision_ = nullptr;
  velotra::DocumentFollower* follower_ = nullptr;
};
