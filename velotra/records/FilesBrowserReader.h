// What the files browser shows of one stored document: one cell per
// parameter, named by its group and leaf (the document format's tag names),
// with the text the table shows and the typed value the statistics and the
// chart use. Read through the document API only; the document is not
// changed but for the peak count each ROI keeps.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "FilesBrowserNames.h"

struct BrowserCell {
  QString group;  // empty for FILE and DATETIME, which sit at the root
  QString leaf;
  QString text;
  // A number, date-time, truth value or text. A value that is missing
  // (red, or a quantity the document could not give) holds nothing, so no
  // statistic mistakes a stand-in -1 or 0 for a measurement.
  QVariant value;
  bool red = false;
  QString toolTip;
  // "GROUP_-_LEAF", or the leaf alone at the root.
  const QString& key() const { return keyText; }
  QString keyText;
};

// One distinct peak over the shown documents, a branch of the tree.
struct stFilesBrowserPeak {
  QString label;  // the column group: the nuclide line's label when identified
  bool identified = false;
  int radiationKey = 0, radiationType = 0;
  double energy = 0;  // fitted energy, for the order of the branches
};

// What the files browser keeps of a document it read: everything it shows
// of it. The document itself goes as soon as it is read: a thousand whole
// documents would hold a gigabyte for a table's figures.
struct BrowserDocument {
  QString path;
  QVector<BrowserCell> cells;
  // The filters' keys: false when the detector or the sample type could
  // not be read (such a document passes no filter).
  bool filterable = false;
  QString detectorKey;   // the serial number, "Unknown" when empty
  QString detectorText;  // as the detector filter lists it
  int sampleType = -1;
  bool sampleKnown = false;
  bool hasPeaks = false;
  QVector<stFilesBrowserPeak> peaks;  // in the document's order
};
BrowserDocument readBrowserDocument(void* doc, const QString& path);

// The parameter table: a row per shown document, a column per key, each
// cell the one its document holds under that key (none where it has none),
// with the colours the chart gives some of them. The documents' cells must
// outlive the rows set.
class BrowserTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  // The header's role of a column's words on one line (the display role
  // gives the group over the leaf).
  static constexpr int kWordsRole = Qt::UserRole;
  // names: the words of each key's parameter, in the keys' order.
  void setTable(const QStringList& keys, const QVector<ParameterName>& names,
                const QVector<const BrowserDocument*>& rows);
  void clear() { setTable({}, {}, {}); }
  const BrowserCell* cell(int row, int column) const;
  // Colours of one cell; an invalid colour is the table's own. Without
  // notice the view learns of them at notifyColumn.
  void setColours(int row, int column, const QColor& background, const QColor& foreground,
                  bool notice = true);
  void notifyColumn(int column);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Row {
    const QVector<BrowserCell>* cells = nullptr;
    QVector<int> cellOfColumn;  // -1: none
  };
  QStringList keys_;
  QVector<ParameterName> names_;
  QVector<Row> rows_;
  QHash<qint64, QPair<QColor, QColor>> colours_;  // by row * columns + column
};

// The separator of a key's group and leaf.
extern const char kBrowserKeySeparator[];

// Every cell of one document in table order: the fixed parameters, then
// per peak, then per ROI. Of two peaks with one label the first is kept
// (its cells say so in their tool tip): one column cannot hold both.
QVector<BrowserCell> readDocumentCells(void* doc);
