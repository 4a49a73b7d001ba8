#include "DeviceControlDock.h"

#include <QCloseEvent>

#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "LibHandled.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "Sarvok.h"
#include "Spectra.h"
#include "UserRights.h"
#include "gx.h"
#include "ui_DeviceControlDock.h"

DeviceControlDockWidget::DeviceControlDockWidget(QWidget* parent)
    : QDockWidget(parent), ui_(std::make_unique<Ui_DeviceControlDockWidget>()) {
  ui_->setupUi(this);
  panel_ = new VARN::DeviceControlDockWidget(this, ui_.get(), &record_);
  panel_->setUserRights(&rights_);
  connect(panel_, &VARN::DeviceControlDockWidget::setSampleID, this,
          &DeviceControlDockWidget::restoreSampleID);
  connect(panel_, &VARN::DeviceControlDockWidget::LoadProcedure, this,
          &DeviceControlDockWidget::runProcedure);
  connect(panel_, &VARN::DeviceControlDockWidget::UpdateXAxis, this,
          &DeviceControlDockWidget::updateSpectrumXScale);
  setWindowTitle(tr("Device settings"));
}

DeviceControlDockWidget::~DeviceControlDockWidget() {
  delete panel_;
  panel_ = nullptr;
}

void DeviceControlDockWidget::setUserRights(const QList<int>& rights) {
  if (rights == rights_) return;
  rights_ = rights;
  // The controls follow the user as soon as his rights change.
  if (panel_ && usersSupportSetting()) panel_->UpdateGUIForUser();
}

void DeviceControlDockWidget::setActiveDocument(velotra::ActiveDocument* active) {
  panel_->setActiveDocument(active);
}

int DeviceControlDockWidget::fromDevice(DeviceHandle* device, void* document, int) {
  VARN::logger().debug("fromDevice.");
  record_.capabilities = 0xfff;
  if (!device || !document) return 0;
  // Look the channel up first: a record that leads nowhere keeps the old
  // binding rather than pairing the new document with the old channel.
  VARN::MCALibHandled* object =
      VARN::MCALibHandled::lookup(VARN::Model::deviceRecordHandle(device));
  auto* channel = dynamic_cast<VARN::Channel*>(object);
  if (!object || object->getHandleType() != 2 || !channel) {
    prompts().critical(this, tr("Change device"), QStringLiteral("Error changing active device."));
    return 0;
  }
  device_ = device;
  document_ = document;
  stDevice loaded = record_;
  if (gxDEVLoadSettingsFromDevice(document) == 0 && gxDEVGetDevice(document, &loaded) == 0) {
    loaded.capabilities = 0xfff;
    record_ = loaded;
  }
  panel_->setDocument(document);
  VARN::Model::instance().setActiveChannel(channel);
  // A view of the channel already active brings no channel change: its
  // document joins the board's list here.
  panel_->updateChannelDocuments();
  if (device->openedByAddress) {
    try {
      VARN::Spectrum* spectrum = channel->spectrum();
      if (VARN::ModelParameter* id =
              spectrum ? spectrum->getParameter(VARN::DATA_PARAM_SPECTRUM_SAMPLE_ID) : nullptr)
        emit restoreSampleID(QString::fromStdString(id->getValue().toString()));
    } catch (const VARN::VARNMCAException&) {
      prompts().critical(this, QStringLiteral("fromdevice"),
                         QStringLiteral("An error occurred setting sample ID."));
    }
  }
  if (usersSupportSetting()) panel_->UpdateGUIForUser();
  VARN::logger().debug("fromDevice OK.");
  return 0;
}

void DeviceControlDockWidget::closeEvent(QCloseEvent* event) {
  emit closing(true);
  QDockWidget::closeEvent(event);
}
