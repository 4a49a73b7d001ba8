// The "Lists" box of the output page: list mode, where the events are kept
// (in files of the device, or read by the panel into local files), which
// fields are saved, the local files' names and numbered parts, and the
// saving while an acquisition runs. The page's form places the group box;
// this fills it from its own form and drives it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

class QDialog;
class QGroupBox;
class QTimer;

namespace Ui {
class ListsBox;
}

namespace VARN {

class Channel;
class DeviceControlDockWidget;

class ListsBox : public QObject {
  Q_OBJECT
 public:
  ListsBox(QGroupBox* box, DeviceControlDockWidget& panel);
  ~ListsBox() override;

  void UpdateListsSaveMode();
  void HandleListModeSettings();
  void UpdateListsDataMask();
  void EnableListsDefaultData(bool enable);
  void SetListsDefaultSaveData(bool enable);
  void updateListsMaxNEvts();
  void fillOutputFilePaths();
  void CheckListsStartFilename();
  QString NextListsFileName(const QString& name, Channel* channel, bool restart);
  void InitListsOutputFile(Channel* channel, bool restart);
  void AdaptListsAutosavePeriod(Channel* channel, double events);
  // What a channel's acquisition start or stop means for its list files.
  void listsAcquisitionChanged(Channel* channel, bool started);
  // Starts or stops a channel's run through the device model, as the
  // acquisition commands do (the one place the list and MCS runs start).
  void listsRunControl(Channel* channel, bool start);
  QTimer* listsTimer() const { return listsSaveTimer_; }
  // List mode switched off by a load.
  void switchOff();
  // The local files' format, as the box shows it.
  int fileFormatIndex() const;
  // The file formats: header bytes for a data mask, one event's record,
  // and the flag word kept from the device's raw flags.
  static QByteArray listsBinaryHeader(uint32_t mask);
  static QByteArray listsTextHeader(uint32_t mask);
  static uint32_t savedListFlags(uint32_t raw, bool scaEnabled);
  static void appendListsBinaryRecord(QByteArray& out, uint32_t mask, uint64_t time,
                                      uint16_t energy, uint32_t saved);
  static void appendListsTextRow(QByteArray& out, uint32_t mask, uint64_t time, uint16_t energy,
                                 uint32_t saved);

 public slots:
  void ListModeChanged(int mode);
  void BrowseDirList();
  void ListsSizeModeChanged();
  void SaveListsFile();
  void UpdateListsLocalAutosave(bool acq_starting);

 private:
  void listsError(const QString& title, const QString& text, int code);
  Channel* channel() const;

  QGroupBox* box_;
  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::ListsBox> ui_;
  QTimer* listsSaveTimer_ = nullptr;
  // The timer's period in seconds; it may go below the channel's stored
  // period (1 s at least), so it is kept here.
  double listsPeriod_ = 1.0;
  bool listsBoxOpen_ = false;
  QPointer<QDialog> listsCoincNotice_;
};

}  // namespace VARN
