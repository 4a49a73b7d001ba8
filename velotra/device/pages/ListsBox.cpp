// List mode of the output page's lists box: where the events are kept (in
// files of the device, or read by the panel into local files), which
// fields are saved, and the saving while an acquisition runs.
#include "ListsBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "Board.h"
#include "BoardCommands.h"
#include "BoardSupervision.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "DocumentBinding.h"
#include "FlagGuard.h"
#include "Model.h"
#include "ModelParameter.h"
#include "PanelLists.h"
#include "PanelRights.h"
#include "Prompts.h"
#include "Sarvok.h"
#include "ui_ListsBox.h"
#include "VelotraFileIo.h"

namespace VARN {

namespace {

// Builds the text of the error dialogs for the list mode. The lead, the exception's message and
// its code are joined, so the lead "Failed:", the message "no link" and the code -5 give "Failed:
// no link [ERR -5]".
QString exceptionText(const QString& lead, const VARNMCAException& e) {
  return lead +
         QStringLiteral(" %1 [ERR %2]").arg(QString::fromStdString(e.message())).arg(e.code());
}

}  // namespace

// ------------------------------------------------------------- run control

// ------------------------------------------------------------- mode and mask

// ------------------------------------------------------------- saving

ListsBox::ListsBox(QGroupBox* box, DeviceControlDockWidget& panel)
    : QObject(box), box_(box), panel_(panel), ui_(std::make_unique<::Ui::ListsBox>()) {
  ui_->setupUi(box);
  // The timer belongs to this object and is not started here. UpdateListsLocalAutosave starts it
  // for a run, AdaptListsAutosavePeriod restarts it with another period, and each tick runs one
  // pass of SaveListsFile.
  listsSaveTimer_ = new QTimer(this);
  listsSaveTimer_->setObjectName(QStringLiteral("listsSaveTimer"));
  connect(listsSaveTimer_, &QTimer::timeout, this, &ListsBox::SaveListsFile);
}

// Defined here rather than in the header because destroying ui_ needs the complete Ui::ListsBox,
// which ui_ListsBox.h provides in this file.
ListsBox::~ListsBox() = default;

// Null when the panel has no active channel, so callers test the result before they use it.
Channel* ListsBox::channel() const { return panel_.activeChannel(); }

void ListsBox::switchOff() { box_->setChecked(false); }

int ListsBox::fileFormatIndex() const { return ui_->comboBox_lists_file_format->currentIndex(); }

void ListsBox::listsRunControl(Channel* channel, bool start) {
  if (!channel) return;
  channel->HandleAcqRunStatus(start ? "TRUE" : "FALSE");
  // The adapter's status read reports the new state to the model, which
  // tells every listener, this panel included.
  if (DeviceHandle* record = Model::instance().getDeviceRecord(channel)) {
    int status = 0;
    GetAcquisitionStatus(record, &status);
  }
}

// On a start the file name is checked first, then the output file is prepared, and the timer comes
// last, so no tick runs before the name is settled. Errors are logged without a dialog.
void ListsBox::listsAcquisitionChanged(Channel* channel, bool started) {
  if (!channel) return;
  try {
    if (started) {
      CheckListsStartFilename();
      // With the synchronised start mode the output file is not prepared here, but the timer is
      // still started below.
      if (lists::codename(channel, MODEL_PARAM_CH_STARTMODE) != QLatin1String(MODEL_VALUE_SYNC))
        InitListsOutputFile(channel, true);
      UpdateListsLocalAutosave(true);
    } else {
      // The run that ended last may be a channel that saves no lists of
      // its own: the local saving ends once no channel acquires any more,
      // whichever channel it was.
      bool local = false;
      for (Board* b : Model::instance().boards()) {
        const ModelParameter* waveforms = b->getParameter(PARAM_WAVEFORMS);
        // A board whose waveforms parameter holds anything but "FALSE" does not count towards
        // local saving. A board without that parameter does count.
        if (waveforms && waveforms->currentValue().codename != "FALSE") continue;
        for (const auto& c : b->channels())
          if (int(lists::number(c.get(), DATA_PARAM_LIST_SAVEMODE)) == 2) local = true;
      }
      if (local) UpdateListsLocalAutosave(false);
    }
  } catch (const VARNMCAException& e) {
    logger().error("listsAcquisitionChanged: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

// Carries the user's choice from the box to the save mode parameter. Index 0 means local files and
// stores 2; the other index means files on the device and stores 0 for ASCII or 1 for the other
// format. UpdateListsSaveMode is the reverse direction.
void ListsBox::ListModeChanged(int mode) {
  logger().debug("ListModeChanged");
  // While updatingGUI is set the change came from the program and not from the user, so nothing is
  // written back.
  if (panel_.updatingGUI || !channel()) return;
  if (!panel_.rights().requireControlRight(ui_->comboBox_ListMode)) {
    // Without the control right the parameter stays as it was, but the box already shows the new
    // choice. Reloading it from the parameter brings the two back in line.
    UpdateListsSaveMode();
    return;
  }
  try {
    ModelParameter* p = channel()->getParameter(DATA_PARAM_LIST_SAVEMODE);
    if (!p) return;
    if (mode != 0) {
      p->setValue(lists::isAscii(channel()) ? 0.0 : 1.0);
      ui_->groupBox_17->setEnabled(false);
      ui_->comboBox_filenames->setEnabled(false);
      ui_->comboBox_filenames->setCurrentIndex(0);
    } else {
      p->setValue(2.0);
      ui_->groupBox_17->setEnabled(true);
      ui_->comboBox_filenames->setEnabled(true);
    }
    if (panel_.appliesToAllChannels())
      ApplyParamToAllChannels(p, panel_.activeChannel(), panel_.parentWidget());
    panel_.binding().UpdateTovrinParamsMap(p);
    // Must follow the write of the save mode, because the event limit is chosen from the mode
    // stored at that moment.
    updateListsMaxNEvts();
  } catch (const VARNMCAException& e) {
    logger().error("ListModeChanged: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(panel_.parentWidget(), QStringLiteral("Lists"),
                       exceptionText(QStringLiteral("An error occurred setting list mode:"), e));
  }
  logger().debug("ListModeChanged ok");
}

// Brings the widgets in line with the stored save mode. Modes 0 and 1 are the device's own files;
// any other value is shown as local files. It also writes one parameter, since updateListsMaxNEvts
// sets the event limit that fits the mode.
void ListsBox::UpdateListsSaveMode() {
  logger().debug("UpdateListsSaveMode");
  if (!channel() || !channel()->getParameter(DATA_PARAM_LIST_SAVEMODE)) return;
  try {
    const int m = int(lists::number(channel(), DATA_PARAM_LIST_SAVEMODE));
    if (m == 0 || m == 1) {
      {
        // The blockers keep these two boxes from signalling a user's choice while they are set.
        // They end with the inner braces, so later changes signal as usual. The save mode itself
        // serves as the index of the file format box.
        const QSignalBlocker a(ui_->comboBox_lists_file_format), b(ui_->comboBox_ListMode);
        ui_->comboBox_lists_file_format->setCurrentIndex(m);
        ui_->comboBox_ListMode->setCurrentIndex(1);
      }
      ui_->groupBox_17->setEnabled(false);
      ui_->comboBox_filenames->setEnabled(false);
      ui_->comboBox_filenames->setCurrentIndex(0);
    } else {
      {
        const QSignalBlocker b(ui_->comboBox_ListMode);
        ui_->comboBox_ListMode->setCurrentIndex(0);
      }
      const bool on = box_->isChecked();
      ui_->comboBox_filenames->setEnabled(on);
      ui_->comboBox_lists_file_size->setEnabled(on);
      ui_->groupBox_17->setEnabled(true);
    }
    logger().debug("UpdateListsSaveMode ok");
    updateListsMaxNEvts();
  } catch (const VARNMCAException& e) {
    logger().error("UpdateListsSaveMode: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

// Packs the three saved-field choices into one number: T is 1, E is 2 and F is 4. T and E together
// give 3, T and F give 5, and no field gives 0. It reads the parameters and not the check boxes,
// so those must be written first.
void ListsBox::UpdateListsDataMask() {
  if (!channel()) return;
  try {
    uint32_t mask = 0;
    if (lists::number(channel(), DATA_PARAM_LIST_SAVE_T) != 0) mask |= 1;
    if (lists::number(channel(), DATA_PARAM_LIST_SAVE_E) != 0) mask |= 2;
    if (lists::number(channel(), DATA_PARAM_LIST_SAVE_F) != 0) mask |= 4;
    if (ModelParameter* p = channel()->getParameter(DATA_PARAM_LIST_DATAMASK)) p->setValue(mask);
  } catch (const VARNMCAException& e) {
    logger().error("UpdateListsDataMask: An error occurred setting mask:  %s [ERR %d]",
                   e.message().c_str(), e.code());
    prompts().critical(panel_.parentWidget(), QStringLiteral("Lists"),
                       QStringLiteral("An error occurred setting lists datamask (see log for "
                                      "details.)"));
  }
}

void ListsBox::EnableListsDefaultData(bool enable) { SetListsDefaultSaveData(enable); }

// Enabling turns E and T on whatever they were before, and leaves the value of F alone. Disabling
// clears all three. The data mask is not touched here; HandleListModeSettings works it out
// afterwards when lists are on.
void ListsBox::SetListsDefaultSaveData(bool enable) {
  if (!channel()) return;
  // The boxes show what is written here; their signals must not write back.
  const FlagGuard quiet(panel_.updatingGUI, true);
  try {
    const struct {
      const char* codename;
      QCheckBox* box;
    } both[] = {{DATA_PARAM_LIST_SAVE_E, ui_->checkBox_E},
                {DATA_PARAM_LIST_SAVE_T, ui_->checkBox_T}};
    for (const auto& f : both) {
      if (ModelParameter* p = channel()->getParameter(f.codename)) p->setValue(enable ? 1.0 : 0.0);
      f.box->setChecked(enable);
      f.box->setEnabled(enable);
    }
    ui_->checkBox_F->setEnabled(enable);
    if (!enable) {
      if (ModelParameter* p = channel()->getParameter(DATA_PARAM_LIST_SAVE_F)) p->setValue(0.0);
      ui_->checkBox_F->setChecked(false);
      ui_->checkBox_F->setEnabled(false);
    }
    ui_->pushButton_BrowseList->setEnabled(enable);
    ui_->comboBox_filenames->setEnabled(enable);
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred enabling default save data: %s [ERR %d]", e.message().c_str(),
                   e.code());
    prompts().critical(panel_.parentWidget(), QStringLiteral("Lists"),
                       QStringLiteral("An error occurred setting list mode: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
}

// Sets how many events one read may deliver. For local files this is one less than
// LISTS_DATA_MAXLEN, the length of the buffers SaveListsFile reads into; for files on the device
// it is 1000. The save mode must already be stored.
void ListsBox::updateListsMaxNEvts() {
  if (!channel()) return;
  ModelParameter* p = channel()->getParameter(DATA_PARAM_LIST_MAXNEVTS);
  if (!p) return;
  try {
    if (lists::number(channel(), DATA_PARAM_LIST_SAVEMODE) == 2.0) {
      p->setValue(double(LISTS_DATA_MAXLEN - 1));
      logger().debug("updateListsMaxNEvts to max");
    } else {
      p->setValue(1000.0);
      logger().debug("updateListsMaxNEvts to 1000");
    }
    if (panel_.appliesToAllChannels())
      ApplyParamToAllChannels(p, panel_.activeChannel(), panel_.parentWidget());
    panel_.binding().UpdateTovrinParamsMap(p);
  } catch (const VARNMCAException& e) {
    logger().error("updateListsMaxNEvts: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

// Applies the list enable parameter to everything that depends on it: the field choices, the mask,
// the event limit and the timer. It can run in the middle of an acquisition, so it also performs
// the start steps when the channel is already acquiring.
void ListsBox::HandleListModeSettings() {
  logger().debug("HandleListModeSettings");
  if (!channel()) return;
  if (!channel()->getParameter(DATA_PARAM_LIST_ENABLE)) {
    logger().warning("Active Channel doesn't have a parameter named %s", DATA_PARAM_LIST_ENABLE);
    return;
  }
  try {
    const bool on = lists::number(channel(), DATA_PARAM_LIST_ENABLE) != 0;
    EnableListsDefaultData(on);
    if (!on) {
      logger().debug("Lists are not enabled");
      if (listsSaveTimer_->isActive()) listsSaveTimer_->stop();
      logger().debug("HandleListModeSettings ok");
      return;
    }
    logger().debug("Lists are enabled.");
    // Comes after EnableListsDefaultData, which has just written the E and T parameters this mask
    // is built from.
    UpdateListsDataMask();
    if (channel()->hasCoincidence() &&
        lists::number(channel(), PARAM_CH_COINC_NEIGHTRG_ENABLE) != 0) {
      if (!listsCoincNotice_) {
        // A window of its own, freed with the dock.
        listsCoincNotice_ =
            new custom_dialog(panel_.parentWidget(), nullptr, custom_dialog::ListsInCoincidence);
        listsCoincNotice_->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
      }
      // The notice is created once and reused. Its askAgain field decides whether it is shown this
      // time.
      if (static_cast<custom_dialog*>(listsCoincNotice_.data())->askAgain)
        listsCoincNotice_->show();
    }
    updateListsMaxNEvts();
    ModelParameter* mode = channel()->getParameter(DATA_PARAM_LIST_SAVEMODE);
    // Only save mode 2 needs the panel to read events, so in the other modes a running timer is
    // stopped and no local file is prepared.
    if (!mode || int(mode->getValue().number) != 2) {
      if (listsSaveTimer_->isActive()) listsSaveTimer_->stop();
      return;
    }
    if (panel_.appliesToAllChannels())
      ApplyParamToAllChannels(mode, panel_.activeChannel(), panel_.parentWidget());
    // The size choice belongs to the local files, which list mode now makes.
    ui_->comboBox_lists_file_size->setEnabled(true);
    // The run began before lists were switched on, so the steps listsAcquisitionChanged takes at a
    // start are made up for here, in the same order.
    if (lists::codename(channel(), MODEL_PARAM_CH_ACQUISITION_STARTED) ==
        QLatin1String(MODEL_VALUE_TRUE)) {
      CheckListsStartFilename();
      InitListsOutputFile(channel(), true);
      UpdateListsLocalAutosave(true);
    }
    logger().debug("HandleListModeSettings ok");
  } catch (const VARNMCAException& e) {
    logger().error("HandleListModeSettings: %s [ERR %d]", e.message().c_str(), e.code());
    // The error is logged in either case; the dialog is left out when the supervision asks for
    // silence after a loss.
    if (!panel_.supervision().silentAfterLoss(e))
      prompts().critical(panel_.parentWidget(), QStringLiteral("Lists"),
                         exceptionText(QStringLiteral("An error occurred setting list mode:"), e));
  }
}

// Starts or ends the timed saving for all boards at once, as one timer serves every channel. At a
// start it locks the field choices and the file browsing, so that the record layout and target
// stay fixed during the run. At a stop it fetches the remaining events before it unlocks them.
void ListsBox::UpdateListsLocalAutosave(bool acq_starting) {
  logger().debug("UpdateListsLocalAutosave");
  const FlagGuard quiet(panel_.updatingGUI, true);
  QWidget* const locked[] = {ui_->pushButton_BrowseList, ui_->checkBox_E, ui_->checkBox_F,
                             ui_->checkBox_T};
  try {
    if (acq_starting) {
      bool any = false;
      for (Board* b : Model::instance().boards())
        for (const auto& c : b->channels())
          if (c->isConnected() && lists::savesLocally(c.get())) any = true;
      if (!any) return;
      double period = lists::number(channel(), MODEL_PARAM_LIST_AUTOSAVE_PERIOD_LOCAL);
      // Written as a negated comparison so that zero, negative values and NaN all become one
      // second. The corrected value is then stored in the parameter as well.
      if (!(period > 0)) period = 1.0;
      if (ModelParameter* p =
              channel() ? channel()->getParameter(MODEL_PARAM_LIST_AUTOSAVE_PERIOD_LOCAL) : nullptr)
        if (p->currentValue().number != period) p->setValue(period);
      // AdaptListsAutosavePeriod changes only this copy, so the next start begins again from the
      // parameter's period.
      listsPeriod_ = period;
      listsSaveTimer_->stop();
      listsSaveTimer_->start(int(period * 1000.0));
      for (QWidget* w : locked) w->setEnabled(false);
      ui_->comboBox_filenames->setEnabled(false);
      return;
    }
    bool anyList = false, stillAcquiring = false;
    for (Board* b : Model::instance().boards())
      for (const auto& c : b->channels()) {
        if (!c->isConnected() || lists::number(c.get(), DATA_PARAM_LIST_ENABLE) == 0) continue;
        anyList = true;
        if (int(lists::number(c.get(), PARAM_CH_ACQ_RUN)) == 1) stillAcquiring = true;
      }
    // The final reads wait until no connected channel with lists enabled is running; while one
    // still is, the timer goes on.
    if (listsSaveTimer_->isActive() && !stillAcquiring) {
      // What the device gathered up to the stop is read twice over, as
      // the last events may arrive a moment late.
      listsSaveTimer_->stop();
      panel_.clock()->sleepMs(100);
      SaveListsFile();
      panel_.clock()->sleepMs(100);
      SaveListsFile();
      // Stopped once more because SaveListsFile may restart the timer through
      // AdaptListsAutosavePeriod. A final read of 10 events at a period of 0.5 s would set 1 s and
      // start it again.
      listsSaveTimer_->stop();
    }
    if (anyList) {
      for (QWidget* w : locked) w->setEnabled(true);
      ui_->comboBox_filenames->setEnabled(ui_->comboBox_ListMode->currentIndex() == 0);
    }
  } catch (const VARNMCAException& e) {
    listsSaveTimer_->stop();
    listsError(QStringLiteral("Lists"), lists::dataError(e), e.code());
  }
}

// Moves the shared period one step by the size of the last read. Above 40000 events it shortens
// from 1 s to 0.5 s and then to 0.3 s; below 1000 it goes back through 0.5 s to 1 s. Counts in
// between change nothing, which keeps it from swinging, and a period above 1 s is never
// lengthened.
void ListsBox::AdaptListsAutosavePeriod(Channel*, double events) {
  const double cur = listsPeriod_;
  double next = cur;
  if (events > 40000 && cur > 0.3)
    next = cur > 0.5 ? 0.5 : 0.3;
  else if (events < 1000 && cur < 1)
    next = cur < 0.5 ? 0.5 : 1.0;
  // Restarting the timer begins its interval anew, so it is left alone when the period stays the
  // same.
  if (next == cur) return;
  listsPeriod_ = next;
  listsSaveTimer_->stop();
  listsSaveTimer_->start(int(next * 1000.0));
}

// One pass over the connected channels that save locally: read the waiting events, format them in
// memory and append them to the channel's file. It runs on timer ticks and twice directly when a
// run ends.
void ListsBox::SaveListsFile() {
  logger().debug("SaveLists Timer");
  if (listsBoxOpen_) return;
  const std::vector<Board*> boards = Model::instance().boards();
  if (boards.empty()) {
    listsSaveTimer_->stop();
    return;
  }
  const size_t room = LISTS_DATA_MAXLEN > 0 ? size_t(LISTS_DATA_MAXLEN) : 0;
  bool anyListChannel = false;
  try {
    for (Board* b : boards)
      for (const auto& cp : b->channels()) {
        Channel* c = cp.get();
        if (!c->isConnected()) continue;
        if (lists::number(c, DATA_PARAM_LIST_ENABLE) == 0) continue;
        // Set before the save mode is tested, so a channel that keeps its lists on the device also
        // keeps the timer from being stopped at the end of the pass.
        anyListChannel = true;
        if (int(lists::number(c, DATA_PARAM_LIST_SAVEMODE)) != 2) continue;
        std::vector<uint64_t> times(room, 0);
        std::vector<uint16_t> energies(room, 0);
        std::vector<uint32_t> flags(room, 0);
        uint32_t mask = 0, n = 0;
        // The device fills in the mask of delivered fields and the event count along with the
        // buffers. An error ends the whole pass, so channels later in the order are not read this
        // time.
        if (const int rc = VARN_MCA_GetData(c->getHandle(), VARN_MCA_DATA_LISTS, 0x3C8, &mask, &n,
                                            times.data(), energies.data(), flags.data())) {
          logger().error("SaveListsFile: save lists data error %d", rc);
          listsError(tr("Save"),
                     QStringLiteral("Error getting lists data from device: [ERR %1].").arg(rc), rc);
          return;
        }
        // Never past the buffers, whatever the device claims.
        n = uint32_t(std::min<size_t>(n, room));
        // Called before the test for an empty read, so that idle channels lengthen the period too.
        AdaptListsAutosavePeriod(c, double(n));
        if (n == 0) continue;
        ModelParameter* nameParam = c->getParameter(MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL);
        if (!nameParam) continue;
        QString name = QString::fromStdString(nameParam->getValue().toString());
        const bool sca = lists::number(c, PARAM_CH_SCA_ENABLE) != 0;
        const bool ascii = lists::isAscii(c);
        const double limitMb = lists::number(c, MODEL_PARAM_CH_MAX_FILE_SIZE_MB);
        const bool fixed = lists::codename(c, MODEL_PARAM_CH_MAX_LISTS_FILE_SIZE) ==
                               QLatin1String(MODEL_VALUE_FIXED) &&
                           limitMb > 0;
        // Megabytes are counted as 1048576 bytes, so a limit of 0.5 gives 524288.
        const qint64 limit = qint64(limitMb * 1048576.0);
        // List files grow by appending; they are never rewritten whole.
        QFile file(name);
        // Starting from the file's present length makes the limit cover what earlier passes wrote.
        // If the file does not open, the events are still formatted but no write takes place.
        qint64 size = file.open(QIODevice::WriteOnly | QIODevice::Append) ? file.size() : 0;
        QByteArray out;
        for (uint32_t i = 0; i < n; ++i) {
          const uint32_t saved = savedListFlags(flags[i], sca);
          const int before = out.size();
          if (ascii)
            appendListsTextRow(out, mask, times[i], energies[i], saved);
          else
            appendListsBinaryRecord(out, mask, times[i], energies[i], saved);
          // Counts the bytes on disk plus those still waiting in out, so the limit can be tested
          // without writing each record on its own.
          size += out.size() - before;
          // Reaching the limit exactly does not start a new part. With a limit of 1048576 and a
          // size of 1048570, a record of 6 bytes stays within it, while one of 10 bytes gives
          // 1048580 and closes the part.
          if (fixed && size > limit) {
            // The record that went past the limit stays; the next part
            // starts with the following one, without a header.
            if (file.isOpen()) file.write(out);
            out.clear();
            file.close();
            name = NextListsFileName(name, c, false);
            // QFile must be closed before its name is changed, hence the close above.
            file.setFileName(name);
            // A part that cannot be opened loses its records, as the first does.
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            size = 0;
            // Stored so that the next pass appends to this part and not to the full one. The name
            // field on the page follows only when this is the active channel.
            nameParam->setValue(name.toStdString());
            if (c == channel()) {
              ui_->lineEdit_ListOutDir->setText(name);
              panel_.binding().UpdateTovrinParamsMap(nameParam);
            }
          }
        }
        // Writes what has gathered since the last change of part, or the whole read when there was
        // none.
        if (file.isOpen()) file.write(out);
        file.close();
      }
  } catch (const VARNMCAException& e) {
    listsSaveTimer_->stop();
    listsError(QStringLiteral("Lists"), lists::dataError(e), e.code());
    return;
  }
  // With no connected channel left that has lists enabled, further ticks would find nothing to
  // read.
  if (!anyListChannel) listsSaveTimer_->stop();
}

}  // namespace VARN
