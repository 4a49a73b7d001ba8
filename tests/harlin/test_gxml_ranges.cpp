// The range table of the kept GXML sections: every field at its limits and
// beyond, the values no field may take, lists one short and fields missing,
// each refused with its place and value; the files the program writes pass.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cfloat>
#include <cmath>
#include <functional>
#include <climits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CGammaDoc.h"
#include "GxmlMask.h"
#include "gx.h"
#include "gxml_ranges.h"

using gxml::Range;
using gxml::RangeField;
using gxml::RangeRefusal;

namespace {

constexpr GxmlMask kEverything = 0xFFFFFFFFu;

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, sep);) out.push_back(part);
  return out;
}

// A value of the range well inside it.
std::string inside(const Range& r) {
  if (r.whole) return std::to_string(static_cast<long long>(std::max(r.lo, std::min(r.hi, 1.0))));
  const double v = r.lo >= 0 ? std::min(r.hi, r.lo + 1.0) : 0.5;
  std::ostringstream o;
  o.precision(17);
  o << v;
  return o.str();
}

std::string text(double v) {
  std::ostringstream o;
  o.precision(17);
  o << v;
  return o.str();
}

// A document holding every field of the table with values in range. The
// values of a field are kept by path, so that a test replaces one.
class Document {
 public:
  // Every field, or those of one section (the first element of the path).
  explicit Document(const std::string& section = std::string()) {
    for (const RangeField& f : gxml::rangeTable())
      if (section.empty() || f.path.compare(0, section.size() + 1, section + "/") == 0)
        values_[f.path] = good(f);
  }

  std::string& value(const std::string& path) { return values_[path]; }
  void remove(const std::string& path) { removed_ = path; }

  // The XML text: each path's elements made once, the value placed on its
  // last element or attribute.
  std::string xml() const {
    Node root;
    for (const RangeField& f : gxml::rangeTable()) {
      if (f.path == removed_ || !values_.count(f.path)) continue;
      Node* n = &root;
      const std::vector<std::string> parts = split(f.path, '/');
      for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string name = parts[i];
        if (name[0] == '@') {
          n->attributes[name.substr(1)] = values_.at(f.path);
          continue;
        }
        if (name.back() == '*') name.pop_back();
        n = n->child(name);
        if (i + 1 == parts.size()) n->text = values_.at(f.path);
      }
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TOVRIN>";
    for (const auto& c : root.children) c.second->print(&out, c.first);
    return out + "</TOVRIN>\n";
  }

 private:
  struct Node {
    std::vector<std::pair<std::string, std::unique_ptr<Node>>> children;
    std::map<std::string, std::string> attributes;
    std::string text;
    Node* child(const std::string& name) {
      for (auto& c : children)
        if (c.first == name) return c.second.get();
      children.emplace_back(name, std::make_unique<Node>());
      return children.back().second.get();
    }
    void print(std::string* out, const std::string& name) const {
      *out += "<" + name;
      for (const auto& a : attributes) *out += " " + a.first + "=\"" + a.second + "\"";
      *out += ">" + text;
      for (const auto& c : children) c.second->print(out, c.first);
      *out += "</" + name + ">";
    }
  };

  static std::string good(const RangeField& f) {
    if (f.labels) return "first__second";
    std::vector<std::string> v;
    const std::size_t n = f.shape == RangeField::Shape::Square ? 4
                          : !f.counts.empty()                  ? std::size_t(f.counts.front())
                          : f.shape == RangeField::Shape::List ? 2
                                                               : f.numbers.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Range& r = *f.numbers[std::min(i, f.numbers.size() - 1)];
      // A rising pair: the second above the first.
      v.push_back(f.rising >= 0 && int(i) == f.rising + 1 ? std::to_string(2) : inside(r));
    }
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += f.separator.empty() ? " " : f.separator;
      if (int(i) == f.groupsAt) out += "(s) ";
      out += v[i];
    }
    return out;
  }

  std::map<std::string, std::string> values_;
  std::string removed_;
};

// The place of a field's first element as the refusal names it.
std::string placeOf(const RangeField& f) {
  std::string where;
  for (std::string part : split(f.path, '/')) {
    if (part[0] == '@') return where + ", attribute " + part.substr(1);
    const bool every = part.back() == '*';
    if (every) part.pop_back();
    where += (where.empty() ? "" : "/") + part + (every ? " 1" : "");
  }
  return where;
}

std::string sectionOf(const RangeField& f) { return f.path.substr(0, f.path.find('/')); }

bool refused(const Document& d, RangeRefusal* why) {
  XmlDoc xml;
  std::string text = d.xml();
  xml.parse<0>(&text[0]);
  return !gxml::checkSectionRanges(xml.first_node("TOVRIN"), kEverything, true, why);
}

}  // namespace

TEST(GxmlRanges, ADocumentOfEveryFieldInRangeIsTaken) {
  Document d;
  RangeRefusal why;
  EXPECT_FALSE(refused(d, &why)) << why.text();
}

// Each field, at its first number: the values no number may take, the
// limits of its range and just beyond them.
TEST(GxmlRanges, EveryFieldAtItsLimitsAndBeyond) {
  for (const RangeField& f : gxml::rangeTable()) {
    if (f.labels) continue;
    const Range& r = *f.numbers.front();
    std::vector<std::pair<std::string, bool>> cases = {
        {"nan", false}, {"inf", false}, {"-inf", false}, {"1e", false}, {"x", false}};
    if (r.whole) {
      cases.push_back({"0.5", false});
      cases.push_back({text(r.lo), true});
      cases.push_back({text(r.hi), true});
      if (r.lo > INT_MIN) cases.push_back({text(r.lo - 1), false});
      if (r.hi < INT_MAX)
        cases.push_back({text(r.hi + 1), false});
      else
        cases.push_back({"1e308", false});
    } else {
      cases.push_back({text(r.lo), !r.loOpen});
      if (r.hi < DBL_MAX) {
        cases.push_back({text(r.hi), true});
        cases.push_back({text(r.hi * (1 + 1e-9) + 1e-9), false});
        cases.push_back({"1e308", false});
      }
      if (r.lo > -DBL_MAX)
        cases.push_back({text(r.lo - 1e-9 * std::max(1.0, std::fabs(r.lo))), false});
      if (!r.subnormalOk) cases.push_back({"1e-320", false});
      if (r.lo < 0) cases.push_back({"-1", r.lo <= -1});
    }
    for (const auto& c : cases) {
      Document d(sectionOf(f));
      std::string& v = d.value(f.path);
      // The first number is the first blank-separated part ("(s)" follows
      // it); an ordered pair gets the value twice.
      const std::size_t end = v.find_first_of(f.separator.empty() ? " " : "_");
      v = c.first + (end == std::string::npos ? std::string() : v.substr(end));
      if (f.orderedPair) v = c.first + " " + c.first;
      RangeRefusal why;
      const bool out = refused(d, &why);
      EXPECT_EQ(out, !c.second) << f.path << " = " << c.first << ": " << why.text();
      if (!out || c.second) continue;
      EXPECT_EQ(why.where.rfind(placeOf(f), 0), 0u) << f.path << ": " << why.text();
      EXPECT_EQ(why.value, c.first) << f.path << ": " << why.text();
      EXPECT_NE(why.text().find(c.first), std::string::npos) << why.text();
    }
  }
}

// A list of fixed length one short or one long, a list a number shorter
// than the list it pairs with, and a required field missing.
TEST(GxmlRanges, ListsOfTheirLengthAndFieldsThatMustBeThere) {
  for (const RangeField& f : gxml::rangeTable()) {
    Document d(sectionOf(f));
    const std::string good = d.value(f.path);
    const bool fixed = f.shape == RangeField::Shape::Fixed && f.groupsAt < 0;
    if (fixed && f.counts.empty()) {
      for (const std::string& wrong :
           {good.substr(0, good.rfind(' ') == std::string::npos ? 0 : good.rfind(' ')),
            good + " 1"}) {
        if (f.after == RangeField::After::Text && wrong.size() > good.size()) continue;
        d.value(f.path) = wrong;
        RangeRefusal why;
        EXPECT_TRUE(refused(d, &why)) << f.path << " = '" << wrong << "'";
        EXPECT_NE(why.text().find(placeOf(f)), std::string::npos) << why.text();
      }
    }
    if (!f.sameCountAs.empty()) {
      d.value(f.path) =
          f.labels ? "first" : good.substr(0, good.rfind(f.separator.empty() ? " " : "__"));
      RangeRefusal why;
      EXPECT_TRUE(refused(d, &why)) << f.path;
      EXPECT_TRUE(why.count) << why.text();
      EXPECT_NE(why.text().find(f.sameCountAs), std::string::npos) << why.text();
    }
    if (f.required) {
      Document missing(sectionOf(f));
      missing.remove(f.path);
      RangeRefusal why;
      EXPECT_TRUE(refused(missing, &why)) << f.path;
      EXPECT_NE(why.text().find("is missing"), std::string::npos) << why.text();
    }
  }
}

// Limits worked out from each number's use, one case per kind of use.
TEST(GxmlRanges, TheRangeEachUseNeeds) {
  struct Case {
    const char* path;
    const char* value;
    bool taken;
  };
  const Case cases[] = {
      // A sensitivity divides; 0 finds nothing, a denormal everything.
      {"ANALYSIS/PEAKSEARCH/SENSITIVIY", "0", false},
      {"ANALYSIS/PEAKSEARCH/SENSITIVIY", "1e-320", false},
      {"ANALYSIS/PEAKSEARCH/SENSITIVIY", "3.5", true},
      // Probabilities of the detection limits: quantiles of 0 are infinite.
      {"ANALYSIS/QUANTIFICATION/MDA/ERROR1", "0", false},
      {"ANALYSIS/QUANTIFICATION/MDA/ERROR1", "50", true},
      {"ANALYSIS/QUANTIFICATION/MDA/ERROR1", "50.01", false},
      // An efficiency is a fraction; its energy goes into a logarithm.
      {"EFFICIENCY/GROUP*/POINTS/POINT*", "0 0 0.02 0 1", false},
      {"EFFICIENCY/GROUP*/POINTS/POINT*", "661.657 0 1.0000001 0 1", false},
      {"EFFICIENCY/GROUP*/POINTS/POINT*", "661.657 0 0.02 inf 1", false},
      {"EFFICIENCY/GROUP*/POINTS/POINT*", "661.657 0 0.02 0 1 (Cs-137) (a.spe)", true},
      {"EFFICIENCY/GROUP*/CROSSOVER", "9.99989e-321", false},
      // Correction factors multiply an activity.
      {"RADLINES/CORR_SELFABS", "1 1e308", false},
      {"RADLINES/CORR_SELFABS", "1 0", false},
      {"RADLINES/CORR_SELFABS", "1 0.8", true},
      // Flags are 0 or 1; presets are times.
      {"PROCEDURE/PROC_ACQ/ACQUIRE", "2", false},
      {"PROCEDURE/PROC_REPORT/OPTIONS", "0 nan", false},
      {"PROCEDURE/PROC_ACQ/TIMEPRESET", "1 0 -1", false},
      {"PROCEDURE/PROC_ACQ/COUNTSPRESET", "0 1 100 100 0 -1", false},
      {"PROCEDURE/PROC_ACQ/COUNTSPRESET", "0 1 0 100 0 -1", true},
      {"PROCEDURE/PROC_SAMPLE/MASS", "1e308 0", false},
      {"PROCEDURE/PROC_SAMPLE/MASS", "-1 0", false},
      {"PROCEDURE/PROC_SAMPLE/MASS", "0 0", true},
      // The lines an energy shift was found on: the lowest first.
      {"ANALYSIS/NID/ENERGYSHIFT/RANGE", "2614.5 238.6", false},
      {"ANALYSIS/NID/ENERGYSHIFT/RANGE", "238.6 2614.5", true},
      // Channels of a spectrum of at most 65536.
      {"ROIS/ROI*/RCHANNEL", "65536", false},
      {"ROIS/ROI*/RCHANNEL", "65535", true},
      // Coefficients may be anything finite but denormal: they multiply
      // channels and energies. Fitted values may underflow.
      {"CALIBRATION/ENERGY/COEFFICIENTS", "-1e300 2 0", true},
      {"CALIBRATION/ENERGY/COEFFICIENTS", "-1e300 1e-320 0", false},
      {"EFFICIENCY/GROUP*/COEFFICIENTS", "1e-320 1 0 0 0 0 0 0 0 0", false},
      {"PEAKS/PEAK*/FIT_RESULTS/FIT_YDATA", "1e-320 1", true},
      {"CALIBRATION/ENERGY/COVMAT", "1 0 0", false},
      // Older lines hold their texts in parentheses.
      {"CERTIFICATE/CERT_CONTENT/CERT_LINE*", "0 1 (Am-241) (s) 1 0 1 0 59.5 0 36 0", true},
      {"CERTIFICATE/CERT_CONTENT/CERT_LINE*", "0 1 1 0 1 0 59.5 0 36 0", false},
  };
  for (const Case& c : cases) {
    Document d;
    d.value(c.path) = c.value;
    RangeRefusal why;
    EXPECT_EQ(!refused(d, &why), c.taken) << c.path << " = " << c.value << ": " << why.text();
  }
}

// The checked read refuses before the document changes, with -303 and a
// message naming the file; the plain read takes the file as before.
TEST(GxmlRanges, ACheckedReadRefusesBeforeTheDocumentChanges) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("m.gmod"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "<TOVRIN><ANALYSIS><PEAKSEARCH><SENSITIVIY>1e-320</SENSITIVIY>"
        "<FILTERWIDTH>4</FILTERWIDTH></PEAKSEARCH></ANALYSIS></TOVRIN>");
  }
  void* doc = nullptr;
  ASSERT_EQ(gxAddHarlin(&doc), 0);
  double before = 0, after = 0;
  gxPSGetSensitivity(doc, &before);
  EXPECT_EQ(gxReadGXMLChecked(doc, path, GXML_READ_MODEL), -303);
  QString message;
  gxGetLastMessage(doc, &message);
  EXPECT_TRUE(message.startsWith(path + QStringLiteral(": the peak search sensitivity is 1e-320")))
      << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("ANALYSIS/PEAKSEARCH/SENSITIVIY")))
      << message.toStdString();
  gxPSGetSensitivity(doc, &after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(gxReadGXMLChecked(doc, dir.filePath(QStringLiteral("none.gmod")), GXML_READ_MODEL),
            -301);
  EXPECT_EQ(gxReadGXML(doc, path, GXML_READ_MODEL), 0);
  gxDelHarlin(&doc);
}

// What the program writes and ships passes, by range and by meaning: the
// demo files, its whole document and the bundled procedures' files, read
// into documents of the demo spectrum's channels and of the widest
// spectrum a document holds.
TEST(GxmlRanges, TheFilesTheProgramWritesAreTaken) {
  const std::string root = VELOTRA_PROJECT_ROOT "/velotra/resources/";
  const std::pair<const char*, GxmlMask> files[] = {
      {"demo/demo.gcal", GXML_READ_CALIBRATION},
      {"demo/demo.geff", GXML_READ_EFFICIENCY},
      {"demo/demo.gmod", GXML_BACKGROUND | GXML_ANALYSIS},
      {"demo/demo.grad", GXML_READ_RADLINES},
      {"demo/demo.gpro", GXML_READ_PROCEDURE},
      {"demo/demo.gxml", GXML_READ_TEMPLATE},
      {"demo/demo.gxml", GXML_DOCUMENT},
      {"procedures/hpge.gcal", GXML_READ_CALIBRATION},
      {"procedures/scintillator.gcal", GXML_READ_CALIBRATION},
      {"procedures/hpge.gmod", GXML_BACKGROUND | GXML_ANALYSIS},
      {"procedures/scintillator.gmod", GXML_BACKGROUND | GXML_ANALYSIS},
      {"procedures/hpge.gpro", GXML_READ_PROCEDURE},
      {"procedures/scintillator.gpro", GXML_READ_PROCEDURE},
  };
  for (const auto& f : files) {
    QFile in(QString::fromStdString(root + f.first));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << f.first;
    std::string text = in.readAll().toStdString();
    XmlDoc xml;
    xml.parse<0>(&text[0]);
    RangeRefusal why;
    EXPECT_TRUE(gxml::checkSectionRanges(xml.first_node("TOVRIN"), f.second, true, &why))
        << f.first << ": " << why.text();
    for (int channels : {8192, 32768}) {
      void* doc = nullptr;
      ASSERT_EQ(gxAddHarlin(&doc), 0);
      std::vector<uint32_t> counts(std::size_t(channels), 1);
      ASSERT_EQ(gxSPCSetSpectrum(doc, counts.data(), channels), 0);
      EXPECT_EQ(gxReadGXMLChecked(doc, QString::fromStdString(root + f.first), f.second), 0)
          << f.first << " over " << channels << " channels";
      QString message;
      gxGetLastMessage(doc, &message);
      EXPECT_TRUE(message.isEmpty()) << message.toStdString();
      gxDelHarlin(&doc);
    }
  }
}

// A whole document is read leniently, but no number of it may be a nan or
// an infinity, which would be taken and written back as it stands: each
// field of the table refuses them, naming its place, but the peaks' and the
// fit's results, which a fit may leave without a number.
TEST(GxmlRanges, ADocumentHoldsNoNumberThatIsNotFinite) {
  const auto finite = [](const Document& d, RangeRefusal* why) {
    XmlDoc xml;
    std::string text = d.xml();
    xml.parse<0>(&text[0]);
    return gxml::checkSectionsFinite(xml.first_node("TOVRIN"), kEverything, why);
  };
  RangeRefusal why;
  EXPECT_TRUE(finite(Document(), &why)) << why.text();
  // What a field lacks, or the form of its list, is the lenient reader's.
  Document partial;
  partial.remove("CALIBRATION/ENERGY/COEFFICIENTS");
  partial.value("CALIBRATION/FWHM/COEFFCHAN") = "1 2";
  EXPECT_TRUE(finite(partial, &why)) << why.text();
  int refusedFields = 0, index = 0;
  for (const RangeField& f : gxml::rangeTable()) {
    if (f.labels || f.numbers.empty() || f.section == 0) continue;
    const bool result =
        f.path.find("PEAK*/") != std::string::npos || f.path.rfind("ANALYSIS/PEAKFITTING/", 0) == 0;
    const char* const bad = std::vector<const char*>{"nan", "-inf", "1e999"}[index++ % 3];
    SCOPED_TRACE(f.path + " " + bad);
    Document d(sectionOf(f));
    std::string& v = d.value(f.path);
    v = bad + v.substr(std::min(v.find_first_of(" _"), v.size()));
    why = RangeRefusal();
    const bool passed = finite(d, &why);
    EXPECT_EQ(passed, result) << why.text();
    if (!passed) {
      EXPECT_EQ(why.where.find(placeOf(f)), 0u) << why.text();
      EXPECT_EQ(why.value, bad);
      EXPECT_EQ(why.reason, "not a finite number");
      ++refusedFields;
    }
  }
  EXPECT_GT(refusedFields, 100);
}

TEST(GxmlRanges, ADeviceFieldThatIsNotFiniteRefusesTheDocument) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("d.gxml"));
  const auto read = [&](const char* device, CGammaDoc* doc) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(
        QByteArray(
            "<TOVRIN><SPECTRUM><ELT>10</ELT><ERT>10</ERT><DATA>1 2 3 4</DATA></SPECTRUM><DEVICE>") +
        device + "</DEVICE></TOVRIN>");
    f.close();
    return doc->hdReadGXML(path, GXML_DOCUMENT, false, false, false);
  };
  CGammaDoc doc;
  EXPECT_EQ(read("<HVVALUE>nan</HVVALUE>", &doc), -301);
  QString message;
  doc.hdGetLastMessage(&message);
  EXPECT_EQ(message,
            path + QStringLiteral(
                       ": the device's high voltage is nan, not a finite number (DEVICE/HVVALUE)"));
  EXPECT_EQ(read("<PRESETVALUE>inf</PRESETVALUE>", &doc), -301);
  // Finite, but more than a float holds: skipped, as a value out of range.
  ASSERT_EQ(read("<SN>7</SN><HVVALUE>700</HVVALUE>", &doc), 0);
  ASSERT_EQ(read("<SN>7</SN><HVVALUE>1e300</HVVALUE><HVMAX>2500</HVMAX>", &doc), 0);
  stDevice device;
  ASSERT_EQ(doc.hdGetDevice(&device), 0);
  EXPECT_EQ(device.highVoltage, 700.0f);
  EXPECT_EQ(device.highVoltageMax, 2500.0f);
}
