// Spectrum files of the panel: the text spectrum straight from the device,
// the per-run document of an externally started run, and the full document
// with the device's own start and stop date-times.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QDomDocument>
#include <vector>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "ModelParameter.h"
#include "OutputPage.h"
#include "PanelValues.h"
#include "Prompts.h"
#include "Spectra.h"
#include "VelotraFileIo.h"
#include "gx.h"
#include "varnmca.h"

namespace VARN {

using panel::numberOf;

namespace {

// Six significant digits, the shortest of fixed and exponent notation.
QString real(double x) { return QString::number(x, 'g', 6); }

// A device name as a file-name piece: nothing that leaves the folder or
// that a file system refuses.
QString safeName(const QString& name) {
  // Each character outside ASCII letters, digits, '-', '_' and '.' becomes one underscore, so "a
  // b/c" turns into "a_b_c" and the length stays the same.
  QString out;
  for (QChar c : name)
    out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ||
                   c == QLatin1Char('_') || c == QLatin1Char('.')
               ? c
               : QLatin1Char('_');
  // Only the leading dots are replaced: "..a.b" becomes "__a.b". The name can then neither be a
  // parent-folder step nor start as a hidden file, while inner dots stay. An empty name falls back
  // to "device", so the piece is never blank.
  for (int i = 0; i < out.size() && out[i] == QLatin1Char('.'); ++i) out[i] = QLatin1Char('_');
  return out.isEmpty() ? QStringLiteral("device") : out;
}

// Hands the whole content over in one call and turns a failure into false plus a text for the
// user. The error pointer must be valid, and it is written only on failure.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
  std::string why;
  if (velotra::replaceFile(QFile::encodeName(path).toStdString(), bytes.constData(),
                           size_t(bytes.size()), &why))
    return true;
  *error = QString::fromStdString(why);
  return false;
}

}  // namespace

// Only builds the path. The folder may not exist yet, so both GXML savers call mkpath on it before
// they use it.
QString DeviceControlDockWidget::spectrumFolder() {
  return QDir::homePath() + QStringLiteral("/Velotra/Spectra");
}

// Name "a b", serial 12 and channel 3 at 14:05:09 give a name that starts with "a_b_SN_12_ch3_"
// and ends with "-140509.gxml". The time goes down to the second, so two calls for the same
// channel within one second return the same name.
QString DeviceControlDockWidget::runFileName(const QString& deviceName, int32_t serial, int channel,
                                             const QDateTime& when) {
  return safeName(deviceName) + QStringLiteral("_SN_") + QString::number(serial) +
         QStringLiteral("_ch") + QString::number(channel) +
         when.toString(QStringLiteral("_yyyyMMdd-hhmmss")) + QStringLiteral(".gxml");
}

// The result can be dropped here because saveSpe and writeSpeFile have already told the user of a
// failure.
void DeviceControlDockWidget::SaveSpeFile(QString filename) { saveSpe(filename); }

// Wraps writeSpeFile so that a device exception from its parameter reads becomes a logged error, a
// message and false. A null name returns false without any message.
bool DeviceControlDockWidget::saveSpe(const QString& filename) {
  if (filename.isNull()) return false;
  try {
    return writeSpeFile(filename);
  } catch (const VARNMCAException& e) {
    logger().error("SaveSpeFile: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(parentWidget(), tr("Save"),
                       QStringLiteral("Error getting energy spectrum from device.\n"));
  }
  return false;
}

// Collects the counts, times and calibration and builds the complete text in memory before the
// file is touched, so a failed device read leaves an earlier file of that name alone. Returns true
// only after the write succeeded. Exceptions from the parameter reads pass through to saveSpe.
bool DeviceControlDockWidget::writeSpeFile(const QString& filename) {
  if (!spectrum_) {
    prompts().critical(parentWidget(), tr("Save"),
                       QStringLiteral("Error getting energy spectrum from device.\n"));
    return false;
  }
  // The device writes at most its buffer length, whatever NBINS says.
  const int maxLen = ENERGYSPECTRUM_MAXLEN > 0 ? ENERGYSPECTRUM_MAXLEN : 0;
  // The clamping is done on doubles, before the conversion to int, because converting an
  // out-of-range double is undefined. With a maximum of 16384, an NBINS of 4096 stays 4096, 100000
  // becomes 16384 and -1 becomes 0.
  int n = int(std::min<double>(std::max(0.0, numberOf(spectrum_, PARAM_ENERGY_SPECTRUM_NBINS)),
                               double(maxLen)));
  // Sized to the maximum and not to n, since n only limits how many counts are printed. Bins the
  // device does not fill stay zero.
  std::vector<uint32_t> counts(size_t(maxLen), 0u);
  uint64_t realNs = 0, liveNs = 0;
  // Counts and both times come from the same call, so they belong to one reading. This call
  // reports failure by its return code, which is why it is checked here and not left to the
  // handler in saveSpe.
  const int32_t rc = VARN_MCA_GetData(spectrum_->getHandle(), VARN_MCA_DATA_SPECTRUM, 0x7,
                                      counts.data(), &realNs, &liveNs);
  if (rc != 0) {
    logger().error("SaveSpeFile: save spectrum error %d", rc);
    prompts().critical(parentWidget(), tr("Save"),
                       QStringLiteral("Error getting energy spectrum from device.\n"));
    return false;
  }
  // Without a document the ID stays empty, but its line is still written, so the keyword keeps its
  // value line.
  QString sampleId;
  if (document_) gxSAMGetSampleID(document_, &sampleId);
  const QString sep = QStringLiteral("\t ");
  const QString eol = QStringLiteral("\r\n");
  QString text;
  // Each section is a keyword line followed by its values, with CR LF line ends throughout.
  text += QStringLiteral("$SPEC_ID:") + eol + sampleId + eol;
  // This is the computer's clock at the moment of saving, not a time read from the device. In the
  // times section below, live time comes before real time, both turned from nanoseconds into
  // seconds: 90500000000 is written as 90.5.
  text += QStringLiteral("$DATE_MEA:") + eol +
          QDateTime::currentDateTime().toString(QStringLiteral("MM-dd-yyyy hh:mm:ss")) + eol;
  // The keyword alone on its line: readers match it exactly, and a blank
  // after it would lose the times.
  text += QStringLiteral("$MEAS_TIM:") + eol + real(double(liveNs) / 1e9) + sep +
          real(double(realNs) / 1e9) + eol;
  // The order is offset, slope, then the QTERM value. Small coefficients switch to exponent
  // notation, so 0.0000012 is written as 1.2e-06 and keeps its digits.
  text += QStringLiteral("$SPEC_CAL:") + eol +
          real(numberOf(spectrum_, PARAM_ENERGY_SPECTRUM_CAL_OFFSET)) + sep +
          real(numberOf(spectrum_, PARAM_ENERGY_SPECTRUM_CAL_SLOPE)) + sep +
          real(numberOf(spectrum_, PARAM_ENERGY_SPECTRUM_CAL_QTERM)) + eol;
  // The channel range of the counts that follow, so that a reader places
  // them at channel 0 (the discriminator levels would shift them).
  text += QStringLiteral("$DATA:") + eol + QString::number(0) + sep +
          QString::number(n > 0 ? n - 1 : 0) + eol;
  // One count per line from channel 0 up to n - 1, matching the range above: 4096 bins are
  // announced as 0 to 4095.
  for (int i = 0; i < n; ++i) text += QString::number(counts[size_t(i)]) + eol;
  QString error;
  if (!writeWhole(filename, text.toUtf8(), &error)) {
    logger().error("SaveSpeFile: %s", error.toUtf8().constData());
    prompts().critical(parentWidget(), tr("Save"), error);
    return false;
  }
  return true;
}

// Saves no spectrum; it only stores a file path in the spectrum's parameter. Folder "/data" and
// channel index 2 give "/data/spectrum_ch2.txt". A cancelled dialog returns an empty folder and
// leaves the parameter as it was.
void DeviceControlDockWidget::BrowseDirSpe() {
  const QString dir =
      prompts().existingDirectory(parentWidget(), tr("Spectra output directory"), QDir::homePath());
  if (dir.isEmpty() || !channel_ || !spectrum_) return;
  ModelParameter* p = spectrum_->getParameter(MODEL_PARAM_SPECTRUM_SAVE_FILENAME_LOCAL);
  if (!p) return;
  try {
    p->setValue((dir + QStringLiteral("/spectrum_ch") + QString::number(channel_->getIndex()) +
                 QStringLiteral(".txt"))
                    .toUtf8()
                    .toStdString());
  } catch (const VARNMCAException& e) {
    // A refused path is only logged; no message is shown.
    logger().error("BrowseDirSpe: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

// Saves without asking for a name, and speaks up only on failure.
void DeviceControlDockWidget::SaveRunSpeGXML() {
  const QString folder = spectrumFolder();
  // Starts as a failure, so a missing document, board or channel, or a folder that cannot be
  // created, ends in the same message as a failed write.
  int rc = -1;
  if (document_ && board_ && channel_ && QDir().mkpath(folder)) {
    const QString path = folder + QLatin1Char('/') +
                         runFileName(QString::fromStdString(board_->info().modelName),
                                     int32_t(board_->info().serial), channel_->getIndex(),
                                     QDateTime::currentDateTime());
    rc = gxWriteGXMLVelotra(document_, path);
  }
  if (rc != 0)
    prompts().critical(parentWidget(), QString(),
                       tr("Document data could not be saved into file..."));
}

// Works in two passes: the document is first written as a normal GXML file, then read back, given
// the device's start and stop texts and written again to the same path. A failure in the second
// pass therefore still leaves the user a saved spectrum.
void DeviceControlDockWidget::SaveFullSpeGXML() {
  if (!requireControlRight(outputPage_->fullSaveButton())) return;
  ModelParameter* start =
      spectrum_ ? spectrum_->getParameter(DATA_PARAM_SPECTRUM_START_DATETIME) : nullptr;
  if (!start) {
    logger().warning("Active Spectrum doesn't have a parameter named %s",
                     DATA_PARAM_SPECTRUM_START_DATETIME);
    // With the button disabled, the user is not led into the same refusal again.
    outputPage_->fullSaveButton()->setEnabled(false);
    prompts().critical(
        parentWidget(), QString(),
        QStringLiteral("Active device doesn't support spectrum START/STOP_DATETIME parameter"));
    return;
  }
  ModelParameter* stop = spectrum_->getParameter(DATA_PARAM_SPECTRUM_STOP_DATETIME);
  if (!stop) {
    logger().warning("Active Spectrum doesn't have a parameter named %s",
                     DATA_PARAM_SPECTRUM_STOP_DATETIME);
    outputPage_->fullSaveButton()->setEnabled(false);
    return;
  }
  // Both texts are fetched before the file dialog opens, so a device error ends the save before a
  // file name is chosen or anything is written.
  QString startText, stopText;
  try {
    startText = QString::fromStdString(start->getValue().toString());
    stopText = QString::fromStdString(stop->getValue().toString());
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred getting spectrum start/stop datetime:  %s [ERR %d]",
                   e.message().c_str(), e.code());
    prompts().critical(parentWidget(), QString(),
                       QStringLiteral("Active Spectrum doesn't support START/STOP_DATETIME"));
    return;
  }
  QDir().mkpath(spectrumFolder());  // the dialog opens on it, not on its parent
  const QString file = prompts().saveFileName(parentWidget(), tr("Save config file"),
                                              spectrumFolder(), tr("GXML files (*.gxml)"));
  if (file.isEmpty()) return;
  if (!document_ || gxWriteGXMLVelotra(document_, file) != 0) {
    prompts().critical(parentWidget(), QString(),
                       tr("Document data could not be saved into file..."));
    return;
  }
  // The written document gets the device's date-times in place of its own;
  // a file that cannot be patched stays as written, and the user is told.
  auto notPatched = [&](const QString& why) {
    logger().warning("SaveFullSpeGXML: date-times not written: %s", why.toUtf8().constData());
    prompts().warning(parentWidget(), tr("Save"),
                      tr("The spectrum was saved, but its start and stop times could not be "
                         "written into it:\n%1")
                          .arg(why));
  };
  std::string bytes, why;
  // The limit is 512 shifted left by 20 bits, that is 536870912 bytes or 512 MiB.
  if (!velotra::readRegularFile(QFile::encodeName(file).toStdString(), 512u << 20, &bytes, &why)) {
    notPatched(QString::fromStdString(why));
    return;
  }
  QDomDocument dom;
  QString parseError;
  if (!dom.setContent(QByteArray::fromStdString(bytes), &parseError)) {
    notPatched(parseError);
    return;
  }
  const QDomElement root = dom.documentElement();
  // Looks only at direct children of the root, and every MEASUREMENT among them receives the same
  // two texts.
  for (QDomElement m = root.firstChildElement(); !m.isNull(); m = m.nextSiblingElement()) {
    if (m.tagName() != QLatin1String("MEASUREMENT")) continue;
    // The first child of START is the node holding its text. If START is absent or empty, Qt
    // returns a null node and the element is left alone; no text node is created.
    const QDomNode s = m.firstChildElement(QStringLiteral("START")).firstChild();
    // QDomNode copies share their underlying node, so setting the data through this local handle
    // changes the document that is written below.
    if (!s.isNull()) s.toCharacterData().setData(startText);
    const QDomNode e = m.firstChildElement(QStringLiteral("STOP")).firstChild();
    if (!e.isNull()) e.toCharacterData().setData(stopText);
  }
  QString error;
  if (!writeWhole(file, dom.toByteArray(1) + '\n', &error)) notPatched(error);
}

// Kept for the spectrum autosave the form once offered; nothing saves
// spectra on their own now.
void DeviceControlDockWidget::UpdateSpeAutosave(bool) {}
void DeviceControlDockWidget::UpdateSpeLocalAutosave(bool) {}

}  // namespace VARN
