// The range each number of a GXML section must be in for its use, and the
// check of a parsed file against it before anything of it is read.
//
// The section readers are lenient on purpose: a number that does not parse
// stops a scan and keeps a default, a value out of range is skipped or
// clamped. That suits whole documents, which are read as they are. A file
// that is kept to set up a document (a calibration, a model, a procedure, a
// certificate, a detector or QA/QC record) is checked first instead: every
// number it holds must be in the range its use needs, or the read refuses
// the file and says which number, where and why.
#pragma once

#include <string>
#include <vector>

#include "GxmlMask.h"
#include "gxml_xml.h"

namespace gxml {

// What a number must be: within [lo, hi] (above lo when loOpen), written as a
// whole number when whole. Nonzero real numbers closer to 0 than the
// smallest normal double are refused unless subnormalOk: a division or a
// logarithm follows them.
struct Range {
  double lo, hi;
  bool loOpen;
  bool whole;
  const char* expected;  // as the message says it ("a positive number")
  bool subnormalOk = false;
};

// Why a file was refused: the number as the user knows it, its place in the
// file, the text found there and what was wrong with it.
struct RangeRefusal {
  std::string what;    // "the peak search sensitivity"
  std::string where;   // "ANALYSIS/PEAKSEARCH/SENSITIVIY"
  std::string value;   // the text found; empty when the number is missing
  std::string reason;  // "not a positive number up to 1000"
  bool count = false;  // a list of the wrong length; value is the list
  bool plural = false;  // what names numbers: "are" in place of "is"
  // "<what> is <value>, <reason> (<where>)"; "<what> <reason> (<where>)"
  // when there is no value; "<where> <reason> (<what>: <value>)" for a list.
  std::string text() const;
};

// One number field of a section, or a list of them.
struct RangeField {
  enum class Shape {
    Fixed,   // exactly as many numbers as ranges (or one of counts)
    List,    // any number of values, each in the last range
    Square,  // a square matrix: n * n values, each in the last range
  };
  GxmlMask section = 0;  // the mask bit that reads it; 0 for the QA block
  // Below the root, "/"-separated: "NAME*" is every element of that name
  // (the others the first only), a last "@NAME" an attribute.
  std::string path;
  std::string what;                   // "the peak search sensitivity"
  std::vector<const Range*> numbers;  // one per position
  std::string names;                  // comma-separated, one per position
  Shape shape = Shape::Fixed;
  std::vector<int> counts;     // Fixed: the counts taken, when not one
  std::string separator;       // between values; empty: white space
  bool labels = false;         // texts, only counted
  std::string sameCountAs;     // a sibling holding as many values
  std::string sameElementsAs;  // a repeated element as many times as this
  enum class After { Nothing, Parenthesised, Text } after = After::Nothing;
  int groupsAt = -1;         // parenthesised texts after this many numbers
  int rising = -1;           // value at rising below the next one
  bool orderedPair = false;  // values 0 and 1 not falling
  bool required = false;     // refused when missing where its parent is
  bool needsFull = false;    // read only with GXML_FULL
};
const std::vector<RangeField>& rangeTable();

// Checks the numbers of every section the mask reads (and of the QA block
// when qa) under root. False with the first refusal.
bool checkSectionRanges(XmlNode* root, GxmlMask mask, bool qa, RangeRefusal* why);

// The check of a whole document, which the lenient readers take as it is:
// only that every number the table names (but the peaks' and the fit's
// results, which a fit may leave without one) that reads as a number is a
// finite one. A nan
// or an infinity would be taken and written back as it stands.
bool checkSectionsFinite(XmlNode* root, GxmlMask mask, RangeRefusal* why);

// One text as one number of a range: the reason it is refused, or empty
// when it is in range. Shared with the readers of other files that keep the
// same quantities.
std::string refuseNumber(const std::string& text, const Range& range, double* value = nullptr);

}  // namespace gxml
