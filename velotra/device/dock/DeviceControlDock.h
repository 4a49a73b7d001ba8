// The "Device settings" dock beside the document views: it carries the
// device panel's form, the device record of the bound document and the
// user's device rights, and relays the panel's requests to the window.
#pragma once

#include <QDockWidget>
#include <QList>
#include <QString>
#include <memory>

#include "HarlinAdminRecords.h"

struct DeviceHandle;
class Ui_DeviceControlDockWidget;

namespace velotra {
class ActiveDocument;
}

namespace VARN {
class DeviceControlDockWidget;
}

class DeviceControlDockWidget : public QDockWidget {
  Q_OBJECT
 public:
  explicit DeviceControlDockWidget(QWidget* parent = nullptr);
  ~DeviceControlDockWidget() override;

  void setUserRights(const QList<int>& rights);
  const QList<int>& userRights() const { return rights_; }
  // Binds the panel to a view's device and document; always 0.
  int fromDevice(DeviceHandle* device, void* document, int flag = 1);
  // The window's active document, which the panel asks before it writes.
  void setActiveDocument(velotra::ActiveDocument* active);

  VARN::DeviceControlDockWidget* panel() const { return panel_; }
  // The run-control page with its stop presets in sight.
  void showPresets();
  // The name of the device's board when every high-voltage supply it has
  // is off; empty when one is on, the board has none or cannot tell.
  static QString highVoltageOff(DeviceHandle* device);
  // Whether the device's board is one the device library simulates.
  static bool isSimulated(DeviceHandle* device);
  Ui_DeviceControlDockWidget* form() const { return ui_.get(); }
  const stDevice& deviceRecord() const { return record_; }
  void* document() const { return document_; }
  DeviceHandle* device() const { return device_; }

 signals:
  void closing(bool bYes);
  void runProcedure(QString strFilename);
  void restoreSampleID(QString strSampleID);
  void updateSpectrumXScale();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Docked, the page shown gets the height it needs: the dock takes it from
  // the docks it shares its side with, down to their least heights, and
  // where that is not enough joins the one beside it as a tab.
  void remeasureUnshownPages();
  void makeRoomDocked();
  void joinAsTabIfCramped();
  bool pageCramped() const;
  // Its side widens to the panel's width when it docks; the docks it found
  // there get their width back when it leaves (closed or floated).
  QList<QDockWidget*> sideDocks(Qt::DockWidgetArea side) const;
  void giveSideBack();

  std::unique_ptr<Ui_DeviceControlDockWidget> ui_;
  stDevice record_;
  void* document_ = nullptr;
  DeviceHandle* device_ = nullptr;
  VARN::DeviceControlDockWidget* panel_ = nullptr;
  QList<int> rights_;
  // The left and the right side's widths while it floated; the width of
  // the side it docked in, -1 where it found no dock.
  int widthsBefore_[2] = {-1, -1};
  Qt::DockWidgetArea side_ = Qt::NoDockWidgetArea;
  int sideWidth_ = -1;
};
