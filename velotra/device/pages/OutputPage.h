// The "Output" page of the device settings: the lists box, the full
// spectrum's save and the sample identifier, which the page keeps equal on
// the device spectrum and the document (the document's winning while the
// page's timer runs). The spectrum files themselves are the panel's, as
// the acquisition and the jobs save through it too.
#pragma once

#include <memory>

#include "SettingsPage.h"

class QTimer;

namespace Ui {
class OutputPage;
}

namespace VARN {

class DeviceControlDockWidget;
class ListsBox;

class OutputPage : public SettingsPage {
  Q_OBJECT
 public:
  explicit OutputPage(DeviceControlDockWidget& panel);
  ~OutputPage() override;

  ListsBox* lists() const { return lists_; }
  QWidget* fullSaveButton() const;
  void setupSampleIDMonitor();
  void UpdateSampleID();
  QTimer* sampleIdTimer() const { return sampleIdTimer_; }

  void beforeRefresh() override;
  void refresh() override;
  void channelChanged(Channel* channel) override;
  void parameterChanged(ModelParameter* parameter) override;
  void afterWrite(ModelParameter* parameter) override;
  void settingsReplaced(SettingsReplaced how) override;
  void afterSettingsReplaced(SettingsReplaced how) override;

 public slots:
  void CheckSampleIDDifferent();
  void SampleIDChanged();
  // The full document with the device's own start and stop date-times.
  void SaveFullSpeGXML();

 private:
  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::OutputPage> ui_;
  ListsBox* lists_ = nullptr;
  QTimer* sampleIdTimer_ = nullptr;
};

}  // namespace VARN
