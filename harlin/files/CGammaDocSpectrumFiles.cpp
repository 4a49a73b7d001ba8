// Spectrum imports and exports of the document. The file is read and parsed
// whole first; only a file that parsed reaches the document. Exports are
// written to a temporary file that replaces the old one only when complete.
#include <QFile>
#include <QSaveFile>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>

#include "CGammaDoc.h"
#include "SpectrumFiles.h"

using harlin::ParseResult;
using harlin::SpectrumFileData;

namespace {

// No spectrum file the document reads comes near this size.
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

int readFile(const QString& path, QByteArray* out) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    std::cerr << "Cannot open " << path.toStdString() << ": " << f.errorString().toStdString() << '\n';
    return -301;
  }
  if (f.size() > kMaxFileBytes) {
    std::cerr << path.toStdString() << ": the file is too large for a spectrum\n";
    return -301;
  }
  *out = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    std::cerr << "Cannot read " << path.toStdString() << ": " << f.errorString().toStdString() << '\n';
    return -301;
  }
  return 0;
}

int refused(const QString& path, const ParseResult& r) {
  std::cerr << path.toStdString() << ": " << r.message.toStdString() << '\n';
  return r.code;
}

}  // namespace

// What every format shares: counts with their window, times, dates, energy
// calibration and sample ID. Refusals of the members are not reported here;
// the parsers have already checked what the members would refuse.
int CGammaDoc::applySpectrumFile(const SpectrumFileData& d) {
  if (d.hasTimes) hdSetElapsedTimes(d.liveTime, d.realTime);
  if (d.hasStart) m_measurement.startDate = d.start;
  if (d.hasStop) m_measurement.stopDate = d.stop;
  if (d.hasSampleId) m_sample.bSetID(d.sampleId);
  if (d.hasDeviceChannels) m_device.numberOfChannels = d.deviceChannels;
  if (d.hasCounts) {
    // The spectrum first: the container accepts only a window inside the
    // channels it holds.
    const int n = static_cast<int>(d.counts.size());
    const int s = hdSetDocSpectrum(n > 0 ? d.counts.data() : nullptr, n);
    if (s != 0) return s;
    if (d.hasWindow) hdSetMinMaxChannels(d.firstChannel, d.lastChannel);
  }
  if (d.hasEnergyCalibration) {
    if (d.hasCalibrationDate) hdCalibSetDateTime(d.calibrationDate);
    const int s = hdSetDocEnCalibCoeff(d.energy[0], 0, d.energy[1], 0, d.energy[2], 0);
    if (s != 0) return s;
  }
  return 0;
}

int CGammaDoc::hdImportSPE(const QString& file) {
  try {
    QByteArray bytes;
    if (readFile(file, &bytes) != 0) return -301;
    SpectrumFileData d;
    const ParseResult r = harlin::parseSpe(bytes, &d);
    if (r.code != 0) return refused(file, r);
    if (!m_spectrum) return -301;

    if (d.hasTimes && hdSetElapsedTimes(d.liveTime, d.realTime) != 0) return -13;
    if (d.hasEnergyCalibration) {
      if (hdSetDocEnCalibCoeff(d.energy[0], 0, d.energy[1], 0, d.energy[2], 0) != 0) return -13;
      hdSetDocEnCalibrated(true, file);
    }
    if (d.hasSampleId) m_sample.bSetID(d.sampleId);
    if (d.hasStart) m_measurement.startDate = d.start;
    if (d.hasStop) m_measurement.stopDate = d.stop;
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
      const int n = static_cast<int>(d.counts.size());
      if (hdSetDocSpectrum(d.counts.data(), n) != 0) return -301;
      if (hdSetMinMaxChannels(d.firstChannel, d.lastChannel) != 0) return -301;
    }
    hdDocSetFileName(file);
    return 0;
  } catch (int code) {
    return code == 0 ? -10 : code;
  } catch (...) {
    return -10;
  }
}

int CGammaDoc::hdImportTXT(const QString& file) {
  try {
    QByteArray bytes;
    if (readFile(file, &bytes) != 0) return -301;
    SpectrumFileData d;
    const ParseResult r = harlin::parseTxt(bytes, &d);
    if (r.code != 0) return refused(file, r);
    if (!m_spectrum) return -301;
    return applySpectrumFile(d) == 0 ? 0 : -301;
  } catch (...) {
    return -301;
  }
}

int CGammaDoc::hdImportCHN(const char* file) {
  if (!file) return -301;
  const QString path = QString::fromLocal8Bit(file);
  try {
    QByteArray bytes;
    if (readFile(path, &bytes) != 0) return -301;
    SpectrumFileData d;
    const ParseResult r = harlin::parseChn(bytes, &d);
    if (r.code != 0) return refused(path, r);
    if (!m_spectrum) return -301;
    applySpectrumFile(d);
    return 0;
  } catch (...) {
    return -10;
  }
}

int CGammaDoc::hdImportCNF(const QString& file) {
  try {
    QByteArray bytes;
    if (readFile(file, &bytes) != 0) return -301;
    SpectrumFileData d;
    const ParseResult r = harlin::parseCnf(bytes, &d);
    if (r.code != 0) return refused(file, r);
    if (!m_spectrum) return -301;
    applySpectrumFile(d);
    return 0;
  } catch (...) {
    return -10;
  }
}

int CGammaDoc::hdImportN42(const QString& file) {
  try {
    QByteArray bytes;
    if (readFile(file, &bytes) != 0) return -301;
    SpectrumFileData d;
    const ParseResult r = harlin::parseN42(bytes, &d);
    if (r.code != 0) return refused(file, r);
    if (!m_spectrum) return -301;
    applySpectrumFile(d);
    if (d.hasFwhmChannelCoefficients) hdSetDocFwhmCalibCoeff(d.fwhm[0], 0, d.fwhm[1], 0, d.fwhm[2], 0);

    // FWHM pairs in keV: fitted once in energy and once in channels, through
    // the energy calibration just set.
    const size_t m = d.fwhmEnergies.size();
    if (!d.hasEnergyCalibration || m == 0) return 0;
    std::vector<double> ch(m), widths(m);
    for (size_t i = 0; i < m; ++i) {
      if (hdGetChannelFromEnergy(d.fwhmEnergies[i], &ch[i]) != 0 || !(ch[i] > 0)) return 0;
      const double slope = d.energy[1] + 2.0 * d.energy[2] * ch[i];
      if (slope == 0) return 0;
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
    return -301;
  }
}

int CGammaDoc::exportSpectrumFile(const QString& file, bool spe) {
  try {
    harlin::SpectrumExportData e;
    e.hasSpectrum = m_spectrum != nullptr;
    if (e.hasSpectrum) {
      hdGetDocSpectrum(&e.counts);
      hdGetElapsedTimes(&e.liveTime, &e.realTime);
    }
    m_sample.bGetID(&e.sampleId);
    e.start = m_measurement.startDate;
    double u = 0;
    if (hdGetDocEnCalibCoeff(&e.energy[0], &u, &e.energy[1], &u, &e.energy[2], &u) != 0)
      e.energy[0] = e.energy[1] = e.energy[2] = 0;
    const QByteArray bytes = spe ? harlin::writeSpe(e) : harlin::writeTxt(e);

    // The old file stays until the new one is complete.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
      std::cerr << "Cannot write " << file.toStdString() << ": " << out.errorString().toStdString() << '\n';
      return -302;
    }
    if (out.write(bytes) != bytes.size() || !out.commit()) {
      std::cerr << "Cannot write " << file.toStdString() << ": " << out.errorString().toStdString() << '\n';
      out.cancelWriting();
      return -302;
    }
    return 0;
  } catch (...) {
    return -302;
  }
}

int CGammaDoc::hdExportSPE(const QString& file) { return exportSpectrumFile(file, true); }

int CGammaDoc::hdExportTXT(const QString& file) { return exportSpectrumFile(file, false); }

std::string CGammaDoc::readEncodedFile(const char* path) {
  if (!path) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return harlin::decodeTextBytes(bytes);
}
