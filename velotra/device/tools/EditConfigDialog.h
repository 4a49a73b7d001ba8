// The editor of a board's configuration text: its shown entries as a
// table of names and values, each edit checked at once, and "Apply"
// uploading the text rebuilt from the one read at opening.
#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

#include "ConfigText.h"

class QTableWidgetItem;

namespace Ui {
class varn_EditCnfg;
}

namespace VARN {

class Board;

class varn_EditCnfg : public QDialog {
  Q_OBJECT
 public:
  // Reads the text at once; when that fails the failure is told and
  // failedToRead() is true: exec then returns Rejected without showing.
  varn_EditCnfg(Board* board, QWidget* parent);
  ~varn_EditCnfg() override;
  Ui::varn_EditCnfg* form() const { return ui_.get(); }
  bool failedToRead() const { return failed_; }
  int roiCount() const { return roiCount_; }
  const QByteArray& uploadText() const { return upload_; }
  QVector<ConfigRow> rows() const;

  int exec() override;

 public slots:
  void OkClicked();
  void CancelClicked();
  void ParamValueChanged(QTableWidgetItem* item);

 private:
  void appendRow(int row, const ConfigRow& r);
  void adjustRoiRows(int from, int to);

  std::unique_ptr<Ui::varn_EditCnfg> ui_;
  Board* board_;
  QString textAsRead_;
  QByteArray upload_;
  // The value each row was filled with; rows added later keep theirs here.
  QStringList valuesAsRead_;
  int roiCount_ = -1;
  bool failed_ = false;
};

}  // namespace VARN
