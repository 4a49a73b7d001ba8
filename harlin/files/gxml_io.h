// Section readers and writers of the GXML files; a friend of the document.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "CGammaDoc.h"
#include "GxmlMask.h"
#include "gxml_xml.h"

struct GxmlIo {
  struct Ctx {
    CGammaDoc& doc;
    XmlDoc* xml;
    XmlNode* root;
    uint32_t mask;
    bool ref;
    QString suffix;
    QString file;
    // The counts of SPECTRUM/DATA once checked, which the section takes.
    bool countsChecked = false;
    std::vector<uint32_t> counts;
  };

  // The document's sections for the mask written into the text in buffer
  // (empty: a new document) and printed; throws when the text cannot be
  // parsed or a section not written.
  static std::string print(CGammaDoc& doc, const QString& file, GxmlMask mask, bool qaBlock, std::string& buffer);

  static void readDateTime(Ctx& c);
  static void writeDateTime(Ctx& c, const QDateTime& now);
  static void readExpSetup(Ctx& c);
  static void writeExpSetup(Ctx& c);
  // SPECTRUM's times and counts as a file's must be: false, with the field
  // and value in *why, before anything of the file is read.
  static bool checkSpectrum(Ctx& c, QString* why);
  static void readSpectrum(Ctx& c);
  static void writeSpectrum(Ctx& c);
  static void readDevice(Ctx& c);
  static void writeDevice(Ctx& c);
  static void readBackground(Ctx& c);
  static void writeBackground(Ctx& c);
  static void readCalibration(Ctx& c);
  static void writeCalibration(Ctx& c);
  static void readEfficiency(Ctx& c);
  static void writeEfficiency(Ctx& c);
  static void readRois(Ctx& c);
  static void writeRois(Ctx& c);
  static void readPeaks(Ctx& c);
  static void writePeaks(Ctx& c);
  static void readAnalysis(Ctx& c);
  static void writeAnalysis(Ctx& c);
  static void readMeasurement(Ctx& c);
  static void writeMeasurement(Ctx& c);
  static void readDetector(Ctx& c);
  static void writeDetector(Ctx& c);
  static void readSample(Ctx& c);
  static void writeSample(Ctx& c);
  static void readCertificate(Ctx& c);
  static void writeCertificate(Ctx& c);
  static void readRadLines(Ctx& c);
  static void writeRadLines(Ctx& c);
  static void readProcedure(Ctx& c);
  static void writeProcedure(Ctx& c);
  static void readQa(Ctx& c);
  static void writeQa(Ctx& c);
  static void writeNuclides(Ctx& c);
  static void parseRadLines(Ctx& c, XmlNode* node, std::vector<cLibRadiation>& target);
  static void parseRadLinesAnew(Ctx& c, XmlNode* node, std::vector<cLibRadiation>& target);

  // One PEAK element, shared by the peaks section and the reference peaks.
  struct PeakParse;
  static void parsePeak(XmlNode* node, PeakParse& out);
  static void writePeak(Ctx& c, XmlNode* peakNode, const stPeak& p, bool reference);
};

struct GxmlIo::PeakParse {
  QString label;
  int roi = -1;
  int type = 0;
  double c[4] = {0, 0, 0, 0};
  double signif = 0.0;
  int left = 0;
  int right = 0;
  bool hasFit = false;
  stFitResults fit;
  bool identified = false;
  bool hasLib = false;
  stNucLib lib;
  bool hasCandidates = false;
  std::vector<stNucLib> candidates;
  bool quantified = false;
  bool hasQuant = false;
  stDataHolder activity, mass, mda;
};
