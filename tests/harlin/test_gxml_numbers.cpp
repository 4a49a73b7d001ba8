// The GXML number formats against C's printf and strtod, which define them:
// the writer's digits must be printf's digits, byte for byte, and the
// reader's values strtod's, for ordinary numbers and for the awkward ones;
// and the printed text's entities wherever a value holds them.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "SpectrumFiles.h"
#include "gxml_xml.h"

namespace {

std::string printf1(const char* format, double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Special values, boundaries, values that round across a digit, and random
// bit patterns over the whole range of exponents.
std::vector<double> samples() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> v = {0.0,       -0.0,     1.0,       -1.0,       0.5,     0.1,       1e-10,   123456.5,
                           9.9999995, 9.9999994, 999999.5, 0.00001,    0.0001,  1e15,      1e16,    1e17,
                           1e22,      1e300,    -1e-300,   DBL_MAX,    DBL_MIN, 4.9e-324,  -4.9e-324, inf,
                           -inf,      nan,      -nan,      2.5,        3.5,     0.125,     1e100,   123456789.0};
  std::mt19937_64 gen(20260315);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = gen();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    v.push_back(d);
    // Values of everyday size too.
    v.push_back(std::ldexp(static_cast<double>(gen() % 1000000007) / 1000000007.0, static_cast<int>(gen() % 80) - 40));
  }
  return v;
}

}  // namespace

TEST(GxmlNumbers, WrittenAsPrintfWritesThem) {
  for (double v : samples()) {
    SCOPED_TRACE(printf1("%.17g", v));
    ASSERT_EQ(gxml::fE(v), printf1("%E", v));
    ASSERT_EQ(gxml::f17E(v), printf1("%.17E", v));
    ASSERT_EQ(gxml::fLf(v), printf1("%lf", v));
    ASSERT_EQ(gxml::fG(v), printf1("%g", v));
    ASSERT_EQ(harlin::formatG(v).toStdString(), printf1("%g", v));
    ASSERT_EQ(gxml::cfmt("%.5E", v), printf1("%.5E", v));
    ASSERT_EQ(gxml::cfmt("%.3f", v), printf1("%.3f", v));
    ASSERT_EQ(gxml::gList(&v, 1), printf1("%g", v) + " ");
  }
  std::mt19937 gen(7);
  for (int i = 0; i < 5000; ++i) {
    const int n = static_cast<int>(gen());
    const unsigned u = gen();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d", n);
    ASSERT_EQ(gxml::fD(n), buf);
    std::snprintf(buf, sizeof buf, "%u ", u);
    XmlDoc doc;
    const XmlNode* node = gxml::xmlAddSubNodeCounts(&doc, &doc, "C", &u, 1);
    ASSERT_EQ(std::string(node->value(), node->value_size()), buf);
  }
  // A value of a few numbers, built in place, as printf writes them; no
  // more than it has room for.
  for (double x : samples()) {
    const int n = static_cast<int>(gen());
    const gxml::Numbers numbers = gxml::Numbers().d(n).e(x).e17(-x).d(-n).e(x / 3).d(7);
    char buf[512];
    std::snprintf(buf, sizeof buf, "%d %E %.17E %d %E %d", n, x, -x, -n, x / 3, 7);
    ASSERT_EQ(std::string(numbers.data(), numbers.size()), buf);
  }
  gxml::Numbers full;
  for (int i = 0; i < 6; ++i) full.e(-1.7976931348623157e308);
  EXPECT_THROW(full.d(1), std::logic_error);
  EXPECT_EQ(full.size(), 6 * std::strlen("-1.797693E+308") + 5);
  // Several values in one format, and a conversion the fast way leaves to
  // vsnprintf.
  char buf[256];
  std::snprintf(buf, sizeof buf, "%d %d %E %d %E %d %%", -7, 12, -0.0001234, 3, 6.02e23, 0);
  EXPECT_EQ(gxml::cfmt("%d %d %E %d %E %d %%", -7, 12, -0.0001234, 3, 6.02e23, 0), buf);
  std::snprintf(buf, sizeof buf, "%5d|%-8.2f|%x", 42, 3.14159, 255u);
  EXPECT_EQ(gxml::cfmt("%5d|%-8.2f|%x", 42, 3.14159, 255u), buf);
}

// Values whose six or seven digits lie next to a half, or that round up to
// the next power of ten, at every size the lists hold: the place where a
// value scaled in floating point would round the other way than printf.
TEST(GxmlNumbers, NearHalvesRoundAsPrintfRoundsThem) {
  std::mt19937_64 gen(11);
  std::vector<double> v;
  for (int e = -24; e <= 32; ++e) {
    const double ten = std::pow(10.0, e);
    for (double d :
         {9.999995, 9.9999995, 9.9999994999, 9.99999949, 1.0, 1.0000005, 1.000005, 5.0, 2.5})
      v.push_back(d * ten);
    for (int i = 0; i < 200; ++i) {
      const double six = static_cast<double>(100000 + gen() % 900000) + 0.5;
      const double seven = static_cast<double>(1000000 + gen() % 9000000) + 0.5;
      v.push_back(six * ten / 1e5);
      v.push_back(seven * ten / 1e6);
    }
  }
  // Halves a double holds exactly, which printf rounds to even.
  for (double d : {100000.5, 100001.5, 1000000.5, 1000001.5, 0.1234565, 12.5, 0.00390625, 1.5e-5})
    v.push_back(d);
  for (std::size_t i = 0, n = v.size(); i < n; ++i)
    for (int step = 1; step <= 3; ++step) {
      double up = v[i], down = v[i];
      for (int s = 0; s < step; ++s) {
        up = std::nextafter(up, HUGE_VAL);
        down = std::nextafter(down, 0.0);
      }
      v.push_back(up);
      v.push_back(down);
    }
  for (double x : v)
    for (double value : {x, -x}) {
      SCOPED_TRACE(printf1("%.17g", value));
      ASSERT_EQ(gxml::fG(value), printf1("%g", value));
      ASSERT_EQ(gxml::fE(value), printf1("%E", value));
      ASSERT_EQ(gxml::cfmt("%E", value), printf1("%E", value));
    }
  // Zeros and tiny values among others in one list, as a fit's curve has them.
  const double list[] = {0.0, 39.9164, -0.0, 1e-10, 0.0001, 100.667, 1e300, 5e-324, 0.0};
  std::string expected;
  for (double x : list) expected += printf1("%g", x) + " ";
  EXPECT_EQ(gxml::gList(list, std::size(list)), expected);
  XmlDoc doc;
  const XmlNode* node =
      gxml::xmlAddSubNodeGs(&doc, &doc, "D", list, std::size(list), std::size(list) + 2);
  EXPECT_EQ(std::string(node->value(), node->value_size()), expected + "0 0 ");
}

TEST(GxmlNumbers, ReadAsStrtodReadsThem) {
  const char* texts[] = {"0",     "-0",      "+5",     "+-5",     "-+5",   "++5",     ".5",       "5.",
                         "1e5x",  "1e",      "1.5e+",  "e5",      "-",     "+",       "inf",      "-INF",
                         "+inf",  "nan",     "-nan",   "Infinity", "infinit", "nan(12)", "nan(",     "0x1p3",
                         "-0x10", "0x",      "1e400",  "-1e400",  "1e-400", "4.9e-324", "2.2250738585072011e-308",
                         "123abc", "1,5",    "\v7",    "9007199254740993", "0.30000000000000004"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    char* end = nullptr;
    const double expected = std::strtod(t, &end);
    double v = -12345.0;
    const bool ok = gxml::toDouble(t, &v);
    ASSERT_EQ(ok, end != t);
    if (ok) {
      if (std::isnan(expected)) EXPECT_TRUE(std::isnan(v));
      else EXPECT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << v << " " << expected;
    }
  }
  // Every value written back, at each format's digits, reads as strtod
  // reads the same text.
  for (double x : samples()) {
    for (const std::string& t : {gxml::fE(x), gxml::f17E(x), gxml::fG(x)}) {
      const double expected = std::strtod(t.c_str(), nullptr);
      double v = 0.0;
      ASSERT_TRUE(gxml::toDouble(t.c_str(), &v)) << t;
      if (std::isnan(expected)) ASSERT_TRUE(std::isnan(v)) << t;
      else ASSERT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << t;
    }
  }
}

// Each character an entity stands for, at every place of values around the
// printer's blocks of sixteen, in an element's text and in an attribute. A
// NUL among them: written raw, it would end the file for the reader.
TEST(GxmlNumbers, PrintedValuesHaveTheirEntities) {
  const std::pair<char, const char*> entities[] = {
      {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"},
      {'\0', "&#0;"}};
  for (const auto& [c, entity] : entities)
    for (std::size_t length = 1; length <= 40; ++length)
      for (std::size_t at = 0; at < length; ++at) {
        // Bytes of UTF-8 text and near neighbours of the special ones around
        // it: one bit away from them, or the same but for the top bit.
        const std::string near = "=?%!#$;:(\xA6\xA7\xBC\xBE\xA2";
        std::string value(length, '=');
        for (std::size_t i = 0; i < length; ++i) value[i] = near[(i + length) % near.size()];
        value[at] = c;
        std::string expected = value;
        expected.replace(at, 1, entity);
        XmlDoc doc;
        XmlNode* node = xmlAddSubNode(&doc, &doc, "V", value);
        node->append_attribute(doc.allocate_attribute(
            "A", doc.allocate_string(value.data(), value.size()), 0, value.size()));
        ASSERT_EQ(xmlPrint(doc), "<V A=\"" + expected + "\">" + expected + "</V>\n")
            << c << " at " << at << " of " << length;
      }
  XmlDoc doc;
  xmlAddSubNode(&doc, &doc, "V", std::string("''<<&&>>\"\"") + std::string(20, '1') + "&");
  EXPECT_EQ(xmlPrint(doc), "<V>&apos;&apos;&lt;&lt;&amp;&amp;&gt;&gt;&quot;&quot;" +
                               std::string(20, '1') + "&amp;</V>\n");
  // Names of every length up to past two blocks, each letter in its place.
  for (std::size_t length = 1; length <= 40; ++length) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
    XmlDoc named;
    xmlAddAttribute(&named, xmlAddSubNode(&named, &named, name.c_str(), "1"), name.c_str(), "2");
    ASSERT_EQ(xmlPrint(named), "<" + name + " " + name + "=\"2\">1</" + name + ">\n") << length;
  }
  // Entities that make the text far longer than its values, nested.
  XmlDoc many;
  XmlNode* root = xmlAddSubNode(&many, &many, "R");
  const std::string quotes(3000, '"');
  xmlAddAttribute(&many, xmlAddSubNode(&many, root, "V", quotes), "A", quotes.c_str());
  std::string escaped;
  for (int i = 0; i < 3000; ++i) escaped += "&quot;";
  EXPECT_EQ(xmlPrint(many), "<R>\n\t<V A=\"" + escaped + "\">" + escaped + "</V>\n</R>\n");
}

TEST(GxmlNumbers, ListsAreReadInPlace) {
  std::vector<std::string> parts;
  gxml::forEachPart("  12 x  3.5e2 \t7 ", [&](const char* a, const char* b) {
    parts.emplace_back(a, b);
    return true;
  });
  EXPECT_EQ(parts, (std::vector<std::string>{"12", "x", "3.5e2", "\t7"}));
  EXPECT_EQ(gxml::numbersOf("1 x 2.5  -3 "), (std::vector<double>{1, 0, 2.5, -3}));
  uint32_t u = 0;
  const char* ok[] = {"0", "4294967295", "007"};
  for (const char* t : ok) EXPECT_TRUE(gxml::toUInt32(t, t + std::strlen(t), &u)) << t;
  const char* bad[] = {"4294967296", "-1", "+1", "1.0", "1e3", ""};
  for (const char* t : bad) EXPECT_FALSE(gxml::toUInt32(t, t + std::strlen(t), &u)) << t;
}
