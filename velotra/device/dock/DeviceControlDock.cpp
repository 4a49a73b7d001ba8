#include "DeviceControlDock.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLayout>
#include <QMainWindow>
#include <QProxyStyle>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <utility>

#include "Board.h"
#include "Channel.h"
#include "HVChannel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "DocumentBinding.h"
#include "PanelRights.h"
#include "LibHandled.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "Sarvok.h"
#include "Spectra.h"
#include "UserRights.h"
#include "gx.h"
#include "ui_DeviceControlDock.h"

namespace {

// The eleven tabs of the settings in one row no wider than the widest page:
// with the style's own room either side of each title the row alone made
// the dock cover most of the plot on a 1366 pixels wide screen.
class CompactTabs : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    return metric == PM_TabBarTabHSpace ? value * 5 / 12 : value;
  }
};

void compactTabs(QTabBar* bar, QObject* owner) {
  // A style of the bar's own kind, which the proxy owns; the bar does not.
  QStyle* base = QStyleFactory::create(bar->style()->objectName());
  if (!base) return;
  auto* style = new CompactTabs(base);
  style->setParent(owner);
  bar->setStyle(style);
}

// A combo box is never squeezed below the width of its texts: its least
// width is worked out once, from the items it had then (most get theirs
// from the device later), while its size hint follows them.
void neverBelowItsTexts(QComboBox* box) {
  QSizePolicy policy = box->sizePolicy();
  policy.setHorizontalPolicy(
      QSizePolicy::Policy(policy.horizontalPolicy() & ~QSizePolicy::ShrinkFlag));
  box->setSizePolicy(policy);
}

}  // namespace

DeviceControlDockWidget::DeviceControlDockWidget(QWidget* parent)
    : QDockWidget(parent), ui_(std::make_unique<Ui_DeviceControlDockWidget>()) {
  ui_->setupUi(this);
  compactTabs(ui_->tabWidget_Settings->tabBar(), this);
  panel_ = new VARN::DeviceControlDockWidget(this, ui_.get(), &record_);
  panel_->rights().setUserRights(&rights_);
  for (QComboBox* box : findChildren<QComboBox*>()) neverBelowItsTexts(box);
  connect(panel_, &VARN::DeviceControlDockWidget::setSampleID, this,
          &DeviceControlDockWidget::restoreSampleID);
  connect(panel_, &VARN::DeviceControlDockWidget::LoadProcedure, this,
          &DeviceControlDockWidget::runProcedure);
  connect(panel_, &VARN::DeviceControlDockWidget::UpdateXAxis, this,
          &DeviceControlDockWidget::updateSpectrumXScale);
  setWindowTitle(tr("Device settings"));
  connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) {
    if (floating) return giveSideBack();
    // The window has laid the dock into its side, widened already.
    auto* window = qobject_cast<QMainWindow*>(parentWidget());
    side_ = window ? window->dockWidgetArea(this) : Qt::NoDockWidgetArea;
    sideWidth_ = side_ == Qt::LeftDockWidgetArea    ? widthsBefore_[0]
                 : side_ == Qt::RightDockWidgetArea ? widthsBefore_[1]
                                                    : -1;
    QMetaObject::invokeMethod(
        this, [this] { makeRoomDocked(); }, Qt::QueuedConnection);
  });
}

DeviceControlDockWidget::~DeviceControlDockWidget() {
  delete panel_;
  panel_ = nullptr;
}

void DeviceControlDockWidget::setUserRights(const QList<int>& rights) {
  if (rights == rights_) return;
  rights_ = rights;
  // The controls follow the user as soon as his rights change.
  if (panel_ && usersSupportSetting()) panel_->rights().UpdateGUIForUser();
}

void DeviceControlDockWidget::setActiveDocument(velotra::ActiveDocument* active) {
  panel_->binding().setActiveDocument(active);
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
  panel_->binding().setDocument(document);
  VARN::Model::instance().setActiveChannel(channel);
  // A view of the channel already active brings no channel change: its
  // document joins the board's list here.
  panel_->binding().updateChannelDocuments();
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
  if (usersSupportSetting()) panel_->rights().UpdateGUIForUser();
  remeasureUnshownPages();
  VARN::logger().debug("fromDevice OK.");
  return 0;
}

namespace {

// The board of a view's device in the model; null when the model has none.
VARN::Board* boardOf(DeviceHandle* device) {
  auto* channel = device ? dynamic_cast<VARN::Channel*>(
                               VARN::MCALibHandled::lookup(VARN::Model::deviceRecordHandle(device)))
                         : nullptr;
  return channel ? channel->getBoard() : nullptr;
}

}  // namespace

bool DeviceControlDockWidget::isSimulated(DeviceHandle* device) {
  VARN::Board* board = boardOf(device);
  return board && board->info().simulated;
}

QString DeviceControlDockWidget::highVoltageOff(DeviceHandle* device) {
  VARN::Board* board = boardOf(device);
  if (!board || board->hvChannels().empty()) return QString();
  try {
    for (const auto& hv : board->hvChannels()) {
      VARN::ModelParameter* status = hv->getParameter(VARN::PARAM_HVCH_STATUS);
      if (!status) return QString();
      const double v = status->getValue().number;
      if (!std::isfinite(v) || (int64_t(v) & 1)) return QString();
    }
  } catch (const VARN::VARNMCAException&) {
    return QString();
  }
  return QStringLiteral("%1/%2")
      .arg(QString::fromStdString(board->info().modelName))
      .arg(board->info().serial);
}

void DeviceControlDockWidget::showPresets() {
  auto* page = ui_->tabWidget_Settings->findChild<QWidget*>(QStringLiteral("tab_RunControl"));
  if (!page) return;
  ui_->tabWidget_Settings->setCurrentWidget(page);
  auto* presets = page->findChild<QWidget*>(QStringLiteral("groupBox_presets"));
  for (QWidget* w = presets; w && w != page; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(presets, 0, 0);
  raise();
}

void DeviceControlDockWidget::closeEvent(QCloseEvent* event) {
  emit closing(true);
  QDockWidget::closeEvent(event);
  // Once hidden: until then the side keeps the panel's least width.
  if (event->isAccepted() && !isFloating())
    QMetaObject::invokeMethod(
        this, [this] { giveSideBack(); }, Qt::QueuedConnection);
}

bool DeviceControlDockWidget::event(QEvent* event) {
  // Shown floating, and whenever it is taken to be docked (a press starts
  // a drag, a double click docks it), the sides are as the user left them.
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
      if (isFloating()) {
        int i = 0;
        for (const Qt::DockWidgetArea side : {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea}) {
          widthsBefore_[i] = -1;
          for (QDockWidget* other : sideDocks(side))
            widthsBefore_[i] = std::max(widthsBefore_[i], other->width());
          ++i;
        }
      }
      break;
    default: break;
  }
  return QDockWidget::event(event);
}

QList<QDockWidget*> DeviceControlDockWidget::sideDocks(Qt::DockWidgetArea side) const {
  QList<QDockWidget*> docks;
  auto* window = qobject_cast<QMainWindow*>(parentWidget());
  if (!window || (side != Qt::LeftDockWidgetArea && side != Qt::RightDockWidgetArea)) return docks;
  for (QDockWidget* other : window->findChildren<QDockWidget*>())
    if (other != this && !other->isFloating() && other->isVisible() &&
        window->dockWidgetArea(other) == side)
      docks << other;
  return docks;
}

void DeviceControlDockWidget::giveSideBack() {
  const int width = std::exchange(sideWidth_, -1);
  auto* window = qobject_cast<QMainWindow*>(parentWidget());
  if (!window || width <= 0 || (isVisible() && !isFloating())) return;
  const QList<QDockWidget*> docks = sideDocks(side_);
  QList<int> widths;
  for (int i = 0; i < docks.size(); ++i) widths << width;
  if (!docks.isEmpty()) window->resizeDocks(docks, widths, Qt::Horizontal);
}

namespace {

// The scroll area of the page the dock shows.
QScrollArea* shownPageArea(const QDockWidget* dock) {
  auto* tabs = dock->findChild<QTabWidget*>(QStringLiteral("tabWidget_Settings"));
  QWidget* page = tabs ? tabs->currentWidget() : nullptr;
  return page ? page->findChild<QScrollArea*>() : nullptr;
}

// How much higher the page's area must be to show the page unscrolled.
int missingHeight(const QDockWidget* dock) {
  const QScrollArea* area = shownPageArea(dock);
  if (!area || !area->widget()) return 0;
  return area->widget()->sizeHint().height() - area->viewport()->height();
}

}  // namespace

// What the device brought (items, texts, units) is measured before the dock
// is placed: pages never shown keep sizes measured before it otherwise, and
// a combo box the size of the items it had when first asked.
void DeviceControlDockWidget::remeasureUnshownPages() {
  auto* tabs = findChild<QTabWidget*>(QStringLiteral("tabWidget_Settings"));
  if (!tabs) return;
  for (int i = 0; i < tabs->count(); ++i) {
    QWidget* page = tabs->widget(i);
    if (page->isVisible()) continue;
    for (QComboBox* box : page->findChildren<QComboBox*>()) {
      if (box->sizeAdjustPolicy() != QComboBox::AdjustToContentsOnFirstShow) continue;
      box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      box->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    }
    for (QLayout* layout : page->findChildren<QLayout*>()) layout->invalidate();
    if (QScrollArea* area = page->findChild<QScrollArea*>()) area->updateGeometry();
  }
}

bool DeviceControlDockWidget::pageCramped() const { return missingHeight(this) > 0; }

void DeviceControlDockWidget::makeRoomDocked() {
  auto* window = qobject_cast<QMainWindow*>(parentWidget());
  if (!window || isFloating() || !isVisible()) return;
  const int missing = missingHeight(this);
  if (missing <= 0) return;
  window->resizeDocks({this}, {height() + missing}, Qt::Vertical);
  QMetaObject::invokeMethod(
      this, [this] { joinAsTabIfCramped(); }, Qt::QueuedConnection);
}

// Under another dock on a screen too low for both, the page kept a line or
// two of its rows; as a tab it has the side's whole height.
void DeviceControlDockWidget::joinAsTabIfCramped() {
  auto* window = qobject_cast<QMainWindow*>(parentWidget());
  if (!window || isFloating() || !isVisible() || !pageCramped()) return;
  const Qt::DockWidgetArea side = window->dockWidgetArea(this);
  const QList<QDockWidget*> tabbed = window->tabifiedDockWidgets(this);
  for (QDockWidget* other : window->findChildren<QDockWidget*>()) {
    if (other == this || other->isFloating() || !other->isVisible() || tabbed.contains(other) ||
        window->dockWidgetArea(other) != side)
      continue;
    // Not beside a dock held small when docked (the signal inspector): as
    // its tab the panel would be held as small.
    if (other->maximumWidth() < minimumWidth() ||
        other->maximumHeight() < height() + missingHeight(this))
      continue;
    window->tabifyDockWidget(other, this);
    raise();
    return;
  }
}
