// The dialog in which the user builds a document's radiation library from
// the nuclear data library: a periodic table with an isotope tree, an energy
// search and the library's search tags and key lines on the left; the
// radiations found (the library table) above the document's own lines (the
// document table) on the right; radiation library files (".grad") to save
// and load the document's lines.
//
// The document table is the working copy of the document's library while
// the dialog is open; it is written back after every change of its rows, on
// export and when the dialog goes. Search tags and key-line marks belong to
// the nuclear data library, which saves its file after each change.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QToolButton>
#include <QVector>
#include <memory>
#include <vector>

#include "DesktopHooks.h"
#include "DocumentState.h"

namespace Ui {
class dialogNukeLib;
}
class cNukeLib;
class QComboBox;
class QDoubleSpinBox;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidgetItem;
struct stAIsotope;
struct stALibRadiation;

// One element of the periodic table.
class Button : public QToolButton {
  Q_OBJECT
 public:
  explicit Button(const QString& text);
  ~Button() override;
  QSize sizeHint() const override;
};

// A document the import may write into, with its owner (may be null).
struct OpenDocument {
  void* handle = nullptr;
  velotra::DocumentState* state = nullptr;
};

class dialogNukeLib : public QDialog {
  Q_OBJECT
 public:
  // Header and row layouts of the two tables.
  enum Layout { IsotopeLayout = 0, EnergyLayout = 1, TagLayout = 2, DocumentLayout = 3 };
  // The document table's columns that more than one place uses.
  enum DocumentColumn {
    DocCheck = 0,
    DocLabel = 1,
    DocEnergy = 2,
    DocNuclide = 5,
    DocSelfAbs = 10,
    DocTcs = 11
  };
  static constexpr int kMaxRows = 512;
  static constexpr int kMaxTags = 255;

  // document: borrowed; library: the main window's wrapper, never null;
  // state: the document's owner, asked before every write (may be null).
  dialogNukeLib(void* document, cNukeLib* library, QWidget* parent = nullptr,
                velotra::DocumentState* state = nullptr);
  ~dialogNukeLib() override;

  // The documents "Apply to all open" reaches, the dialog's own among them,
  // in window order; the caller knows them, the dialog does not.
  void setOpenDocuments(const QVector<OpenDocument>& documents) { openDocuments_ = documents; }
  void setMenuRunner(editors::MenuRunner runner) { runMenu_ = std::move(runner); }

  // Periodic table and isotope tree.
  static int elementGridCell(int z);
  QToolButton* elementButton(int z) const;
  int selectedElement() const { return selectedElement_; }
  void selectElement(int z);
  void findNuclide(const QString& text);
  void showElementIsotopes(int z, const stAIsotope* isotopes, int count);
  void updateSaveButton();

  // Library sources.
  void showDecayRadiations(QTreeWidgetItem* item, int column);
  void showTagTreeRadiations(QTreeWidgetItem* item);
  void searchEnergy();
  void refreshLibraryTable(bool gammasOnly);
  double halfLifeInSeconds(const QDoubleSpinBox* value, const QComboBox* unit) const;
  int libraryTableMode() const { return libraryTableMode_; }

  // Tables.
  void setupRadiationTable(QTableWidget* table, bool style, int layout);
  // Fills the document table from the document; false (and the table is no
  // working copy, so nothing is written back) when that fails.
  bool updateDocumentLinesTable();
  bool documentTableLoaded() const { return tableLoaded_; }
  // Replaces the document's lines by the table's rows.
  bool storeDocumentLines();
  void updateDocumentLinesSummary();
  void showKeyLines(QTableWidget* table);
  void showRadiationContextMenu(QTableWidget* table);
  void highlightSelectedLine(QTableWidget* table);
  void removeSelectedLines();
  const QList<int>& documentKeys() const { return documentKeys_; }
  QString lastHint() const { return lastHint_; }
  bool fillRadiationTable(QTableWidget* table, int layout, const stALibRadiation* records,
                          int count, bool gammaOnly, bool fromDocument);
  static QPair<QString, QString> valueUncertaintyTexts(double value, double uncertainty);
  void filterLibraryTable();
  void libraryCellClicked(int row, int column);

  // Search tags.
  void fillSearchTags();
  void addSearchTagDialog();
  int checkNewSearchTag(int id, const QString& name);
  void editSearchTagDialog(int id);
  void showTagsContextMenu(const QPoint& pos);
  void updateTagsTree();

  // Radiation library files.
  void exportRadiationLibrary();
  void importRadiationLibrary();

  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void updateNUKlines();
  void highLightNUKLine(double energy, QString label, bool state);
  void removeNUKLine(double energy, QString& label);
  void removeNUKLines();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void wire();
  void selectAllToggled(bool checked);
  void libraryItemChanged(QTableWidgetItem* item);
  void factorCellChanged(QTableWidgetItem* item);
  void writeRow(QTableWidget* table, int row, int layout, const stALibRadiation& r,
                bool fromDocument);
  void setRowsAnalytical(QTableWidget* table, bool analytical, bool onlySelected, int keyLines);
  void toggleTag(int key, int tag, bool on);
  QList<int> selectedRows(QTableWidget* table) const;
  // Reads the files into a scratch document; false with a message when one
  // cannot be read.
  bool readRadiationFiles(const QStringList& files, void** scratch);

  std::unique_ptr<Ui::dialogNukeLib> ui;
  void* documentHandle = nullptr;
  cNukeLib* nukeLib = nullptr;
  velotra::DocumentState* state_ = nullptr;
  QToolButton* buttons_[105] = {};
  int selectedElement_ = -1;
  int libraryTableMode_ = -1;
  QList<int> documentKeys_;
  // The line last highlighted in the view: the energy's sign tells the
  // table (negative: the library table).
  double highlightedEnergy_ = 0;
  QString highlightedLabel_;
  bool highlighted_ = false;
  bool tableLoaded_ = false;
  QString lastHint_;
  QVector<OpenDocument> openDocuments_;
  editors::MenuRunner runMenu_;
};
