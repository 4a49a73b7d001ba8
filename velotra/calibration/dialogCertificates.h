// The editor of a document's reference-source certificate: a header (ID,
// name, comments, last change) and one line per radiation of a source
// nuclide with the source's reference activity, date and data. It is run
// with exec() on the active document and writes the certificate back
// through gx, after asking the document's DocumentState; it also loads and
// saves certificates as ".gref" files.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "HarlinAdminRecords.h"
#include "cNukeLib.h"

class QAction;
class QMenu;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QUrl;

namespace velotra {
class DocumentState;
}

namespace Ui {
class dialogCertificates;
}

class QLabel;

class dialogCertificates : public QDialog {
  Q_OBJECT
 public:
  enum Column {
    ColNuclide = 0,
    ColType,
    ColHalfLife,
    ColEnergy,
    ColEnergyUnc,
    ColIntensity,
    ColIntensityUnc,
    ColActivity,
    ColActivityUnc,
    ColActivityAtDate,
    ColActivityAtDateUnc,
    ColumnCount
  };
  static constexpr int kValueRole = Qt::UserRole + 1;
  static constexpr int kMaxRows = 256;
  // Header texts cross the gx API in 256-byte buffers.
  static constexpr int kMaxHeaderBytes = 255;

  dialogCertificates(void* document, QWidget* parent = nullptr);
  ~dialogCertificates() override;

  // `state`, when given, is asked before the document is written and told
  // after; its closing ends the dialog unwritten.
  void setDocument(void* document, const QString& fileName,
                   velotra::DocumentState* state = nullptr);

  // ---- Operations (public so that tests drive them) ----
  void readCertificate();
  bool applyCertificate();
  bool confirmClose();
  void updateSaveState();
  void setFileTitle(const QString& fileName);
  void clearHeader();
  void markChanged();
  void removeCertificate();
  void loadCertificateFile();
  bool readCertificateFile(const QString& path);
  void saveCertificateFile();
  bool writeCertificateFile(const QString& path);
  void clearTable();
  void readCertificateLines();
  void readLibraryLines();
  void setActivityToSelected();
  void setActivityToAll();
  void removeSelectedLines();
  void updateAllActivitiesAtDate();
  QMenu* buildTableMenu();

  bool isUnchanged() const { return unchanged; }
  QString certificateFile() const { return certificateFileName; }
  const std::vector<stCertificateLine>& certificateLines() const { return lines; }
  QTableWidget* table() const;
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* loadButton() const { return loadButton_; }
  QDateTime measurementStartTime() const { return measurementStart; }

  // Runs a popup menu; tests replace it so that nothing waits for a person.
  std::function<QAction*(QMenu*, const QPoint&)> menuRunner;
  // Opens the reference document; tests replace it.
  std::function<bool(const QUrl&)> urlOpener;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool mayWriteDocument();
  void documentWritten();
  QString startFolder(const QString& kind) const;
  void showDateWarning(const QStringList& names);
  QStringList linesAfterStart() const;
  void checkReferenceDocument();
  void searchReferenceDocument();
  void viewReferenceDocument();
  void onSourceDateChanged(const QDateTime& value);
  void connectSignals();
  void onHeaderEdited();

  // Lines table.
  void setupTable(bool firstTime);
  bool appendInputRow(int maxRows);
  bool isRowEmpty(int row) const;
  bool hasNoLines() const;
  void formatCell(QTableWidgetItem* cell);
  QString lineLabel(int key, int type) const;
  void lookUpNuclide(int row, int column);
  // 0 a line was taken, -1 the menu closed without one, 1 no line to offer.
  int showLineMenu(int row, int a, const QString& name);
  void takeMenuLine(QAction* action);
  void setRowFromLine(int row, stCertificateLine line);
  void setCell(int row, int column, const QVariant& value, const QString& text);
  void updatePopulateButtons();
  void showLineData();
  void clearLineData();
  void updateLineButtons();
  stDataHolder activityFromFields() const;
  void convertActivityFields();
  void updateActivityHeaders();
  void updateActivityAtDate(int row, double activity, double uncertainty);
  void setActivityOnRows(bool all);
  QString activityHeader(int column) const;
  // Says under the table's input row what it is for while no line is in.
  void placeEmptyTableHint();

  Ui::dialogCertificates* ui = nullptr;
  QPushButton* loadButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QAction* searchAction = nullptr;
  QLabel* emptyTableHint = nullptr;
  void* document = nullptr;
  QPointer<velotra::DocumentState> state;
  QString certificateFileName;
  bool unchanged = true;
  int activityUnit = 0;
  bool uncertaintyPercent = false;
  QDateTime measurementStart;
  // The header as last read, written or loaded: edits are told from it.
  QString shownId, shownName, shownComments;
  std::vector<stALibRadiation> lookupRadiations;
  std::vector<stCertificateLine> lines;
  bool addingRow = false;
  bool writing = false;
  bool formatting = false;
  bool readingHeader = false;
};
