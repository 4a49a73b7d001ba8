// The check a partial file passes before it reaches a document: in a
// procedure, a batch or QA/QC run, and when the user loads one in the
// window. The GXML reader is lenient on purpose (sections at the top level
// without a root, a missing section read as nothing), so a file named in
// the wrong place, an empty file or one with impossible numbers would
// otherwise load as "nothing changed" or as wrong numbers, and the analysis
// would report results that are not.
#pragma once

#include <QString>

#include "GxmlMask.h"

enum class PartialFile {
  FullTemplate,      // a whole document used for its settings
  Calibration,       // energy and FWHM calibration (.gcal)
  Efficiency,        // efficiency calibration (.geff)
  Model,             // analysis model (.gmod)
  Rois,              // ROIs (.groi)
  RadiationLibrary,  // radiation library (.grad)
};

// The largest partial file taken; the largest real ones are well below it.
constexpr qint64 kMaxPartialFileBytes = 64 << 20;

// The file's kind as the user reads it ("energy and FWHM calibration file").
QString partialFileKindName(PartialFile kind);

// True when the file may be read into a document for that kind: a regular
// file within the size limit, an XML text with the document root TOVRIN,
// the kind's section in it, every number of what its loads read in the
// range its use needs and what the numbers mean together (the document's
// checked read: gxReadGXMLChecked, judged over a spectrum of the given
// channels, or of 16384 when 0), ROI limits in order, library keys that the
// nuclear data library holds.
// A radiation library's lines are looked up in nuclearLibrary, the main
// window's library handle (they name lines of it); may be null otherwise.
// On refusal *why says what is wrong (without the file's name).
bool checkPartialFile(const QString& path, PartialFile kind, void* nuclearLibrary, QString* why,
                      int channels = 0);

// While one is alive, a file that passed keeps passing for as long as its
// bytes stay those that passed (same kind, channels and library), without
// being parsed and read again: a batch checks the same few files for each of
// its spectra. Made where nothing can change the nuclear data library while
// it lives (the batch's modal run); a refusal is always worked out anew.
class PartialFileCheckMemo {
 public:
  PartialFileCheckMemo();
  ~PartialFileCheckMemo();
  PartialFileCheckMemo(const PartialFileCheckMemo&) = delete;
  PartialFileCheckMemo& operator=(const PartialFileCheckMemo&) = delete;

 private:
  PartialFileCheckMemo* outer_;
};

// The channels of a document's spectrum, 0 when it has none: what its
// partial files are judged over.
int spectrumChannelsOf(void* doc);

// "The <kind> <path> was refused: <why>", for messages and the console.
QString partialFileRefusal(PartialFile kind, const QString& path, const QString& why);
