/*
 * Manages a list of named register settings, each with address, mask, value and default, and
 * writes them to the board. customParams_ is the central copy: the table, the XML file in the home
 * directory and the settings sections are filled from it, and SetCustomParams is the one way from
 * it to a register. loadHomeFile has to fill the list before the first refresh with a board,
 * because that refresh uses up the single automatic apply. Later writes come from the switch, the
 * edit buttons, an imported file or a settings load.
 */
#include "CustomParamsPage.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QXmlStreamWriter>

#include "Board.h"
#include "BoardCommands.h"
#include "BoardSupervision.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "CustomDialog.h"
#include "DocumentBinding.h"
#include "HarlinAdminRecords.h"
#include "ModelParameter.h"
#include "PanelRights.h"
#include "PanelValues.h"
#include "Prompts.h"
#include "SettingsFileParse.h"
#include "SettingsFiles.h"
#include "ui_CustomParamsPage.h"
#include "UserRights.h"
#include "VelotraFileIo.h"

namespace VARN {

using panel::tr;

namespace {

// Lower case without a prefix, so 255 becomes "ff". The table and the XML file share this form,
// and SaveParam reads the cells back as hexadecimal.
QString hex(uint32_t v) { return QString::number(v, 16); }

// 4 * 1048576 = 4194304 bytes, the size limit handed to readRegularFile.
constexpr size_t kCustomFileMax = 4u << 20;

// The word DEFAULT stands for the home file; any other text is used as a path unchanged.
QString resolved(const QString& path) {
  return path == QLatin1String("DEFAULT") ? CustomParamsPage::customParamsHomeFile() : path;
}

}  // namespace

CustomParamsPage::CustomParamsPage(DeviceControlDockWidget& panel)
    : panel_(panel), ui_(std::make_unique<::Ui::CustomParamsPage>()) {
  ui_->setupUi(this);
  ui_->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

CustomParamsPage::~CustomParamsPage() = default;

void CustomParamsPage::loadHomeFile() {
  ReadCustomParamsFile(true, QStringLiteral("DEFAULT"));
  // The tick is set with signals on, unlike in showCustomSettingsOn. An empty list leaves the
  // switch alone.
  if (!customParams_.empty()) ui_->groupBox_custom_params->setChecked(true);
  FillCustomParamsTable();
}

bool CustomParamsPage::customSettingsOn() const { return ui_->groupBox_custom_params->isChecked(); }

QWidget* CustomParamsPage::customSwitch() const { return ui_->groupBox_custom_params; }

void CustomParamsPage::showCustomSettingsOn() {
  // Only shows the state. settingsLoadEnded applies and saves the list itself, and a signal from
  // here could start the same work again through the switch.
  const QSignalBlocker block(ui_->groupBox_custom_params);
  ui_->groupBox_custom_params->setEnabled(true);
  ui_->groupBox_custom_params->setChecked(true);
}

void CustomParamsPage::customSettingsSwitched(bool on) {
  Board* board = panel_.activeBoard();
  if (on) {
    // With an empty list nothing is written or saved, and the board is not marked as having custom
    // settings.
    if (!customParams_.empty()) {
      ApplyCustomParams();
      SaveCustomParamsFile(QStringLiteral("DEFAULT"));
      if (board) board->setCustomSettingsActive(true);
    }
    customEditing_ = false;
    ui_->pushButton_delete_param->setEnabled(false);
    ui_->pushButton_edit_param->setEnabled(false);
    ui_->pushButton_save_new_param->setEnabled(false);
  } else {
    // The list itself stays in memory: the registers get their defaults and the home file is
    // emptied, but switching on again applies and saves the same entries.
    ResetCustomParams();
    DeleteCustomParamsFile();
    if (board) board->setCustomSettingsActive(false);
  }
}

void CustomParamsPage::setAcquisitionIdle(bool idle) {
  ui_->groupBox_custom_params->setEnabled(idle);
}

// A write the device refused leaves the record and the document as they
// were: they must not claim a register content the board does not hold.
bool CustomParamsPage::SetCustomParams(CustomParam p) {
  // Returns true only when the register was written. DeleteCustomParam relies on this to decide
  // whether an entry may go.
  if (!panel_.activeBoard()) return false;
  // A custom parameter may sit on one of the supply's registers: without
  // the full HV right nothing is written (the refusal goes to the log book).
  if (!requireRight(UserAction::DetectorHv, panel_.parentWidget(), RightRefusal::Quiet)) {
    logger().warning("SetCustomParams: %s not written without the HV right",
                     p.name().toUtf8().constData());
    return false;
  }
  // The result tells whether a run was stopped here. Only then is it started again at the end, so
  // an acquisition that was idle stays idle.
  const bool stopped = panel_.activeBoard()->HandleAcqRunStatus("FALSE");
  int32_t rc = 0;
  const bool written =
      writeRegisterMasked(panel_.activeBoard(), p.registerAddress(), p.value(), p.bitMask(), &rc);
  // A register may stand behind any setting the panel shows; even a refused
  // write may have changed some, so the next page change reads them again.
  panel_.supervision().noteRegistersWritten();
  if (!written) {
    logger().error("WriteRegister: An error occurred writing register:  [ERR %d]", rc);
    // A refusal that noteLoadRefusal takes up opens no box of its own, so a long list of refused
    // registers need not bring one box each. The log has the error either way.
    if (!panel_.settingsFiles().noteLoadRefusal(
            QStringLiteral("%1 (register %2) [ERR %3]")
                .arg(p.settingsKey(), QString::number(p.registerAddress(), 16))
                .arg(rc)))
      prompts().critical(panel_.parentWidget(), tr("Register write"),
                         tr("An error occurred writing FPGA register %1: [ERR %2]")
                             .arg(p.registerAddress())
                             .arg(rc));
  } else if (panel_.binding().record()) {
    // Stored by key, so writing the same parameter again replaces its entry.
    panel_.binding().record()->customSettings[p.settingsKey()] = p.toSettingsString();
    panel_.binding().pushRecord("SetCustomParams");
  }
  // Also reached after a refused write, so a run that was stopped goes on without the new value.
  if (stopped) panel_.activeBoard()->HandleAcqRunStatus("TRUE");
  return written;
}

void CustomParamsPage::ApplyCustomParams() {
  try {
    // The loop runs over a copy, so a change of customParams_ during SetCustomParams cannot
    // invalidate it. A refused entry does not stop the ones after it; an exception does.
    for (const CustomParam& p : std::vector<CustomParam>(customParams_)) SetCustomParams(p);
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred loading custom parameters:  %s [ERR %d]", e.message().c_str(),
                   e.code());
    prompts().critical(panel_.parentWidget(), tr("Pre Amp"),
                       tr("An error occurred loading custom parameters (see log for details.)"));
  }
}

void CustomParamsPage::ResetCustomParams() {
  try {
    for (const CustomParam& p : std::vector<CustomParam>(customParams_)) {
      // The default goes into a copy. The entry in the list keeps its own value, ready for the
      // next time the settings are switched on.
      CustomParam reset = p;
      reset.setValue(p.defaultValue());
      SetCustomParams(reset);
      // Has to follow SetCustomParams, which has just recorded the default under this key;
      // removing the entry earlier would leave it in the document.
      if (panel_.binding().record())
        panel_.binding().record()->customSettings.remove(p.settingsKey());
    }
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred resetting custom parameters:  %s [ERR %d]",
                   e.message().c_str(), e.code());
    prompts().critical(panel_.parentWidget(), tr("Pre Amp"),
                       tr("An error occurred resetting custom parameters (see log for details.)"));
  }
  // The removals above change only the record in memory; this one call passes them on together,
  // even when an exception ended the loop early.
  panel_.binding().pushRecord("ResetCustomParams");
}

// The list kept from the last run reaches the board at the first refresh
// with a device, and only then: later refreshes must not undo what the
// user changed on the page since.
void CustomParamsPage::applyCustomParamsOnce() {
  if (customApplied_ || !panel_.activeBoard()) return;
  // Set before the first write, so that a failure is not tried again at each later refresh.
  customApplied_ = true;
  try {
    if (ModelParameter* on = panel_.activeBoard()->getParameter(MODEL_PARAM_CUSTOM_PARAMS_ENABLE))
      on->setValue(ui_->groupBox_custom_params->isChecked() ? 1.0 : 0.0);
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred enabling/disabling custom settings: %s [ERR %d]",
                   e.message().c_str(), e.code());
  }
  ApplyCustomParams();
}

void CustomParamsPage::dropUserParamEntry(const QString& name, const char* who) {
  if (!panel_.binding().record()) return;
  // Builds the key from the bare name, with the prefix that appendCustomEntry cuts off when it
  // reads an entry.
  panel_.binding().record()->customSettings.remove(QStringLiteral("USERPARAM_") + name);
  panel_.binding().pushRecord(who);
}

QString CustomParamsPage::customParamsHomeFile() {
  return QDir::homePath() + QStringLiteral("/custom_parameters.xml");
}

// The file is read whole and parsed (SettingsFileParse.h) before anything
// of it is kept: a file that is not whole XML is taken whole or not at all,
// and blocks it cannot take are counted and the user told.
bool CustomParamsPage::ReadCustomParamsFile(bool replace, const QString& path) {
  const QString file = resolved(path);
  const QFileInfo info(file);
  // A missing or empty file counts as success and returns before the list is cleared, so the old
  // entries stay even with replace set.
  if (!info.exists() || info.size() == 0) return true;
  std::string bytes, error;
  if (!velotra::readRegularFile(QFile::encodeName(file).toStdString(), kCustomFileMax, &bytes,
                                &error)) {
    prompts().critical(
        panel_.parentWidget(), tr("XML file"),
        tr("%1\nNo custom parameter was loaded.").arg(QString::fromStdString(error)));
    return false;
  }
  const ParsedCustomParams parsed = parseCustomParamsFile(QByteArray::fromStdString(bytes));
  if (!parsed.xmlError.isEmpty()) {
    prompts().critical(panel_.parentWidget(), tr("XML file"),
                       tr("%1 is not complete or not well formed at line %2: %3\nNo custom "
                          "parameter was loaded.")
                           .arg(QDir::toNativeSeparators(file))
                           .arg(parsed.xmlErrorLine)
                           .arg(parsed.xmlError));
    return false;
  }
  // Clearing waits until the file has been read and parsed, so a broken file costs no entries.
  // Without replace the new entries go to the end of the list and are not merged by name.
  if (replace) customParams_.clear();
  customParams_.insert(customParams_.end(), parsed.params.begin(), parsed.params.end());
  if (parsed.skipped)
    prompts().warning(panel_.parentWidget(), tr("custom settings"),
                      tr("%1 incomplete or invalid custom parameter entries of %2 were skipped.")
                          .arg(parsed.skipped)
                          .arg(QDir::toNativeSeparators(file)));
  return true;
}

bool CustomParamsPage::SaveCustomParamsFile(const QString& fname) {
  const QString file = resolved(fname);
  // The XML is built in memory and handed over in one call, so the file on disk is not touched
  // before the document is whole.
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("CUSTOM_PARAMS"));
  for (const CustomParam& p : customParams_) {
    // The name becomes part of an element name, so a space or a bracket in it would spoil the XML.
    // SaveParam and appendCustomEntry therefore refuse names that fail isValidName.
    xml.writeStartElement(QStringLiteral("PARAM_") + p.name());
    xml.writeTextElement(QStringLiteral("REGADDR"), hex(p.registerAddress()));
    xml.writeTextElement(QStringLiteral("BITMASK"), hex(p.bitMask()));
    xml.writeTextElement(QStringLiteral("VALUE"), hex(p.value()));
    xml.writeTextElement(QStringLiteral("DEFAULT"), hex(p.defaultValue()));
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  std::string error;
  if (!velotra::replaceFile(QFile::encodeName(file).toStdString(), out.constData(),
                            size_t(out.size()), &error)) {
    logger().error("SaveCustomParamsFile: %s", error.c_str());
    prompts().critical(
        panel_.parentWidget(), tr("custom settings"),
        tr("Custom settings could not be saved: %1").arg(QString::fromStdString(error)));
    return false;
  }
  return true;
}

void CustomParamsPage::LoadCustomParamsFile() {
  if (!panel_.rights().requireControlRight(ui_->groupBox_custom_params)) return;
  const QString file =
      prompts().openFileName(panel_.parentWidget(), tr("Load custom parameters file"),
                             QDir::currentPath(), QStringLiteral("XML files (*.xml)"));
  // A cancelled dialog and an unreadable file both end here, before any register is written.
  if (file.isEmpty() || !ReadCustomParamsFile(false, file)) return;
  // Writes the whole list, the earlier entries included, not only those just added.
  ApplyCustomParams();
  FillCustomParamsTable();
}

void CustomParamsPage::ExportCustomParamsFile() {
  const QString file =
      prompts().saveFileName(panel_.parentWidget(), tr("Save custom parameters file"),
                             QDir::currentPath(), QStringLiteral("XML files (*.xml)"));
  if (file.isEmpty()) return;
  if (SaveCustomParamsFile(file))
    prompts().information(panel_.parentWidget(), tr("custom settings"),
                          tr("Custom settings saved to file."));
}

void CustomParamsPage::DeleteCustomParamsFile() {
  std::string error;
  // The file is emptied, not removed. ReadCustomParamsFile takes a size of 0 as having nothing to
  // load, so the next start finds no entries.
  if (!velotra::replaceFile(QFile::encodeName(customParamsHomeFile()).toStdString(), "", 0, &error))
    logger().error("DeleteCustomParamsFile: %s", error.c_str());
}

void CustomParamsPage::FillCustomParamsTable() {
  QTableWidget* t = ui_->tableWidget;
  // Filling the cells would otherwise emit change signals for each of them.
  const QSignalBlocker block(t);
  t->setRowCount(0);
  // Row n shows customParams_[n]. SaveParam depends on this order when it looks up an edited row
  // in the list.
  for (const CustomParam& p : customParams_) {
    const int row = t->rowCount();
    t->insertRow(row);
    t->setItem(row, 0, new QTableWidgetItem(p.name()));
    t->setItem(row, 1, new QTableWidgetItem(hex(p.registerAddress())));
    t->setItem(row, 2, new QTableWidgetItem(hex(p.bitMask())));
    t->setItem(row, 3, new QTableWidgetItem(hex(p.value())));
    t->setItem(row, 4, new QTableWidgetItem(hex(p.defaultValue())));
  }
  // Ends the editing that AddCustomParam or EditParam allowed; any typed text not yet saved was
  // dropped with the rows above.
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void CustomParamsPage::AddCustomParam() {
  if (!panel_.rights().requireControlRight(ui_->groupBox_custom_params)) return;
  QTableWidget* t = ui_->tableWidget;
  // The new row goes to the end and exists only in the table until it is saved: SaveParam takes
  // the last row when no edit is under way.
  const int row = t->rowCount();
  t->insertRow(row);
  t->setEditTriggers(QAbstractItemView::DoubleClicked);
  auto* unknown = new QTableWidgetItem(QStringLiteral("unknown"));
  unknown->setTextAlignment(Qt::AlignCenter);
  // The default of a new parameter cannot be typed: SaveParam reads it from the register and fills
  // the cell.
  unknown->setFlags(unknown->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsEnabled));
  t->setItem(row, 4, unknown);
  // Only saving is left open, so a second unsaved row cannot be started and SaveParam finds the
  // right one.
  ui_->pushButton_new_param->setEnabled(false);
  ui_->pushButton_save_new_param->setEnabled(true);
  ui_->pushButton_edit_param->setEnabled(false);
  ui_->pushButton_delete_param->setEnabled(false);
  t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void CustomParamsPage::EditParam() {
  if (customParams_.empty() || !ui_->tableWidget->currentItem()) return;
  ui_->tableWidget->setEditTriggers(QAbstractItemView::DoubleClicked);
  ui_->pushButton_edit_param->setEnabled(false);
  ui_->pushButton_delete_param->setEnabled(false);
  ui_->pushButton_new_param->setEnabled(false);
  ui_->pushButton_save_new_param->setEnabled(true);
  // Tells SaveParam to take the current row and its typed default, instead of the last row and a
  // default read from the board.
  customEditing_ = true;
}

void CustomParamsPage::ParamSelectedChanged() {
  // During an edit the selection may move, but that must not reopen the buttons EditParam has
  // locked.
  if (customParams_.empty() || customEditing_) return;
  ui_->pushButton_edit_param->setEnabled(true);
  ui_->pushButton_delete_param->setEnabled(true);
}

// Cells that are no hexadecimal number, and a default the board could not
// give, refuse the row: neither may reach the register as a made-up 0.
void CustomParamsPage::SaveParam() {
  if (!panel_.rights().requireControlRight(ui_->groupBox_custom_params)) return;
  QTableWidget* t = ui_->tableWidget;
  int row = -1;
  if (customEditing_) {
    // The row to be saved is gone, so the edit ends with nothing written.
    if (customParams_.empty() || !t->currentItem()) {
      customEditing_ = false;
      return;
    }
    row = t->currentRow();
  } else {
    if (t->rowCount() == 0) return;
    row = t->rowCount() - 1;
  }
  // Returns nothing, so "return error(...)" below tells the user and leaves SaveParam in one step,
  // before the list or a register has changed.
  auto error = [&](const char* text) {
    prompts().critical(panel_.parentWidget(), tr("Error"), tr(text));
  };
  QTableWidgetItem* nameCell = t->item(row, 0);
  if (!nameCell || nameCell->text().isEmpty()) return error("Enter a valid parameter name!");
  const QString name = nameCell->text().trimmed();
  if (!CustomParam::isValidName(name))
    return error("Parameter names may hold only letters, digits, \"_\", \"-\" and \".\".");
  // Register, mask and value, in the order of table columns 1 to 3; refusals follows the same
  // order, so one index serves the cell, the number and the message.
  uint32_t numbers[3] = {0, 0, 0};
  const char* const refusals[3] = {"Enter a valid register number!", "Enter a valid mask value!",
                                   "Enter a valid parameter value!"};
  for (int c = 0; c < 3; ++c) {
    QTableWidgetItem* cell = t->item(row, c + 1);
    if (!cell || !parseRegisterHexText(cell->text(), &numbers[c], 8)) return error(refusals[c]);
  }
  CustomParam p(name, numbers[0], numbers[1]);
  p.setValue(numbers[2]);
  if (customEditing_) {
    uint32_t def = 0;
    QTableWidgetItem* cell = t->item(row, 4);
    if (!cell || !parseRegisterHexText(cell->text(), &def, 8))
      return error("Enter a valid default value!");
    p.setDefault(def);
  } else {
    uint32_t def = 0;
    int32_t rc = 0;
    // The default has to be read before SetCustomParams changes the register; read afterwards, it
    // could be the new value, and a reset would restore nothing. A failed read saves nothing, and
    // the row stays for another try.
    if (!readRegisterValue(panel_.activeBoard(), p.registerAddress(), &def, &rc)) {
      logger().error("ReadRegister: An error occurred reading register:  [ERR %d]", rc);
      prompts().critical(panel_.parentWidget(), tr("Register read"),
                         tr("An error occurred reading FPGA register %1: [ERR %2]")
                             .arg(p.registerAddress())
                             .arg(rc));
      return;
    }
    p.setDefault(def);
    if (QTableWidgetItem* cell = t->item(row, 4)) cell->setText(hex(def));
  }
  if (customEditing_) {
    // An edit may change the numbers but not the name, because the name is the key in the
    // document. Filling the table again brings back the stored name.
    if (size_t(row) >= customParams_.size() || customParams_[size_t(row)].name() != name) {
      error("Parameter name cannot be modified!");
      FillCustomParamsTable();
      return;
    }
    auto it = std::find_if(customParams_.begin(), customParams_.end(),
                           [&](const CustomParam& c) { return c.name() == name; });
    if (it != customParams_.end()) {
      *it = p;
      // The old entry leaves the document before the write. SetCustomParams puts the new one in
      // only if the board takes it, so a refused edit leaves no entry at all.
      dropUserParamEntry(name, "SaveParam");
      FillCustomParamsTable();
    }
    customEditing_ = false;
  } else {
    // The entry joins the list before the write and is saved below even if the board refuses it,
    // so a later apply tries it again.
    customParams_.push_back(p);
  }
  try {
    SetCustomParams(p);
  } catch (const VARNMCAException& e) {
    logger().error("SaveParam: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(
        panel_.parentWidget(), tr("Register write"),
        QStringLiteral("%1 [ERR %2]").arg(QString::fromStdString(e.message())).arg(e.code()));
  }
  SaveCustomParamsFile(QStringLiteral("DEFAULT"));
  // Back to the state before adding or editing. Edit and delete stay locked until a row is
  // selected, when ParamSelectedChanged opens them.
  ui_->pushButton_new_param->setEnabled(true);
  ui_->pushButton_save_new_param->setEnabled(false);
  ui_->pushButton_edit_param->setEnabled(false);
  ui_->pushButton_delete_param->setEnabled(false);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void CustomParamsPage::DeleteCustomParam() {
  if (!panel_.rights().requireControlRight(ui_->groupBox_custom_params)) return;
  QTableWidget* t = ui_->tableWidget;
  if (customParams_.empty() || !t->currentItem()) return;
  QTableWidgetItem* nameCell = t->item(t->currentRow(), 0);
  if (!nameCell) return;
  const QString name = nameCell->text();
  auto it = std::find_if(customParams_.begin(), customParams_.end(),
                         [&](const CustomParam& c) { return c.name() == name; });
  if (it != customParams_.end()) {
    // The register gets its default back before the entry is dropped, since the default is known
    // only from the entry.
    CustomParam reset = *it;
    reset.setValue(reset.defaultValue());
    bool restored = false;
    try {
      restored = SetCustomParams(reset);
    } catch (const VARNMCAException& e) {
      logger().error("DeleteCustomParam: %s [ERR %d]", e.message().c_str(), e.code());
      prompts().critical(
          panel_.parentWidget(), tr("Register write"),
          QStringLiteral("%1 [ERR %2]").arg(QString::fromStdString(e.message())).arg(e.code()));
    }
    // The row stays while its register could not be put back.
    if (!restored) return;
    customParams_.erase(it);
    // The successful reset has just recorded the default as a custom setting, so the document's
    // entry is removed after it.
    dropUserParamEntry(name, "DeleteCustomParams");
    FillCustomParamsTable();
    SaveCustomParamsFile(QStringLiteral("DEFAULT"));
  }
  // Locked until another row is selected, even if the name was not found in the list.
  ui_->pushButton_delete_param->setEnabled(false);
  ui_->pushButton_edit_param->setEnabled(false);
  if (customParams_.empty()) ui_->pushButton_save_new_param->setEnabled(false);
}
void CustomParamsPage::followCustomSwitch() {
  if (customSettingsOn()) {
    custom_dialog* ask = panel_.supervision().notice(custom_dialog::AdvancedSettings);
    if (ask->askAgain) {
      // Set to false before the dialog opens, so closing it without an answer counts as a no.
      ask->answer = false;
      prompts().exec(ask);
      if (!ask->answer) {
        // Nothing has been applied yet, so a refusal only takes the tick back, through the panel's
        // controls.
        panel_.throughControls([&] { ui_->groupBox_custom_params->setChecked(false); });
        return;
      }
    }
    panel_.supervision().showCustomSettings(true);
    customSettingsSwitched(true);
  } else {
    panel_.supervision().showCustomSettings(false);
    customSettingsSwitched(false);
  }
}

void CustomParamsPage::afterWrite(ModelParameter* p) {
  if (panel::isParam(p, panel_.activeBoard(), MODEL_PARAM_CUSTOM_PARAMS_ENABLE))
    followCustomSwitch();
}

void CustomParamsPage::refresh() {
  if (panel_.activeChannel()) {
    Board* board = panel_.activeBoard();
    // A board marked as having custom settings goes through the whole switch at a refresh,
    // question and register writes included; on any other board the warning line is emptied.
    if (board && board->customSettingsActive()) {
      try {
        followCustomSwitch();
      } catch (const VARNMCAException& e) {
        logger().error("refreshing the custom settings: %s [ERR %d]", e.message().c_str(),
                       e.code());
        // The error is logged in either case; the box is left out when silentAfterLoss takes the
        // exception.
        if (!panel_.supervision().silentAfterLoss(e))
          prompts().critical(panel_.parentWidget(), panel::trPanel("Device settings"),
                             panel::trPanel("An error occurred updating the settings: %1 [ERR %2]")
                                 .arg(QString::fromStdString(e.message()))
                                 .arg(e.code()));
      }
    } else {
      panel_.supervision().setWarning(QString());
    }
  }
  // Also called without an active channel; its own flag and the test for a board limit it to one
  // run.
  applyCustomParamsOnce();
}

bool CustomParamsPage::mayLoadCustomParams() {
  // Runs for each custom entry of a settings file, so the log line depends on the answer of
  // noteSkipped and need not repeat for each of them.
  if (panel_.rights().userMay(ui_->groupBox_custom_params)) return true;
  if (panel_.settingsFiles().noteSkipped(QStringLiteral("custom parameters")))
    logger().warning("LoadSettings: custom parameters not loaded: the user may not change them.");
  return false;
}

bool CustomParamsPage::appendCustomEntry(const QString& key, const QString& value) {
  // USERPARAM_ has 10 characters, so "USERPARAM_gain" gives "gain".
  const QString name = key.mid(10);
  uint32_t reg = 0, mask = 0, v = 0, def = 0;
  // Both the name and the four numbers must be readable, or the entry is dropped whole; nothing is
  // filled in for a missing part.
  if (!CustomParam::isValidName(name) ||
      !CustomParam::parseSettingsString(value, &reg, &mask, &v, &def)) {
    logger().warning("LoadSettings: custom parameter entry %s \"%s\" skipped.",
                     key.toUtf8().constData(), value.toUtf8().constData());
    return false;
  }
  CustomParam p(name, reg, mask);
  p.setDefault(def);
  p.setValue(v);
  // Only joins the list here. The register is written when settingsLoadEnded applies the list
  // after the load.
  appendCustomParam(p);
  return true;
}

bool CustomParamsPage::applySettingsEntry(const SettingsEntry& e, SettingsLoad& load) {
  // Map entries whose key starts with USER are treated like custom ones. The result false leaves
  // an entry to others, true means it was dealt with here.
  const bool mapEntry = e.kind == SettingsEntry::Map && e.key.startsWith(QLatin1String("USER"));
  if (e.kind != SettingsEntry::CustomReset && e.kind != SettingsEntry::Custom && !mapEntry)
    return false;
  // Without the right the entry still counts as dealt with; it is just not loaded.
  if (!mayLoadCustomParams()) return true;
  if (e.kind == SettingsEntry::CustomReset) {
    // Empties the list, so this entry must come before the custom ones it introduces. It also
    // raises customLoaded, without which settingsLoadEnded ignores what was appended.
    clearCustomParams();
    if (e.target == 1 && panel_.activeBoard()) panel_.activeBoard()->setCustomSettingsActive(true);
    load.customLoaded = true;
  } else {
    appendCustomEntry(e.key, e.value);
  }
  return true;
}

// Every text file has its custom section, empty or not: an empty one must
// not put the panel into custom settings.
void CustomParamsPage::settingsLoadEnded(SettingsLoad& load) {
  if (!load.customLoaded || customParams_.empty()) return;
  Board* board = panel_.activeBoard();
  // A failure to set the enable parameter is only logged; the list is still shown, applied and
  // saved.
  try {
    if (board)
      if (ModelParameter* on = board->getParameter(MODEL_PARAM_CUSTOM_PARAMS_ENABLE))
        on->setValue(1.0);
  } catch (const VARNMCAException& e) {
    logger().error("LoadSettings: custom parameters enable: %s [ERR %d]", e.message().c_str(),
                   e.code());
  }
  showCustomSettingsOn();
  panel_.supervision().setWarning(QStringLiteral("Warning: custom settings are active "));
  if (board) board->setCustomSettingsActive(true);
  FillCustomParamsTable();
  // The one place where a settings load writes the registers, with the list complete.
  ApplyCustomParams();
  // Makes the loaded list the home file too, so the next start begins with it.
  SaveCustomParamsFile(QStringLiteral("DEFAULT"));
}

void CustomParamsPage::addSettingsSections(SettingsSections& sections) const {
  // Uses the same key and text form that SetCustomParams stores in the document's record.
  for (const CustomParam& c : customParams_)
    sections.custom.emplace_back(c.settingsKey(), c.toSettingsString());
}

void CustomParamsPage::settingsReplaced(SettingsReplaced how) {
  // Loading defaults does not switch custom settings off here, so the warning is put up again
  // while the switch is on.
  if (how == SettingsReplaced::DefaultsLoaded && customSettingsOn())
    panel_.supervision().setWarning(panel::tr("Warning: custom settings are active "));
}

}  // namespace VARN
