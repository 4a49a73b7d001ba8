// The "Output" page of the device settings: the lists box, the full
// spectrum's save and the sample identifier, which the page keeps equal on
// the device spectrum and the document (the document's winning while the
// page's timer runs). The spectrum files themselves are the panel's, as
// the acquisition and the jobs save through it too.
#pragma once

#include <QWidget>
#include <memory>

class QTimer;

namespace Ui {
class OutputPage;
}

namespace VARN {

class DeviceControlDockWidget;
class ListsBox;

class OutputPage : public QWidget {
  Q_OBJECT
 public:
  explicit OutputPage(DeviceControlDockWidget& panel);
  ~OutputPage() override;

  ListsBox* lists() const { return lists_; }
  QWidget* fullSaveButton() const;
  void setupSampleIDMonitor();
  void UpdateSampleID();
  QTimer* sampleIdTimer() const { return sampleIdTimer_; }

 public slots:
  void CheckSampleIDDifferent();
  void SampleIDChanged();

 private:
  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::OutputPage> ui_;
  ListsBox* lists_ = nullptr;
  QTimer* sampleIdTimer_ = nullptr;
};

}  // namespace VARN
