// The viewer of the log book of user actions: one row per action, filtered
// by user, action and a date-time range, with columns to hide and exports
// as text, CSV, HTML and PDF. It never writes to the log book.
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>
#include <memory>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QStandardItemModel;
class MySortFilterProxyModel;
namespace Ui {
class LogBookReviewDialog;
}

class LogBookReviewDialog : public QDialog {
  Q_OBJECT
 public:
  explicit LogBookReviewDialog(QWidget* parent = nullptr);
  ~LogBookReviewDialog() override;

  // Reads the log book into the table and fills the filters, and says above
  // the table whether it follows its chain. False when it cannot be opened,
  // does not parse or has no TOVRIN root; loadError() then says why. With
  // users support off and no log book yet, the table is empty and the line
  // says so. The file is never changed here.
  bool loadLogBook();
  // The same for a given file (tests and benchmarks).
  bool loadLogBook(const QString& path);
  QString loadError() const { return loadError_; }

  // What the export writes, by the format's index in the save dialog's
  // filters: 0 text, 1 CSV, 2 HTML, 3 PDF. False after telling the user.
  bool exportDelimitedText(const QString& fileName, bool comma);
  bool exportHtml(const QString& fileName, bool pdf);
  // The bytes of a text or CSV export and the HTML page of the table as the
  // view shows it (visible columns, proxy rows in view order).
  QByteArray delimitedText(bool comma) const;
  QString htmlPage() const;

  MySortFilterProxyModel* proxyModel() const { return proxy; }
  QStandardItemModel* rowModel() const { return model; }

 signals:
  void sendOpenFileToMW(QString strFilename);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void exportTable();
  void createColumnCheckBoxes();
  void layoutColumns();
  void resizeShownRows();
  void showFileMenu(const QPoint& position);
  void applyComboFilters();
  QList<int> visibleColumns() const;
  static void finishCombo(QComboBox* combo, const QString& noneText);
  static QString chainNote(const QString& path, bool* altered);

  std::unique_ptr<Ui::LogBookReviewDialog> ui;
  QMap<int, QString> columnTitles;
  QStandardItemModel* model = nullptr;
  MySortFilterProxyModel* proxy = nullptr;
  QHBoxLayout* columnsRow = nullptr;
  QList<QCheckBox*> columnBoxes;
  QString loadError_;
};
