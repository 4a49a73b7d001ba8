// The "Devices connection" dialog: finds the digitisers on the network (or
// one device by serial number or address, or the last one connected), lists
// their free input channels, and hands the chosen channel to its opener
// through detectorToOpen. The companion VARN::DetectorSearch holds the
// connection record and the slots of the other ways in; both work on the
// dialog's one form.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "ConnectionRecord.h"

namespace Ui {
class DetectorSearch;
}

namespace VARN {

class Board;
class VARNMCAException;

class DetectorSearch : public QDialog {
  Q_OBJECT
 public:
  // form: the dialog's form, which the companion borrows; dialog: the
  // dialog whose Connect a reconnection runs and whose window parents the
  // boxes.
  DetectorSearch(Ui::DetectorSearch* form, QWidget* dialog);

  ConnectionRecord& record() { return record_; }
  void setChannel(int channel) { record_.channel = channel; }
  void setBoardSerial(int serial) { record_.boardSerial = serial; }
  // How long a reconnection waits for the board before it lists its row.
  void setReconnectDelay(int ms) { reconnectDelayMs_ = ms; }
  // True while a reconnection waits for its delay.
  bool reconnecting() const { return reconnectPending_; }

  // The address a device of serial number s has on the network.
  static QString addressFromSerial(int s);

  // Closes every board of the model that has no connected channel; false
  // after a failure, which is told.
  bool closeUnusedBoards();
  bool writeConnectionInfo(const QString& address, const QString& serial, int channel);

 public slots:
  void NewSerialSelected();
  void ConnectManually();
  void ReConnect();
  void SelectTemplate();
  void CancelClicked();

 private:
  // Lists the board's free channels as rows; returns how many.
  int addBoardRows(Board* board, const QString& model);
  void finishReconnect();
  void status(const QString& text);
  void failed(const char* logFormat, const QString& subject, const QString& statusText,
              const VARNMCAException& e);

  Ui::DetectorSearch* ui_;
  QWidget* dialog_;
  ConnectionRecord record_;
  int reconnectDelayMs_ = 1000;
  bool reconnectPending_ = false;
  int reconnectChannel_ = 0;
};

}  // namespace VARN

class DetectorSearch : public QDialog {
  Q_OBJECT
 public:
  DetectorSearch(QWidget* parent, bool allowTemplate);
  ~DetectorSearch() override;

  Ui::DetectorSearch* form() const { return ui_.get(); }
  VARN::DetectorSearch* companion() const { return companion_.get(); }
  int deviceCount() const { return deviceCount_; }
  const QString& connectionPath() const { return connectionPath_; }
  const QString& serialLabel() const { return serialLabel_; }
  const QString& templateFile() const { return templateFile_; }
  const QString& sampleId() const { return sampleId_; }
  int deviceType() const { return deviceType_; }

 signals:
  void detectorToOpen(QString strPath, int iDevType, QString strSN, QString strTemplateFile,
                      QString strSampleID = QString());

 public slots:
  int findDevices();
  void selectionChanged();
  void OpenClicked();
  void CancelClicked();
  void chkBoxApplyDefModelClicked(int checked);
  // Closing the window (Escape, the title bar) is Cancel: boards this
  // dialog opened and nobody took are closed again.
  void reject() override;

 private:
  QString defaultTemplate() const;
  void status(const QString& text);

  std::unique_ptr<Ui::DetectorSearch> ui_;
  std::unique_ptr<VARN::DetectorSearch> companion_;
  int deviceCount_ = 0;
  QString connectionPath_, serialLabel_, templateFile_, sampleId_;
  int deviceType_ = -1;
  bool cancelling_ = false;
};
