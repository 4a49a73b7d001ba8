// Spectrum imports and exports of the document. The file is read and parsed
// whole first; only a file that parsed reaches the document. Exports replace
// the old file only once the new one is complete on disk.
#include <QFileInfo>
#include <cmath>

#include "CGammaDoc.h"
#include "SpectrumFiles.h"
#include "VelotraFileIo.h"
#include "VelotraImportPath.h"

using harlin::ParseResult;
using harlin::SpectrumFileData;

namespace {

// No spectrum file the document reads comes near this size.
constexpr std::size_t kMaxFileBytes = 64u << 20;

VELOTRA_IMPORT_PATH QByteArray view(const std::string& bytes) {
  return QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
}

// A reader of a byte array, as one that is handed the file's bytes.
template <ParseResult (*Parse)(const QByteArray&, SpectrumFileData*)>
VELOTRA_IMPORT_PATH ParseResult onBytes(std::string* bytes, SpectrumFileData* d) {
  return Parse(view(*bytes), d);
}

VELOTRA_IMPORT_PATH ParseResult chnOnBytes(std::string* bytes, SpectrumFileData* d) {
  return harlin::parseChn(view(*bytes), d);
}

// A CHN file's counts are the file's bytes after its header: read into the
// counts' memory, they are made counts where they lie, without a buffer
// that is filled, copied from and given back.
VELOTRA_IMPORT_PATH ParseResult chnInRoom(SpectrumCounts* room, std::size_t bytes,
                                          SpectrumFileData* d) {
  const char* const b = reinterpret_cast<const char*>(room->begin());
  return harlin::parseChn(QByteArray::fromRawData(b, static_cast<int>(bytes)), d, room);
}

}  // namespace

// What every format shares: counts with their window, times, dates, energy
// calibration and sample ID. Refusals of the members are not reported here;
// the parsers have already checked what the members would refuse.
VELOTRA_IMPORT_PATH int CGammaDoc::applySpectrumFile(SpectrumFileData& d) {
  if (d.hasTimes) hdSetElapsedTimes(d.liveTime, d.realTime);
  // A start the file does not give is unknown, not the time of the import.
  m_measurement.startDate = d.hasStart ? d.start : QDateTime();
  m_measurement.stopDate = d.hasStop ? d.stop : QDateTime();
  if (d.hasSampleId) m_sample.bSetID(d.sampleId);
  if (d.hasDeviceChannels) m_device.numberOfChannels = d.deviceChannels;
  if (d.hasCounts) {
    // The spectrum first: the container accepts only a window inside the
    // channels it holds.
    const int s = takeDocSpectrum(std::move(d.counts));
    if (s != 0) return s;
    if (d.hasWindow) hdSetMinMaxChannels(d.firstChannel, d.lastChannel);
  }
  if (d.hasEnergyCalibration) {
    if (d.hasCalibrationDate) hdCalibSetDateTime(d.calibrationDate);
    const int s = hdSetDocEnCalibCoeff(d.energy[0], 0, d.energy[1], 0, d.energy[2], 0);
    if (s != 0) return s;
    // The file's pairs, or none: a calibration the document had before is
    // no longer its own.
    if (hdSetDocEnDeviationPairs(d.deviationEnergies, d.deviationOffsets) != 0) return -12;
  }
  return 0;
}

VELOTRA_IMPORT_PATH int CGammaDoc::noteImport(const QString& file, const QStringList& notes,
                                              bool changeResults) {
  m_lastMessage = notes.isEmpty() ? QString() : file + QStringLiteral(": ") + notes.join(QStringLiteral("; "));
  m_importNotes = notes;
  m_importNotesChangeResults = changeResults && !notes.isEmpty();
  return 0;
}

int CGammaDoc::kindFailure(int code, const QString& file, const QByteArray& bytes,
                           const char* readerSuffix, const QString& message) {
  const QString kind = harlin::kindRefusal(bytes, readerSuffix, QFileInfo(file).suffix());
  return fileFailure(code, file + QStringLiteral(": ") + (kind.isEmpty() ? message : kind));
}

// Reads and parses a spectrum file; 0, or the code of the refusal with its
// reason kept as the last message.
VELOTRA_IMPORT_PATH int CGammaDoc::parseSpectrumFile(
    const QString& file, const char* readerSuffix,
    ParseResult (*parse)(std::string*, SpectrumFileData*), SpectrumFileData* d,
    ParseResult (*inRoom)(SpectrumCounts*, std::size_t, SpectrumFileData*)) {
  m_lastMessage.clear();
  m_importNotes.clear();
  m_importNotesChangeResults = false;
  std::string bytes;
  SpectrumCounts room;
  std::size_t roomBytes = std::string::npos;
  if (readDocumentFile(file, kMaxFileBytes, &bytes, inRoom ? &room : nullptr, &roomBytes) != 0)
    return -301;
  const ParseResult r =
      roomBytes != std::string::npos ? inRoom(&room, roomBytes, d) : parse(&bytes, d);
  if (r.code != 0)
    return kindFailure(r.code, file,
                       roomBytes != std::string::npos
                           ? QByteArray::fromRawData(reinterpret_cast<const char*>(room.begin()),
                                                     static_cast<int>(roomBytes))
                           : view(bytes),
                       readerSuffix, r.message);
  if (!m_spectrum) return fileFailure(-301, file + QStringLiteral(": the document holds no spectrum"));
  return 0;
}

VELOTRA_IMPORT_PATH int CGammaDoc::hdImportSPE(const QString& file) {
  try {
    SpectrumFileData d;
    if (const int rc = parseSpectrumFile(file, "spe", onBytes<harlin::parseSpe>, &d)) return rc;

    if (d.hasTimes && hdSetElapsedTimes(d.liveTime, d.realTime) != 0)
      return fileFailure(-13, file + QStringLiteral(": the live and real time were refused"));
    if (d.hasEnergyCalibration) {
      if (hdSetDocEnCalibCoeff(d.energy[0], 0, d.energy[1], 0, d.energy[2], 0) != 0)
        return fileFailure(-13, file + QStringLiteral(": the energy calibration was refused"));
      hdSetDocEnDeviationPairs({}, {});
      hdSetDocEnCalibrated(true, file);
    }
    if (d.hasSampleId) m_sample.bSetID(d.sampleId);
    m_measurement.startDate = d.hasStart ? d.start : QDateTime();
    m_measurement.stopDate = d.hasStop ? d.stop : QDateTime();
    if (d.hasDeviceId) {
      m_device.settingsFileName = file;
      m_device.name = d.deviceName;
      m_device.serialNumber = d.deviceSerial;
    }
    if (d.hasAcquisition) m_device.acquisitionMode = d.acquisitionMode;
    if (d.hasPreset) m_device.presetValue = d.presetValue;
    if (d.hasHardware) {
      m_device.mcaMode = d.mcaMode;
      m_device.highVoltage = d.highVoltage;
      int* const fields[11] = {&m_device.coarseGain,   &m_device.fineGain,         &m_device.digitalGain,
                               &m_device.threshold,    &m_device.adcLowerLevel,    &m_device.adcUpperLevel,
                               &m_device.riseTime,     &m_device.flatTop,          &m_device.digitalPoleZero,
                               &m_device.baselineRestorer, &m_device.pileUpRejection};
      for (int i = 0; i < 11; ++i) *fields[i] = d.hardware[i];
    }
    if (d.hasCounts) {
      m_device.numberOfChannels = d.deviceChannels;
      if (takeDocSpectrum(std::move(d.counts)) != 0 ||
          hdSetMinMaxChannels(d.firstChannel, d.lastChannel) != 0)
        return fileFailure(-301, file + QStringLiteral(": the counts were refused"));
    }
    hdDocSetFileName(file);
    return noteImport(file, d.notes, d.notesChangeResults);
  } catch (int code) {
    return fileFailure(code == 0 ? -10 : code, file + QStringLiteral(": the file cannot be read"));
  } catch (...) {
    return fileFailure(-10, file + QStringLiteral(": the file cannot be read"));
  }
}

VELOTRA_IMPORT_PATH int CGammaDoc::hdImportTXT(const QString& file) {
  try {
    SpectrumFileData d;
    if (const int rc = parseSpectrumFile(file, "txt", onBytes<harlin::parseTxt>, &d)) return rc;
    if (applySpectrumFile(d) != 0) return fileFailure(-301, file + QStringLiteral(": the counts were refused"));
    return noteImport(file, d.notes, d.notesChangeResults);
  } catch (...) {
    return fileFailure(-301, file + QStringLiteral(": the file cannot be read"));
  }
}

VELOTRA_IMPORT_PATH int CGammaDoc::hdImportCHN(const char* file) {
  if (!file) return -301;
  const QString path = QString::fromLocal8Bit(file);
  try {
    SpectrumFileData d;
    if (const int rc = parseSpectrumFile(path, "chn", chnOnBytes, &d, chnInRoom)) return rc;
    applySpectrumFile(d);
    return noteImport(path, d.notes, d.notesChangeResults);
  } catch (...) {
    return fileFailure(-10, path + QStringLiteral(": the file cannot be read"));
  }
}

VELOTRA_IMPORT_PATH int CGammaDoc::hdImportCNF(const QString& file) {
  try {
    SpectrumFileData d;
    if (const int rc = parseSpectrumFile(file, "cnf", onBytes<harlin::parseCnf>, &d)) return rc;
    applySpectrumFile(d);
    return noteImport(file, d.notes, d.notesChangeResults);
  } catch (...) {
    return fileFailure(-10, file + QStringLiteral(": the file cannot be read"));
  }
}

VELOTRA_IMPORT_PATH int CGammaDoc::hdImportN42(const QString& file) {
  try {
    SpectrumFileData d;
    if (const int rc = parseSpectrumFile(file, "n42", harlin::parseN42InPlace, &d)) return rc;
    applySpectrumFile(d);
    noteImport(file, d.notes, d.notesChangeResults);
    if (d.hasFwhmChannelCoefficients) hdSetDocFwhmCalibCoeff(d.fwhm[0], 0, d.fwhm[1], 0, d.fwhm[2], 0);

    // FWHM pairs in keV: fitted once in energy and once in channels, through
    // the energy calibration just set.
    const size_t m = d.fwhmEnergies.size();
    if (!d.hasEnergyCalibration || m == 0) return 0;
    std::vector<double> ch(m), widths(m);
    for (size_t i = 0; i < m; ++i) {
      double e = 0, slope = 0;
      if (hdGetChannelFromEnergy(d.fwhmEnergies[i], &ch[i]) != 0 || !(ch[i] > 0)) return 0;
      if (!energyAndSlopeAt(ch[i], &e, &slope) || slope == 0) return 0;
      widths[i] = d.fwhmValues[i] / slope;
    }
    hdSetDocFwhmFitSqrt(true);
    hdSetDocFwhmFitLinear(false);
    hdFwhmCalibDelAll();
    for (size_t i = 0; i < m; ++i) hdFwhmCalibAddPoint(d.fwhmEnergies[i], 0, d.fwhmValues[i], 0, 1);
    hdDoFwhmCal();
    double c[6] = {0, 0, 0, 0, 0, 0};
    if (hdGetDocFwhmCalibCoeff(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5]) == 0)
      hdSetDocFwhmEnCalibCoeff(c[0], c[1], c[2], c[3], c[4], c[5]);
    hdFwhmCalibDelAll();
    for (size_t i = 0; i < m; ++i) hdFwhmCalibAddPoint(ch[i], 0, widths[i], 0, 1);
    hdDoFwhmCal();
    return 0;
  } catch (...) {
    return fileFailure(-301, file + QStringLiteral(": the file cannot be read"));
  }
}

int CGammaDoc::exportSpectrumFile(const QString& file, bool spe) {
  m_lastMessage.clear();
  try {
    harlin::SpectrumExportData e;
    e.hasSpectrum = m_spectrum != nullptr;
    if (e.hasSpectrum) {
      hdGetDocSpectrum(&e.counts);
      hdGetElapsedTimes(&e.liveTime, &e.realTime);
    }
    m_sample.bGetID(&e.sampleId);
    e.start = m_measurement.startDate;
    // Only a calibration the document has: the zeros that stand for none
    // otherwise, which every import reads as none.
    double u = 0;
    if (!m_enCalibrated || hdGetDocEnCalibCoeff(&e.energy[0], &u, &e.energy[1], &u, &e.energy[2], &u) != 0)
      e.energy[0] = e.energy[1] = e.energy[2] = 0;
    const QByteArray bytes = spe ? harlin::writeSpe(e) : harlin::writeTxt(e);
    return writeDocumentFile(file, bytes.toStdString());
  } catch (...) {
    return fileFailure(-302, file + QStringLiteral(": the file cannot be written"));
  }
}

int CGammaDoc::hdExportSPE(const QString& file) { return exportSpectrumFile(file, true); }

int CGammaDoc::hdExportTXT(const QString& file) { return exportSpectrumFile(file, false); }

std::string CGammaDoc::readEncodedFile(const char* path) {
  m_lastMessage.clear();
  if (!path) return {};
  // The path's bytes as they are: whatever the name, it is the caller's.
  std::string bytes, error;
  if (!velotra::readRegularFile(path, kMaxFileBytes, &bytes, &error)) {
    m_lastMessage = QString::fromLocal8Bit(error.c_str());
    return {};
  }
  return harlin::decodeTextBytes(bytes);
}
