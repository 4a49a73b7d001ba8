#include "MainWindow.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMovie>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>

#include "DialogPlacement.h"
#include "ElidedLabel.h"
#include "Oscilloscope.h"
#include "JNUC.h"
#include "ReportTemplate.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraResources.h"
#include "VelotraSettings.h"
#include "cNukeLib.h"
#include "ui_MainWindow.h"

MainWindow::MainWindow(bool silent, QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow) {
  initVelotraResources();
  setAcceptDrops(true);
  ui->setupUi(this);
  silentMode = silent;

  activeDocument_ = new velotra::ActiveDocument(this);
  mdiArea = new QMdiArea(this);
  mdiArea->setObjectName(QStringLiteral("mdiArea"));
  mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdiArea);
  connect(mdiArea, &QMdiArea::subWindowActivated, this, &MainWindow::onSubWindowActivated);
  // A lone document that fills the area follows it (eventFilter).
  mdiArea->viewport()->installEventFilter(this);

  taskbarButton.setWindow(this);

  qaRecheckTimer = new QTimer(this);
  qaRecheckTimer->setObjectName(QStringLiteral("qaRecheck"));
  if (!silentMode) {
    // "No more alerts" lasts until the next start of the window.
    VelotraSettings settings;
    settings.setValue(QStringLiteral("preferences/qualityassurance/avoidAlerts"), false);
    connect(qaRecheckTimer, &QTimer::timeout, this, &MainWindow::qaRecheck);
    qaRecheckTimer->start(300000);
  }
  singleInstanceTimer = new QTimer(this);
  connect(singleInstanceTimer, &QTimer::timeout, this, &MainWindow::pollSingleInstance);
  singleInstanceTimer->start(500);

  createActions();
  createMenus();
  // A silent run never shows the window: it builds no toolbars, icons or
  // docks, which would cost it more than its analysis. The commands and
  // the status bar are there as in the window, and every use of a dock
  // allows for its absence.
  if (!silentMode) createToolBars(true);

  setWindowTitle(QStringLiteral("Velotra"));
  if (!silentMode) setWindowIcon(QIcon(QStringLiteral(":/main/appicon.png")));
  setUnifiedTitleAndToolBarOnMac(true);

  reportTemplate = new ReportTemplate(this);
  connectReportTemplate();
  if (!silentMode) createDocks();

  // Everybody holds every right but "Signed in" while users support is off;
  // with it on, nobody holds any until he signs in (a silent run too). The
  // stores are read here, once: an edit of the user's store during the
  // session changes nothing, only the administrator's switch does.
  userSession().applyUsersSupport(usersSupportSetting());

  buildStatusBar();
  setUpNuclearLibrary();
  updateMenus();
}

void MainWindow::createDocks() {
  modelDock = new ModelDockWidget(this);
  modelDock->followActiveDocument(activeDocument_);
  modelDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  connectModelDock();
  modelDock->setEnabled(false);
  modelDock->hide();
  modelDock->setFloating(false);
  modelDock->setContextMenuPolicy(Qt::PreventContextMenu);
  modelDock->toggleViewAction()->setVisible(false);
  addDockWidget(Qt::RightDockWidgetArea, modelDock);

  deviceDock = new ::DeviceControlDockWidget(this);
  deviceDock->setActiveDocument(activeDocument_);
  signalInspectorDock = new ::digitalOscilloscope(this);
  signalInspectorDock->setActiveDocument(activeDocument_);
  connectDeviceDocks();
  deviceDock->setEnabled(false);
  deviceDock->hide();
  deviceDock->setContextMenuPolicy(Qt::PreventContextMenu);
  deviceDock->toggleViewAction()->setVisible(false);
  signalInspectorDock->hide();
  signalInspectorDock->setEnabledForUser(false);
  signalInspectorDock->setContextMenuPolicy(Qt::PreventContextMenu);
  signalInspectorDock->toggleViewAction()->setVisible(false);
  for (QDockWidget* dock :
       {static_cast<QDockWidget*>(modelDock), static_cast<QDockWidget*>(deviceDock),
        static_cast<QDockWidget*>(signalInspectorDock)})
    keepFloatingOnScreen(dock);
}

MainWindow::~MainWindow() {
  // A running fit works on a view's document: let it end first.
  fitWatcher.waitForFinished();
  disconnect(&fitWatcher, nullptr, this, nullptr);
  if (QApplication::overrideCursor() && fitView) QApplication::restoreOverrideCursor();
  // Nothing a child says while the base class frees it may reach this
  // window, which is no MainWindow any more by then.
  for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
  disconnect(&userSession(), nullptr, this, nullptr);
  // The views borrow the library's handle; they go before it.
  if (mdiArea) qDeleteAll(mdiArea->subWindowList());
  freeNuclearLibrary();
}

void MainWindow::buildStatusBar() {
  QStatusBar* bar = statusBar();
  int i = 1;
  documentStatusLabel = new QLabel(this);
  documentStatusLabel->setObjectName(QStringLiteral("documentStatusLabel"));
  bar->insertWidget(0, documentStatusLabel, 0);
  // Said in words: a bare "none" beside the messages reads as a stray one.
  userLabel = new QLabel(tr("Not signed in"), this);
  userLabel->setObjectName(QStringLiteral("userLabel"));
  userLabel->setToolTip(tr("no user signed in"));
  if (!silentMode) {
    bar->insertWidget(1, userLabel, 0);
    userLabel->setVisible(usersSupport());
    i = 2;
  } else {
    userLabel->hide();
  }
  // What kind of message the text beside it is.
  statusIconLabel = new QLabel(this);
  statusIconLabel->setObjectName(QStringLiteral("statusIconLabel"));
  bar->insertWidget(i++, statusIconLabel, 0);
  // The texts of the bar give way to the screen: cut, never wider. The
  // message (or a hint for what the pointer is over) takes the room the
  // figures leave and is the first to be cut, whole in its tool tip: a live
  // figure is never cut for it.
  statusLabel = new ElidedLabel(QStringLiteral(" "), this);
  statusLabel->setObjectName(QStringLiteral("statusLabel"));
  statusLabel->setStyleSheet(QStringLiteral("QLabel { padding-right: 10px; }"));
  statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusLabel->setMinimumWidth(statusLabel->minimumSizeHint().width());
  bar->insertWidget(i, statusLabel, 1);
  acqLightsLabel = new QLabel(this);
  acqLightsLabel->setObjectName(QStringLiteral("acqLightsLabel"));
  acqLightsMovie = new QMovie(QStringLiteral(":/main/icons/main/lights-green.gif"), QByteArray(), this);
  acqLightsLabel->setMovie(acqLightsMovie);
  bar->insertWidget(i + 1, acqLightsLabel, 0);
  acqLightsLabel->hide();
  acqProgressBar = new QProgressBar(this);
  acqProgressBar->setObjectName(QStringLiteral("acqProgressBar"));
  acqProgressBar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: #FF0000; }"));
  acqProgressBar->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  bar->insertWidget(i + 2, acqProgressBar, 0);
  acqProgressBar->hide();
  const QString padded = QStringLiteral("QLabel { padding-left: 3px; padding-right: 3px; }");
  acqInfoLabel = new ElidedLabel(QStringLiteral(" "), this);
  acqInfoLabel->setObjectName(QStringLiteral("acqInfoLabel"));
  acqInfoLabel->setStyleSheet(padded);
  bar->insertWidget(i + 3, acqInfoLabel, 0);
  cursorLabel = new ElidedLabel(QStringLiteral(" "), this);
  cursorLabel->setObjectName(QStringLiteral("cursorLabel"));
  cursorLabel->setStyleSheet(padded);
  bar->insertPermanentWidget(i + 4, cursorLabel, 0);
  // Empty until a document gives its rate: a title without a figure would
  // read as a rate nobody measured (as after the last document closed).
  throughputLabel = new ElidedLabel(QString(), this);
  throughputLabel->setObjectName(QStringLiteral("throughputLabel"));
  throughputLabel->setStyleSheet(padded);
  bar->insertPermanentWidget(i + 5, throughputLabel, 0);
  // A narrower bar shares its room again (eventFilter).
  bar->installEventFilter(this);

  const int s = bar->height() / 2;
  acqLightsMovie->setScaledSize(QSize(3 * s, s));
  acqProgressBar->setFixedSize(3 * s, s);

  // The figures follow the active document's changes (a new calibration
  // changes the cursor's energy) and go with the last document.
  connect(activeDocument_, &velotra::ActiveDocument::changed, this,
          [this](velotra::DocumentChanges what) {
            // The acquisition's ticks refresh the bar themselves (acqUpdated).
            if (what & velotra::DocumentChange::Calibrations) updateStatusBar(true);
          });
  connect(activeDocument_, &velotra::ActiveDocument::activeChanged, this,
          [this](velotra::DocumentState* state) {
            if (!state) clearDocumentFigures();
          });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  // The first document has the area to itself, also when docks, the status
  // bar or the window manager change the area after it came: as long as the
  // user has not moved or sized it, it keeps filling the area.
  if (t == QEvent::Resize && watched == statusBar()) fitStatusFigures();
  if (t == QEvent::Resize && mdiArea && watched == mdiArea->viewport()) {
    const QList<QMdiSubWindow*> windows = mdiArea->subWindowList();
    const auto* resize = static_cast<QResizeEvent*>(event);
    if (windows.size() == 1 && !windows.first()->isMaximized() && !windows.first()->isMinimized() &&
        windows.first()->geometry() == QRect(QPoint(0, 0), resize->oldSize()))
      windows.first()->setGeometry(QRect(QPoint(0, 0), resize->size()));
  }
  // A view about to close while the worker fits its document: the close
  // waits for the worker and the result is taken back at once, so that the
  // view's own close handling (a save question) sees the fitted document.
  if (t == QEvent::Close && fitView && watched == fitView.data() && isFitRunning()) {
    fitWatcher.waitForFinished();
    onFitFinished();
  }
  const bool trigger = t == QEvent::ActivationChange || t == QEvent::MouseButtonPress;
  // The dock used last; both follow the active document themselves.
  if (trigger && roiDataDock && watched == roiDataDock && roiDataDock->isActiveWindow() &&
      roiDataDock->isVisible())
    lastDataDockIsRoi = true;
  else if (trigger && peakDataDock && watched == peakDataDock && peakDataDock->isActiveWindow() &&
           peakDataDock->isVisible())
    lastDataDockIsRoi = false;
  return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::event(QEvent* event) {
  // A hint for what the pointer is over takes the message's place while
  // the pointer stays, and the message comes back after it; the bar's
  // other figures, an acquisition's among them, stay in sight. An entry of
  // an open menu always tells its hint; the plot's gestures wait until no
  // command's answer stands there: a click on a menu entry over the plot
  // would have its answer hidden at once by the plot's hint.
  if (event->type() == QEvent::StatusTip && statusLabel) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    if (!tip.isEmpty() && !qobject_cast<QMenu*>(QApplication::activePopupWidget()) &&
        !standingMessage().trimmed().isEmpty())
      return true;
    if (tip.isEmpty()) {
      // After the event: a tip's end comes also while a view is being
      // destroyed, and the active view is not to be looked at then.
      QTimer::singleShot(0, this, [this]() { showStatusOf(activeView); });
    } else {
      statusLabel->setText(tip);
      statusIconLabel->clear();
      statusIconLabel->setProperty("messageKind", QString());
    }
    return true;
  }
  return QMainWindow::event(event);
}

void MainWindow::qaRecheck() {
  if (!qaIdle) return;
  VelotraSettings settings;
  if (settings.value(QStringLiteral("preferences/qualityassurance/avoidAlerts"), false).toBool()) return;
  checkQualityAssurance();
}

bool MainWindow::usersSupport() const { return userSession().usersSupport(); }

bool MainWindow::mayDo(UserAction right) {
  return requireRight(right, this, silentMode ? RightRefusal::Quiet : RightRefusal::Box);
}

QString MainWindow::lacksRight(UserAction right) {
  return tr("ERROR: the user does not hold the right \"%1\" (%2)!")
      .arg(userActionNames().value(actionCode(right)))
      .arg(actionCode(right));
}

namespace {
const char* const kStatusText = "velotraStatusText";
const char* const kStatusKind = "velotraStatusKind";
}  // namespace

void MainWindow::setStatus(const QString& text, StatusKind kind) {
  if (!statusLabel) return;
  // A command works on the active document: its message is that
  // document's; without one, the window's.
  QObject* owner = activeView ? static_cast<QObject*>(activeView) : this;
  owner->setProperty(kStatusText, text);
  owner->setProperty(kStatusKind, static_cast<int>(kind));
  showMessage(text, kind);
}

void MainWindow::showMessage(const QString& text, StatusKind kind) {
  const QString shown = kind == StatusKind::Failure
                            ? QStringLiteral("<font color=\"red\">%1</font>").arg(text)
                            : text;
  statusLabel->setText(shown);
  QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
  const char* name = "information";
  if (kind == StatusKind::Success) {
    icon = QStyle::SP_DialogApplyButton;
    name = "success";
  } else if (kind == StatusKind::Failure) {
    icon = QStyle::SP_MessageBoxCritical;
    name = "failure";
  }
  const bool blank = text.trimmed().isEmpty();
  if (!silentMode) {
    const int side = statusLabel->fontMetrics().height();
    statusIconLabel->setPixmap(blank ? QPixmap() : style()->standardIcon(icon).pixmap(side, side));
  }
  statusIconLabel->setProperty("messageKind", blank ? QString() : QString::fromLatin1(name));
}

QString MainWindow::standingMessage() const {
  const QObject* owner = activeView ? static_cast<const QObject*>(activeView) : this;
  return owner->property(kStatusText).toString();
}

void MainWindow::commandBegins() {
  if (!statusLabel) return;
  QObject* owner = activeView ? static_cast<QObject*>(activeView) : this;
  if (owner->property(kStatusText).toString().isEmpty()) return;
  owner->setProperty(kStatusText, QVariant());
  owner->setProperty(kStatusKind, QVariant());
  showStatusOf(activeView);
}

void MainWindow::setViewStatus(TovrinSplitWidget* view, const QString& text, StatusKind kind) {
  if (!view) return;
  if (view == activeView) {
    setStatus(text, kind);
    return;
  }
  view->setProperty(kStatusText, text);
  view->setProperty(kStatusKind, static_cast<int>(kind));
}

void MainWindow::withdrawViewStatus(TovrinSplitWidget* view, const QString& text) {
  if (!view || view->property(kStatusText).toString() != text) return;
  view->setProperty(kStatusText, QVariant());
  view->setProperty(kStatusKind, QVariant());
  if (view == activeView) showStatusOf(view);
}

void MainWindow::showStatusOf(TovrinSplitWidget* view) {
  const QObject* owner = view ? static_cast<QObject*>(view) : this;
  const QString text = owner->property(kStatusText).toString();
  const int kind = owner->property(kStatusKind).toInt();
  showMessage(text.isEmpty() ? QStringLiteral(" ") : text, static_cast<StatusKind>(kind));
}

void MainWindow::clearDocumentFigures() {
  acqLightsMovie->stop();
  acqLightsLabel->hide();
  acqLightsLabel->setToolTip(QString());
  acqProgressBar->hide();
  acqProgressBar->reset();
  acqInfoLabel->clear();
  cursorLabel->clear();
  throughputLabel->clear();
  documentStatusLabel->clear();
  documentStatusLabel->setToolTip(QString());
  setProperty(kStatusText, QVariant());
  setProperty(kStatusKind, QVariant());
  showStatusOf(nullptr);
}

QString MainWindow::statusText() const { return statusLabel ? statusLabel->text() : QString(); }
