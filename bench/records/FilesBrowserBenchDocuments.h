// The stored documents the files browser benchmarks read: n small GXML
// files a day apart, two detectors, a calibration and an identified line
// each; or n documents of a laboratory's size, the demo as a silent run
// analyses it.
#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "HarlinRecords.h"
#include "gx.h"

inline QStringList filesBrowserBenchDocuments(int n) {
  static QTemporaryDir dir;
  static QStringList files;
  if (files.size() >= n) return files.mid(0, n);
  const QDateTime first(QDate(2025, 1, 1), QTime(12, 0));
  for (int i = files.size(); i < n; ++i) {
    void* doc = nullptr;
    gxAddHarlin(&doc);
    std::vector<uint32_t> counts(4096, 9);
    gxSPCSetSpectrum(doc, counts.data(), int(counts.size()));
    gxSPCSetAcqTimes(doc, 600, 612);
    gxMESSetStart(doc, first.addDays(i).addSecs(-612));
    gxMESSetStop(doc, first.addDays(i));
    const QString serial = i % 2 ? QStringLiteral("SN-B") : QStringLiteral("SN-A");
    gxDETSetDetectorData(doc, 2, serial, QStringLiteral("HPGe"), serial, QString(), QString(),
                         QString());
    gxCALEnSetCoeff(doc, 0.5, 0.01, 0.25 + 0.01 * std::sin(i * 0.7), 0.001, 0, 0);
    const double centroid = 2648 + 0.1 * std::sin(i * 1.1);
    gxPEAKAdd(doc, {centroid, 0.1}, peakManual, nullptr);
    stNucLib line;
    line.radiationKey = 7;
    line.label = QStringLiteral("Cs-137");
    gxPEAKAddNucLibData(doc, centroid, line);
    const QString path =
        QDir(dir.path()).filePath(QStringLiteral("doc%1.gxml").arg(i, 4, 10, QLatin1Char('0')));
    gxDOCSetFileName(doc, path);
    gxWriteGXML(doc, path, 0xFFFFFFFFu);
    gxDelHarlin(&doc);
    files << path;
  }
  return files;
}

#ifdef VELOTRA_PROGRAM
// n copies of the demo spectrum analysed by one silent run of the program
// with its bundled procedure (every section, 64 peaks with their fits and
// activities): made once per benchmark run, in a temporary folder. Empty
// when the run fails.
inline QStringList analysedDemoDocuments(int n) {
  static QTemporaryDir dir;
  static QStringList files;
  if (files.size() >= n) return files.mid(0, n);
  const QString analysed = QDir(dir.path()).filePath(QStringLiteral("run/demo.gxml"));
  if (!QFile::exists(analysed)) {
    QDir(dir.path()).mkpath(QStringLiteral("run"));
    const QString demo = QStringLiteral(VELOTRA_SOURCE "/velotra/resources/demo/");
    QProcess run;
    run.setStandardOutputFile(QProcess::nullDevice());
    run.start(QStringLiteral(VELOTRA_PROGRAM),
              {"--silence", "--input", demo + "demo.spe", "--procedure", demo + "demo.gpro",
               "--sampleID", "Demo check source", "--sampleDate", "2024-05-14T09:30:00",
               "--sampleWeight", "1", "--sampleVolume", "1", "--output",
               QDir(dir.path()).filePath(QStringLiteral("run")) + QLatin1Char('/')});
    if (!run.waitForFinished(120000) || run.exitCode() != 0 || !QFile::exists(analysed)) return {};
  }
  for (int i = files.size(); i < n; ++i) {
    const QString path =
        QDir(dir.path()).filePath(QStringLiteral("demo%1.gxml").arg(i, 4, 10, QLatin1Char('0')));
    if (!QFile::copy(analysed, path)) return {};
    files << path;
  }
  return files;
}
#endif
