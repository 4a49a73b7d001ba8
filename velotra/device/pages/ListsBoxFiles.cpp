// The local list-mode files of the device panel: their names and numbered
// parts, the header written when a file is prepared, and the binary and
// text layouts of one event.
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
#include "VelotraFileIo.h"
#include "ui_ListsBox.h"

namespace VARN {

// ------------------------------------------------------------- helpers

namespace lists {

// A null channel or an absent parameter gives an empty string, so callers can compare the result
// with a model value without checks of their own; the comparison is then simply false.
QString codename(Channel* c, const char* codename) {
  ModelParameter* p = c ? c->getParameter(codename) : nullptr;
  return p ? QString::fromStdString(p->getValue().codename) : QString();
}

// An absent parameter reads as 0.0, which callers cannot tell from a stored zero.
double number(Channel* c, const char* codename) {
  ModelParameter* p = c ? c->getParameter(codename) : nullptr;
  return p ? p->getValue().number : 0.0;
}

// Whatever is not the ASCII codename counts as binary, an absent parameter included, so
// extension() then gives ".bin".
bool isAscii(Channel* c) {
  return codename(c, MODEL_PARAM_LIST_SAVEMODE) == QLatin1String(MODEL_VALUE_SAVEMODE_FILE_ASCII);
}

QString extension(Channel* c) {
  return isAscii(c) ? QStringLiteral(".txt") : QStringLiteral(".bin");
}

// The device name goes into a file name: anything but letters, digits and
// a few marks becomes "_", so that it cannot leave the folder.
QString safeName(const std::string& name) {
  // Works character by character: "A/b c" becomes "A_b_c". Letters and digits are meant in the
  // Unicode sense, so accented letters stay.
  QString out = QString::fromStdString(name);
  for (QChar& ch : out)
    if (!(ch.isLetterOrNumber() || ch == QLatin1Char('-') || ch == QLatin1Char('_') ||
          ch == QLatin1Char('.')))
      ch = QLatin1Char('_');
  // Dots pass the loop above, so "." and ".." would still name folders; these and the empty name
  // are replaced as a whole.
  if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
    out = QStringLiteral("device");
  return out;
}

// Gives for example "X_SN_12data_ch0", or an empty string without a board. The "_ch" tag with the
// index must stay at the end: NextListsFileName and CheckListsStartFilename split the name there
// to find the part number.
QString fileStem(Channel* c) {
  Board* b = c ? c->getBoard() : nullptr;
  if (!b) return QString();
  return safeName(b->info().modelName) + QStringLiteral("_SN_") +
         QString::number(int32_t(b->info().serial)) + QStringLiteral("data_ch") +
         QString::number(c->getIndex());
}

// The folder keeps its closing slash, so folder + file gives the path back unchanged. Without a
// slash lastIndexOf returns -1, the folder is empty and the whole text is the file.
void splitPath(const QString& path, QString* folder, QString* file) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  *folder = path.left(slash + 1);
  *file = path.mid(slash + 1);
}

// Either of the two start modes counts; InitListsOutputFile prepares such channels along with the
// one it is asked for.
bool isSynchronised(Channel* c) {
  const QString mode = codename(c, MODEL_PARAM_CH_STARTMODE);
  return mode == QLatin1String(MODEL_VALUE_SW_SYNCHRO) || mode == QLatin1String(MODEL_VALUE_SYNC);
}

// Both conditions are needed: lists enabled, and the save mode with the numeric value 2. An absent
// parameter reads as 0 and so means no local saving.
bool savesLocally(Channel* c) {
  return number(c, DATA_PARAM_LIST_ENABLE) != 0 && int(number(c, DATA_PARAM_LIST_SAVEMODE)) == 2;
}

// Logs the error and returns the same wording for a message box; showing it is left to the caller.
QString dataError(const VARNMCAException& e) {
  logger().error("An error occurred getting lists data from device: %s [ERR %d]",
                 e.message().c_str(), e.code());
  return QStringLiteral("An error occurred getting lists data from device: %1 [ERR %2].")
      .arg(QString::fromStdString(e.message()))
      .arg(e.code());
}

}  // namespace lists

// ------------------------------------------------------------- formats

// ------------------------------------------------------------- names

QByteArray ListsBox::listsBinaryHeader(uint32_t mask) {
  // The mask's bits are not copied but moved: time tag 1 becomes 8, while energy 2 and flags 4
  // keep their values. A mask of 7 gives the byte 0x0e, a mask of 3 gives 0x0a, and a mask of 0
  // still writes one zero byte.
  char h = 0;
  if (mask & 1) h |= 8;
  if (mask & 2) h |= 2;
  if (mask & 4) h |= 4;
  return QByteArray(1, h);
}

QByteArray ListsBox::listsTextHeader(uint32_t mask) {
  QByteArray out;
  // The legend is written only when flags are saved, ahead of the column titles. The titles follow
  // the order in which appendListsTextRow writes its columns.
  if (mask & 4) {
    out +=
        "#Note: event flags are printed as hexadecimal numbers, here is the meaning of every bit "
        "when set to 1:\r\n";
    // A text's place in this array is its bit number in the word from savedListFlags, so the two
    // must change together, as must the count of 9 in the loop below.
    static const char* const bits[] = {
        "event saturated the input dynamics",
        "event energy saturated",
        "pile-up event",
        "event occurred during saturation inhibit",
        "event energy is outside the SCA interval (only if SCA is enabled)",
        "first event after a deadtime",
        "first event after a timestamp reset",
        "first event after a timestamp rollover",
        "fake event"};
    for (int i = 0; i < 9; ++i)
      out += "#\tbit " + QByteArray::number(i) + "  -> " + bits[i] + "\r\n";
    out += "\r\n";
  }
  if (mask & 1) out += "#Timetag (us)";
  if (mask & 2) out += "\t\tEnergy (channels)";
  if (mask & 4) out += "\t\tFlags";
  out += "\r\n\r\n";
  return out;
}

uint32_t ListsBox::savedListFlags(uint32_t raw, bool scaEnabled) {
  struct Bit {
    int saved, raw;
  };
  // Each pair gives the saved bit and the raw bit it comes from. Raw 0x401 has bits 10 and 0 set,
  // which become saved bits 0 and 5, so the result is 0x21. Raw bits without an entry are dropped.
  static const Bit map[] = {{0, 10}, {1, 7}, {2, 15}, {3, 18}, {5, 0}, {6, 2}, {7, 1}, {8, 3}};
  uint32_t out = 0;
  for (const Bit& b : map)
    if (raw & (1u << b.raw)) out |= 1u << b.saved;
  // Saved bit 4 is kept out of the table because it has a second condition: raw bit 17 counts only
  // while the SCA is enabled.
  if (scaEnabled && (raw & (1u << 17))) out |= 1u << 4;
  return out;
}

void ListsBox::appendListsBinaryRecord(QByteArray& out, uint32_t mask, uint64_t time,
                                       uint16_t energy, uint32_t saved) {
  // Writes the highest byte first whatever the machine's own byte order: an energy of 0x1234 goes
  // out as 0x12, 0x34.
  auto put = [&out](uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.append(char((v >> (8 * i)) & 0xff));
  };
  // Fields have no separators or tags, so a reader needs the header byte to know which are
  // present. The order is fixed, and a record with all three takes 8 + 2 + 4 = 14 bytes.
  if (mask & 1) put(time, 8);
  if (mask & 2) put(energy, 2);
  if (mask & 4) put(saved & 0x1f, 4);  // the binary word keeps bits 0 to 4
}

// Columns of ten, right-aligned; the width also pads the separator after
// the time tag and the line end of a row without flags.
void ListsBox::appendListsTextRow(QByteArray& out, uint32_t mask, uint64_t time, uint16_t energy,
                                  uint32_t saved) {
  char buf[64];
  if (mask & 1) {
    // The header titles this column in microseconds, so the division by 1000000 takes the time as
    // picoseconds: 2500000 is printed as 2.50, padded on the left to ten characters.
    std::snprintf(buf, sizeof buf, "%10.2f", double(time) / 1000000.0);
    out += buf;
  }
  if (mask & 2) {
    // The empty string printed with %9s yields nine spaces, which fill the gap between the columns
    // before the tab.
    std::snprintf(buf, sizeof buf, "%9s\t%10u", "", unsigned(energy));
    out += buf;
  }
  if (mask & 4) {
    // The mask 0x1ff keeps the nine bits the legend explains, four more than the binary record
    // holds.
    std::snprintf(buf, sizeof buf, "\t\t\t\t0x%x\r\n", unsigned(saved & 0x1ff));
    out += buf;
  } else {
    out += "        \r\n";
  }
}

// Brings the stored local file name in line with the current format, or makes a default name if
// none is stored. Both ways end by passing the parameter to the binding.
void ListsBox::fillOutputFilePaths() {
  Channel* c = channel();
  ModelParameter* p = c ? c->getParameter(MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL) : nullptr;
  if (!p) return;
  try {
    const QString current = QString::fromStdString(p->getValue().toString());
    QString name;
    // The text "null" is how the parameter says that no name has been stored yet.
    if (current != QLatin1String("null")) {
      QString base = current;
      // The old extension is cut off before the current one is added, so "a.bin" becomes "a.txt"
      // after a change to ASCII. A name with neither extension is kept whole and gets one
      // appended.
      int at = current.indexOf(QLatin1String(".txt"));
      if (at < 0) at = current.indexOf(QLatin1String(".bin"));
      if (at >= 0) base = current.left(at);
      name = base + lists::extension(c);
      if (name != current) p->setValue(name.toStdString());
      // The field is filled by the program here, so its signals are held back and do not pass for
      // an edit by the user.
      const QSignalBlocker block(ui_->lineEdit_ListOutDir);
      ui_->lineEdit_ListOutDir->setText(name);
    } else {
      name =
          QDir::homePath() + QStringLiteral("/Velotra/") + lists::fileStem(c) + lists::extension(c);
      p->setValue(name.toStdString());
    }
    logger().debug("fillOutputFilePaths with %s", name.toUtf8().constData());
    panel_.binding().UpdateTovrinParamsMap(p);
  } catch (const VARNMCAException& e) {
    logger().error("fillOutputFilePaths: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

void ListsBox::BrowseDirList() {
  if (!channel() || !panel_.rights().requireControlRight(ui_->pushButton_BrowseList)) return;
  const QString folder =
      prompts().existingDirectory(panel_.parentWidget(), tr("Lists output directory"),
                                  QDir::homePath() + QStringLiteral("/Velotra"));
  // An empty folder means the dialog was cancelled; the name and the files stay as they were.
  if (folder.isEmpty()) return;
  try {
    ModelParameter* p = channel()->getParameter(MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL);
    if (!p) return;
    const QString name = QDir(folder).absolutePath() + QLatin1Char('/') +
                         lists::fileStem(channel()) + lists::extension(channel());
    p->setValue(name.toStdString());
    panel_.binding().UpdateTovrinParamsMap(p);
    ui_->lineEdit_ListOutDir->setText(name);
    // The shown channel already has its new name at this point, so the loop passes over it.
    if (panel_.appliesToAllChannels()) {
      // Every channel's file moves into the folder under its own name.
      for (Board* b : Model::instance().boards())
        for (const auto& c : b->channels()) {
          if (c.get() == channel() || !c->isConnected()) continue;
          if (ModelParameter* q = c->getParameter(MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL))
            q->setValue((QDir(folder).absolutePath() + QLatin1Char('/') + lists::fileStem(c.get()) +
                         lists::extension(c.get()))
                            .toStdString());
        }
      // A second loop is needed because InitListsOutputFile also prepares synchronised channels:
      // all names must be in the new folder before its first call, or files would be started under
      // old names.
      for (Board* b : Model::instance().boards())
        for (const auto& c : b->channels()) InitListsOutputFile(c.get(), false);
    } else {
      InitListsOutputFile(channel(), false);
    }
  } catch (const VARNMCAException& e) {
    logger().error("BrowseDirList: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(
        panel_.parentWidget(), QStringLiteral("Lists"),
        QStringLiteral("%1 [ERR %2]").arg(QString::fromStdString(e.message())).arg(e.code()));
  }
}

// Takes the numbered name in the field back to part 00. For "X_SN_12data_ch0_07.bin" the text
// after "_ch" is "0_07.bin"; mid(2) leaves "07.bin", so the part is 7 and the name becomes
// "X_SN_12data_ch0_00.bin".
void ListsBox::CheckListsStartFilename() {
  logger().debug("CheckListsStartFilename");
  if (!channel()) return;
  QString folder, file;
  lists::splitPath(ui_->lineEdit_ListOutDir->text(), &folder, &file);
  const QString last = file.split(QStringLiteral("_ch")).last();
  const QStringList dotted = last.mid(2).split(QLatin1Char('.'));
  bool ok = false;
  const int n = dotted.first().toInt(&ok);
  // A name without a part number, or already at part 0, is left alone.
  if (!ok || n <= 0) return;
  // Four characters for the dot and the three-letter extension, plus the digits of the part; the
  // underscore before them stays.
  file.chop(4 + dotted.first().size());
  file += QStringLiteral("00.") + (dotted.size() > 1 ? dotted.at(1) : QString());
  // The channel tag is only corrected in the file name, never in a folder.
  const int N = channel()->getIndex();
  // Channel 0 looks for a "_ch1" tag and the other channels look for "_ch0", so a name taken over
  // from that channel gets this channel's own tag.
  const QString own = QStringLiteral("_ch%1").arg(N),
                other = QStringLiteral("_ch%1").arg(N == 0 ? 1 : 0);
  if (file.contains(other)) file.replace(other, own);
  const QString name = folder + file;
  try {
    if (ModelParameter* p = channel()->getParameter(MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL)) {
      // The parameter is written before the field, so if the write throws, the field still shows
      // the old name.
      p->setValue(name.toStdString());
      ui_->lineEdit_ListOutDir->setText(name);
      panel_.binding().UpdateTovrinParamsMap(p);
    }
  } catch (const VARNMCAException& e) {
    logger().error("CheckListsStartFilename: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

// Builds the name of the next part. From "d_ch0_07.bin" the base is "d" and the rest "_07.bin";
// the next name is "d_ch0_08.bin", or with restart "d_ch0_00.bin". A first name "d_ch0.bin" has no
// number and leads to "d_ch0_01.bin".
QString ListsBox::NextListsFileName(const QString& name, Channel* channel, bool restart) {
  QString folder, file;
  lists::splitPath(name, &folder, &file);
  const QString tag = QStringLiteral("_ch%1").arg(channel ? channel->getIndex() : 0);
  const QStringList parts = file.split(tag, Qt::KeepEmptyParts);
  const QString base = parts.first();
  const QString last = parts.last();
  const QString ext = last.size() < 4 ? last : last.right(4);
  bool ok = false;
  // The number lies between the leading underscore and the four characters of the extension, hence
  // the 5. If it does not parse, counting goes on as from 0.
  const int previous = last.size() > 5 ? last.mid(1, last.size() - 5).toInt(&ok) : 0;
  int k = restart ? 0 : (ok ? previous : 0) + 1;
  const bool increment = lists::codename(channel, MODEL_PARAM_CH_LISTS_FILE_NAMING) ==
                         QLatin1String(MODEL_VALUE_INCREMENT);
  // With incrementing naming the count runs on until no file of that name exists, so earlier runs
  // are kept. Otherwise the first candidate is returned even if the file is there.
  for (;; ++k) {
    const QString number = k < 10 ? QStringLiteral("0%1").arg(k) : QString::number(k);
    const QString candidate = folder + base + tag + QLatin1Char('_') + number + ext;
    if (!increment || !QFileInfo::exists(candidate)) return candidate;
  }
}

// Prepares the file of the target and of every connected synchronised channel on all boards,
// provided they save locally. Each gets its name settled first, then a file holding only the
// header.
void ListsBox::InitListsOutputFile(Channel* target, bool restart) {
  logger().debug("InitListsOutputFile");
  try {
    for (Board* b : Model::instance().boards())
      for (const auto& cp : b->channels()) {
        Channel* c = cp.get();
        if (!c->isConnected() || !(c == target || lists::isSynchronised(c))) continue;
        if (!lists::savesLocally(c)) continue;
        ModelParameter* p = c->getParameter(MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL);
        if (!p) continue;
        QString name = QString::fromStdString(p->getValue().toString());
        // The default name is stored as well, so that the numbering below and later calls start
        // from a real path.
        if (name == QLatin1String("null")) {
          name = QDir::homePath() + QLatin1Char('/') + lists::fileStem(c) + lists::extension(c);
          p->setValue(name.toStdString());
          if (c == channel()) panel_.binding().UpdateTovrinParamsMap(p);
        }
        // Part numbers are used when naming increments or when the file size is fixed, since a run
        // may then need several files. In other cases the stored name is used again as it is.
        if (lists::codename(c, MODEL_PARAM_CH_LISTS_FILE_NAMING) ==
                QLatin1String(MODEL_VALUE_INCREMENT) ||
            lists::codename(c, MODEL_PARAM_CH_MAX_LISTS_FILE_SIZE) ==
                QLatin1String(MODEL_VALUE_FIXED)) {
          name = NextListsFileName(name, c, restart);
          p->setValue(name.toStdString());
          // The field and the binding show one channel only; the others change just their
          // parameter.
          if (c == channel()) {
            ui_->lineEdit_ListOutDir->setText(name);
            panel_.binding().UpdateTovrinParamsMap(p);
          }
        }
        uint32_t mask = 0;
        QByteArray header;
        if (const int rc = VARN_MCA_GetData(c->getHandle(), VARN_MCA_DATA_LISTS, 0x8, &mask)) {
          // Without the mask no header can be right: the file starts empty.
          logger().error("InitListsOutputFile: read lists datamask error %d", rc);
        } else {
          header = lists::isAscii(c) ? listsTextHeader(mask) : listsBinaryHeader(mask);
        }
        // The folder may not exist yet, as with a default name. The result is not looked at here,
        // because a missing folder shows up as an error of the write below.
        QDir().mkpath(QFileInfo(name).absolutePath());
        std::string error;
        // A failed write is only logged, and the loop goes on to the next channel. An exception,
        // in contrast, ends the loop and is shown in a box.
        if (!velotra::replaceFile(QFile::encodeName(name).toStdString(), header.constData(),
                                  size_t(header.size()), &error))
          logger().error("InitListsOutputFile: %s: %s", name.toUtf8().constData(), error.c_str());
      }
  } catch (const VARNMCAException& e) {
    listsError(QStringLiteral("Lists"), lists::dataError(e), e.code());
  }
}

// Keeps the number box in step with the size mode: an undefined size is shown as a disabled 0, and
// on return to another mode that 0 is raised to 1, while a larger value is kept.
void ListsBox::ListsSizeModeChanged() {
  const QString mode = ui_->comboBox_lists_file_size->currentData().toString();
  QSpinBox* box = ui_->spinBox_lists_file_size;
  if (mode == QLatin1String(MODEL_VALUE_UNDEFINED)) {
    box->setEnabled(false);
    box->setValue(0);
  } else {
    box->setEnabled(true);
    if (box->value() == 0) box->setValue(1);
  }
}

// Errors of the list files and their saving. A lost link is told once for
// the panel's life; no tick of the saving timer comes while a box is open.
void ListsBox::listsError(const QString& title, const QString& text, int code) {
  QString message = text;
  if (code == -7 || code == -8) {
    // The flag belongs to the panel's supervision, so a loss already marked there silences these
    // two codes here as well. Other codes are shown each time.
    if (panel_.supervision().deviceLostReported) return;
    panel_.supervision().deviceLostReported = true;
    message += QStringLiteral("\nCommunication with Device lost. Restart Velotra and reconnect.");
  }
  // Remembered so that a timer which was idle before the error is not started by it.
  const bool wasRunning = listsSaveTimer_ && listsSaveTimer_->isActive();
  if (wasRunning) listsSaveTimer_->stop();
  {
    // The inner braces end the guard as soon as the box closes, so the flag is back before the
    // timer starts again.
    FlagGuard open(listsBoxOpen_);
    prompts().critical(panel_.parentWidget(), title, message);
  }
  if (wasRunning) listsSaveTimer_->start();
}

}  // namespace VARN
