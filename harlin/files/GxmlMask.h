// The section bits of a GXML file and the masks with which each kind of file
// is written and read. A set bit selects a section; the reader and the writer
// serve the sections of a mask in a fixed order whatever the bits.
#pragma once

#include <cstdint>

using GxmlMask = uint32_t;

// ---- Sections ----
constexpr GxmlMask GXML_DATETIME = 0x1u;
constexpr GxmlMask GXML_MEASUREMENT = 0x2u;
constexpr GxmlMask GXML_EXPSETUP = 0x4u;
constexpr GxmlMask GXML_SPECTRUM = 0x8u;
constexpr GxmlMask GXML_BACKGROUND = 0x10u;
constexpr GxmlMask GXML_ROIS = 0x20u;
// Energy and FWHM calibration.
constexpr GxmlMask GXML_CALIBRATION = 0x40u;
// Written only when the document's efficiency calibration is done.
constexpr GxmlMask GXML_EFFICIENCY = 0x80u;
// The analysis model, with the reference correction inside.
constexpr GxmlMask GXML_ANALYSIS = 0x100u;
// Read only together with GXML_FULL.
constexpr GxmlMask GXML_DETECTOR = 0x200u;
// The sample with its material; in a ".gdat" file the materials list.
constexpr GxmlMask GXML_SAMPLE = 0x400u;
// Looked up on reading, never written.
constexpr GxmlMask GXML_GEOMETRY = 0x800u;
constexpr GxmlMask GXML_PEAKS = 0x1000u;
// Written only when the document has a certificate.
constexpr GxmlMask GXML_CERTIFICATE = 0x2000u;
// The radiation lines into, and from, the document's list; the next two read
// the same element into the identification's backup list and into the list
// of the detection-limit calculation. Only the first set of the three is read.
constexpr GxmlMask GXML_RADLINES = 0x4000u;
constexpr GxmlMask GXML_RADLINES_BACKUP = 0x8000u;
constexpr GxmlMask GXML_RADLINES_EXTERNAL = 0x10000u;
constexpr GxmlMask GXML_DEVICE = 0x20000u;
// Written only when the document has a procedure.
constexpr GxmlMask GXML_PROCEDURE = 0x40000u;
// The nuclide results; written only, and only when there are any.
constexpr GxmlMask GXML_NUCLIDES = 0x2000000u;
// Writer: a new file instead of merging into the existing one. Both: the
// first DETECTOR element rather than the one of the document's detector.
constexpr GxmlMask GXML_NEW_FILE = 0x40000000u;
// Reader: also the detector, the peaks' fit results, the fitted spectra and
// the reference correction; writer: also the fitted spectra and the
// reference correction.
constexpr GxmlMask GXML_FULL = 0x80000000u;

// ---- Kinds of file ----
constexpr GxmlMask GXML_DOCUMENT = 0xFFFFFFFFu;  // ".gxml", written and read whole
// Everything but measurement, spectrum and device, from a whole document.
constexpr GxmlMask GXML_READ_TEMPLATE = GXML_DOCUMENT & ~(GXML_MEASUREMENT | GXML_SPECTRUM | GXML_DEVICE);
// What a procedure takes from a whole document.
constexpr GxmlMask GXML_READ_PROCEDURE_TEMPLATE = GXML_ROIS | GXML_CALIBRATION | GXML_EFFICIENCY | GXML_ANALYSIS |
                                                  GXML_SAMPLE | GXML_PEAKS | GXML_RADLINES;
constexpr GxmlMask GXML_WRITE_CALIBRATION = GXML_NEW_FILE | GXML_CALIBRATION;  // ".gcal"
constexpr GxmlMask GXML_READ_CALIBRATION = GXML_CALIBRATION;
constexpr GxmlMask GXML_WRITE_EFFICIENCY = GXML_NEW_FILE | GXML_EFFICIENCY;  // ".geff"
constexpr GxmlMask GXML_READ_EFFICIENCY = GXML_EFFICIENCY;
constexpr GxmlMask GXML_WRITE_MODEL = GXML_NEW_FILE | GXML_BACKGROUND | GXML_ANALYSIS | GXML_DETECTOR;  // ".gmod"
constexpr GxmlMask GXML_READ_MODEL = GXML_ANALYSIS;
constexpr GxmlMask GXML_WRITE_ROIS = GXML_NEW_FILE | GXML_ROIS | GXML_PEAKS;  // ".groi"
constexpr GxmlMask GXML_READ_ROIS = GXML_ROIS | GXML_PEAKS;
constexpr GxmlMask GXML_WRITE_CERTIFICATE = GXML_NEW_FILE | GXML_CERTIFICATE;  // ".gref"
constexpr GxmlMask GXML_READ_CERTIFICATE = GXML_CERTIFICATE;
constexpr GxmlMask GXML_WRITE_RADLINES = GXML_NEW_FILE | GXML_RADLINES;  // ".grad"
constexpr GxmlMask GXML_READ_RADLINES = GXML_RADLINES;
constexpr GxmlMask GXML_WRITE_PROCEDURE = GXML_NEW_FILE | GXML_PROCEDURE;  // ".gpro"
constexpr GxmlMask GXML_READ_PROCEDURE = GXML_FULL | GXML_PROCEDURE;
// ".gqa", with the QA block asked for beside the mask.
constexpr GxmlMask GXML_WRITE_QA =
    GXML_FULL | GXML_NEW_FILE | GXML_DEVICE | GXML_SAMPLE | GXML_DETECTOR | GXML_EXPSETUP | GXML_DATETIME;
constexpr GxmlMask GXML_READ_QA = GXML_FULL | GXML_NEW_FILE | GXML_DEVICE | GXML_SAMPLE | GXML_DETECTOR | GXML_EXPSETUP;
constexpr GxmlMask GXML_READ_MATERIALS = GXML_SAMPLE;  // ".gdat"
// The detector of a data or template file: the first one, or the one named
// as the document's detector.
constexpr GxmlMask GXML_READ_FIRST_DETECTOR = GXML_FULL | GXML_NEW_FILE | GXML_DETECTOR;
constexpr GxmlMask GXML_READ_NAMED_DETECTOR = GXML_FULL | GXML_DETECTOR;
// A measured document as the data of an efficiency calculation.
constexpr GxmlMask GXML_READ_EFFICIENCY_DATA = GXML_FULL | GXML_NEW_FILE | GXML_PEAKS | GXML_CERTIFICATE |
                                               GXML_SAMPLE | GXML_DETECTOR | GXML_ROIS | GXML_BACKGROUND |
                                               GXML_SPECTRUM | GXML_EXPSETUP;
// A reference spectrum for the peak-fit reference correction: its times and
// its peaks.
constexpr GxmlMask GXML_READ_REFERENCE = GXML_SPECTRUM | GXML_PEAKS;

static_assert(GXML_READ_TEMPLATE == 0xFFFDFFF5u, "template mask");
static_assert(GXML_READ_PROCEDURE_TEMPLATE == 0x55E0u, "procedure template mask");
static_assert(GXML_WRITE_MODEL == 0x40000310u, "model mask");
static_assert(GXML_WRITE_QA == 0xC0020605u && GXML_READ_QA == 0xC0020604u, "QA masks");
static_assert(GXML_READ_PROCEDURE == 0x80040000u, "procedure mask");
static_assert(GXML_READ_EFFICIENCY_DATA == 0xC000363Cu, "efficiency data mask");
static_assert(GXML_READ_REFERENCE == 0x1008u, "reference mask");
