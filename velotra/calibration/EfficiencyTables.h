// Readers of the external efficiency tables: the Pensora program's ".dat"
// files, Canberra ".ecc" files and plain ".txt" tables. Each takes the
// file's bytes and returns what it found, or why it refused the file; none
// touches a source or a document, so a refused table changes nothing.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace efficiency {
// A text of the efficiency dialog's context, for its readers and sources.
QString tr(const char* text);
}  // namespace efficiency

struct EfficiencyTablePoint {
  double energy = 0.0;  // keV
  double energyUncertainty = 0.0;
  double efficiency = 0.0;  // a fraction
  double efficiencyUncertainty = 0.0;
};

struct EfficiencyTable {
  std::vector<EfficiencyTablePoint> points;
  // ".ecc": the source mass in grams when the file gives one above 0.
  double sourceGrams = 0.0;
  // ".dat": the detector crystal when the file names one.
  QString crystal;
  bool hasCrystal = false;
  // Empty when the table was read; otherwise why it was refused.
  QString error;
  bool ok() const { return error.isEmpty(); }
};

// Every number a table brings must be in its range (energies above 0 and
// up to 1 GeV, efficiencies above 0 and up to 1, uncertainties and the
// source mass finite and not negative, none of them denormal), or the
// table is refused with the place, the quantity and the text found.
//
// Points follow each "keV_eff_%err_effw_%cnvrg(i)_%cnvrg(i-1)_pntsN:"
// marker as energy, efficiency and relative uncertainty in per cent; a
// "Source_grams:" gives the source mass (0: none).
EfficiencyTable parseCanberraTable(const QByteArray& bytes);
// Lines "energy energy-uncertainty efficiency [efficiency-uncertainty]";
// lines starting with "#", blank lines and lines of words are skipped. A
// line that starts with a number holds three or four. A table without a
// point is refused.
EfficiencyTable parseTextTable(const QByteArray& bytes);
// The "Photon Energy   [MeV] =", "Abs. Phot. Effic. (E) =" and
// "Abs. Phot. Effic. Unc. =" lines, paired in order: as many of each.
EfficiencyTable parsePensoraTable(const QByteArray& bytes);

// Reads the file (regular files only, size-capped) and hands it to the
// reader of its suffix ("ecc", "txt", "dat", any case); an unreadable file
// or another suffix gives a table with the reason.
EfficiencyTable readEfficiencyTable(const QString& path);
