/*
 * Exercises the small value classes behind a measurement: sample, background model, tags,
 * preamplifier, certificate and string buffer. The tests share no state; each builds its own
 * objects, mostly calls a setter, checks its result and reads the value back, so that a refused
 * value is seen to leave the old one in place. Within a test the order matters, because later
 * checks build on what earlier calls left in the object. Outputs are often preset to an unlikely
 * value to prove that the getter wrote them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include "CCertificate.h"
#include "CMeasurementParts.h"
#include "CStr.h"

namespace {

TEST(PartDefaults, SampleMeasurementPreAmpModel) {
  const CSample s;
  QDateTime date;
  ASSERT_TRUE(s.bGetDateTime(&date));
  EXPECT_EQ(date.date(), QDate::currentDate());
  EXPECT_EQ(date.time(), QTime(0, 0, 0));
  double v = -1, u = -1;
  s.bGetMass(&v, &u);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(u, 0.0);
  int category = -1;
  s.bGetSampleCategory(&category);
  EXPECT_EQ(category, 0);
  QString text = QStringLiteral("x");
  s.bGetSampleComposition(&text);
  EXPECT_TRUE(text.isEmpty());

  // Taken before the object is built, so default dates set at construction cannot be earlier.
  const QDateTime before = QDateTime::currentDateTime();
  const CMeasurement m;
  EXPECT_GE(m.startDate, before);
  EXPECT_GE(m.stopDate, before);
  EXPECT_TRUE(m.tags.isEmpty() && m.id.isEmpty() && m.comments.isEmpty());

  const CPreAmp a;
  EXPECT_TRUE(a.name().isEmpty() && a.model().isEmpty() && a.serialNumber().isEmpty() && a.producer().isEmpty());

  const CModel model;
  EXPECT_EQ(model.getBackType(), 0);
  EXPECT_EQ(model.getBackNoAveChannels(), 3);
  EXPECT_EQ(model.getBackCalcMethod(), 3);
  EXPECT_EQ(model.getSingletBackMethod(), 2);
  EXPECT_EQ(model.getMultipletBackMethod(), 2);
  EXPECT_FALSE(model.isPOfactorInFwhm());
  EXPECT_DOUBLE_EQ(model.getPOfactor(), 1.0);
  EXPECT_EQ(model.getPOchannels(), 1);
  // The background has a length of 1024 channels before any spectrum has been set.
  int channels = 0;
  model.GetNoOfBackChannels(&channels);
  EXPECT_EQ(channels, 1024);
}

// A sample's date starts as its day's midnight, worked out at the first
// read: readers on several threads at once, and copies made before or
// after, all get that one value; a date set before any read is kept.
TEST(Sample, DateIsOneMidnightForEveryReaderAndCopy) {
  // The sample is const, yet its first read fixes the date. That hidden write is why simultaneous
  // readers are tested.
  const CSample s;
  const CSample early = s;
  std::vector<QDateTime> seen(4);
  std::vector<std::thread> readers;
  // The vector has its full size before the threads start, so the references stay valid and each
  // thread writes its own element. The joins must come before the values are compared.
  for (QDateTime& d : seen) readers.emplace_back([&s, &d] { s.bGetDateTime(&d); });
  for (std::thread& t : readers) t.join();
  const QDateTime midnight(QDate::currentDate(), QTime(0, 0, 0));
  for (const QDateTime& d : seen) {
    EXPECT_EQ(d, midnight);
    EXPECT_EQ(d.timeSpec(), Qt::LocalTime);
  }
  QDateTime copied;
  ASSERT_TRUE(early.bGetDateTime(&copied));
  EXPECT_EQ(copied, seen[0]);
  CSample later;
  later = s;
  ASSERT_TRUE(later.bGetDateTime(&copied));
  EXPECT_EQ(copied, seen[0]);

  CSample set;
  // UTC differs from the local time of the default, so a lost time specification would show after
  // the set, the copy and the read.
  const QDateTime given(QDate(2024, 5, 14), QTime(9, 30), Qt::UTC);
  ASSERT_TRUE(set.bSetDateTime(given));
  const CSample setCopy = set;
  QDateTime read;
  ASSERT_TRUE(setCopy.bGetDateTime(&read));
  EXPECT_EQ(read.timeSpec(), Qt::UTC);
  EXPECT_EQ(read, given);
  EXPECT_FALSE(set.bGetDateTime(nullptr));
}

TEST(Sample, CompositionGoesThroughTheMaterial) {
  CSample s;
  EXPECT_TRUE(s.bSetSampleComposition(QStringLiteral("H2O")));
  QString text;
  s.bGetSampleComposition(&text);
  // A single substance without a share is completed to 100%, so the text read back is not the text
  // that was set.
  EXPECT_EQ(text, QStringLiteral("H2O 100%"));
  EXPECT_FALSE(s.bSetSampleComposition(QStringLiteral("H2O\nNaCl")));  // refused, unchanged
  s.bGetSampleComposition(&text);
  EXPECT_EQ(text, QStringLiteral("H2O 100%"));
  EXPECT_TRUE(s.bSetSampleMaterial(QStringLiteral("water")));
  s.bGetSampleMaterial(&text);
  EXPECT_EQ(text, QStringLiteral("water"));
}

TEST(Model, SettersAcceptOnlyTheirValues) {
  CModel m;
  // The accepted values are not one range: 8 is valid for the calculation method but not for
  // singlets or multiplets, 11 is valid for all three, and 9 and 10 in between for none.
  EXPECT_TRUE(m.setBackCalcMethod(8));
  EXPECT_FALSE(m.setSingletBackMethod(8));
  EXPECT_FALSE(m.setMultipletBackMethod(8));
  for (int v : {0, 9, 10, 12}) {
    EXPECT_FALSE(m.setBackCalcMethod(v)) << v;
    EXPECT_FALSE(m.setSingletBackMethod(v)) << v;
    EXPECT_FALSE(m.setMultipletBackMethod(v)) << v;
  }
  EXPECT_TRUE(m.setBackCalcMethod(11));
  EXPECT_TRUE(m.setSingletBackMethod(11));
  EXPECT_TRUE(m.setMultipletBackMethod(11));
  EXPECT_EQ(m.getSingletBackMethod(), 11);
  // At least one channel is needed for an average; the refused 0 leaves the default of 3.
  EXPECT_FALSE(m.setBackNoAveChannels(0));
  EXPECT_EQ(m.getBackNoAveChannels(), 3);
  EXPECT_FALSE(m.setBackType(2));
  EXPECT_TRUE(m.setBackType(1));
  EXPECT_FALSE(m.setPOfactor(0.0));
  EXPECT_TRUE(m.setPOfactor(2.5));
}

TEST(Model, BackgroundSpectrumIsClampedToItsCapacity) {
  CModel m;
  std::vector<uint32_t> counts(40000);
  // Each count equals its channel number, so a shifted or shortened copy shows at once.
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<uint32_t>(i);
  EXPECT_EQ(m.SetBackSpectrum(nullptr, 10), -101);
  // A spectrum that is too long is not an error: the first 32768 channels are kept and the call
  // returns 0.
  ASSERT_EQ(m.SetBackSpectrum(counts.data(), 40000), 0);
  int n = 0;
  m.GetNoOfBackChannels(&n);
  EXPECT_EQ(n, 32768);
  std::vector<uint32_t> out(40000, 7u);
  int copied = 0;
  m.GetBackSpectrum(out.data(), 40000, &copied);
  EXPECT_EQ(copied, 32768);
  EXPECT_EQ(out[32767], 32767u);
  // The fill value 7 survives just behind the last channel, so nothing was written past the stored
  // length.
  EXPECT_EQ(out[32768], 7u);
  // A shorter spectrum also shortens the stored length: asking for 100 channels now yields 5.
  m.SetBackSpectrum(counts.data(), 5);
  m.GetBackSpectrum(out.data(), 100, &copied);
  EXPECT_EQ(copied, 5);
}

TEST(Measurement, TagsIgnoreLetterCase) {
  CMeasurement m;
  EXPECT_FALSE(m.deleteATag(QStringLiteral("a")));  // empty list
  EXPECT_TRUE(m.addTags({QStringLiteral("x"), QStringLiteral("x")}));  // empty list: copied as is
  EXPECT_EQ(m.tags.size(), 2);
  m.deleteAllTags();
  EXPECT_TRUE(m.addATag(QStringLiteral("alpha")));
  // Returns true although nothing is added; the spelling entered first stays.
  EXPECT_TRUE(m.addATag(QStringLiteral("ALPHA")));
  EXPECT_EQ(m.tags, QStringList{QStringLiteral("alpha")});
  // Tags are now compared with the list one by one: alpha is dropped, the other two are appended
  // in their order.
  EXPECT_TRUE(m.addTags({QStringLiteral("Beta"), QStringLiteral("alpha"), QStringLiteral("gamma")}));
  EXPECT_EQ(m.tags, (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("gamma")}));
  EXPECT_TRUE(m.deleteATag(QStringLiteral("GAMMA")));
  EXPECT_EQ(m.tags, (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta")}));
  // Deleting an unknown tag from a filled list returns true, while the empty list above returned
  // false.
  EXPECT_TRUE(m.deleteATag(QStringLiteral("none")));
  // The old entry shows that the output is replaced, not extended.
  QStringList out{QStringLiteral("junk")};
  m.getAllTags(&out);
  EXPECT_EQ(out, m.tags);
}

TEST(PreAmp, EmptyTextsAreRefused) {
  CPreAmp a;
  EXPECT_TRUE(a.bSetPreampName("Pre\xc3\xa4mp"));
  EXPECT_EQ(a.name(), QString::fromUtf8("Pre\xc3\xa4mp"));
  // Empty and null texts are refused alike, and the name set before remains.
  EXPECT_FALSE(a.bSetPreampName(""));
  EXPECT_FALSE(a.bSetPreampModel(nullptr));
  EXPECT_EQ(a.name(), QString::fromUtf8("Pre\xc3\xa4mp"));
}

TEST(Certificate, DecayAndLines) {
  const stDataHolder a{1000.0, 10.0};
  const stDataHolder t{3600.0, 0.0};
  const stDataHolder half = CCertificate::calcActivityDecay(a, t, 3600.0);
  EXPECT_NEAR(half.value, 500.0, 1e-6);
  EXPECT_NEAR(half.uncertainty, 5.0, 1e-6);
  // A half-life of 0 cannot be divided by; the result is zero activity with zero uncertainty.
  const stDataHolder none = CCertificate::calcActivityDecay(a, stDataHolder{0.0, 0.0}, 10.0);
  EXPECT_EQ(none.value, 0.0);
  EXPECT_EQ(none.uncertainty, 0.0);
  // Half-life uncertainty alone: u = h * u(T) * A g / T, with g = ln 2 at t = T.
  const stDataHolder withT = CCertificate::calcActivityDecay(stDataHolder{1000.0, 0.0}, stDataHolder{10.0, 1.0}, 10.0);
  EXPECT_NEAR(withT.uncertainty, 0.5 * 1.0 * 1000.0 * std::log(2.0) / 10.0, 1e-6);

  CCertificate c;
  stCertificateLine l1, l2;
  l1.nuclide = QStringLiteral("Co-60");
  l2.nuclide = QStringLiteral("Cs-137");
  c.setLine(l1);
  c.setLine(l2);
  EXPECT_EQ(c.getLine(2).nuclide, QStringLiteral("Cs-137"));
  // An index below the range gives the first line instead of failing.
  EXPECT_EQ(c.getLine(-3).nuclide, QStringLiteral("Co-60"));
  c.id = QStringLiteral("id");
  // A date far in the past, so the reset to the current time by clear() can be told apart.
  c.referenceDate = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
  const QDateTime before = QDateTime::currentDateTime();
  c.clear();
  EXPECT_TRUE(c.lines.empty());
  EXPECT_TRUE(c.id.isEmpty());
  EXPECT_GE(c.referenceDate, before);
}

// Assignment rounds text plus terminator up to a multiple of 8, with 16 as the least: 15 + 1 = 16
// fits exactly, 16 + 1 = 17 needs 24, and 24 + 1 = 25 needs 32. The constructor allocates exactly,
// 3 + 1 = 4 for "abc".
TEST(CStrBuffer, CapacityGrowth) {
  struct Case {
    const char* text;
    int capacity;
  } cases[] = {{"123456789012345", 16}, {"1234567890123456", 24}, {"123456789012345678901234", 32}, {"", 16}};
  for (const Case& c : cases) {
    CStr s;
    s = c.text;
    EXPECT_EQ(s.Capacity(), c.capacity) << c.text;
    EXPECT_STREQ(s.Buffer(), c.text);
  }
  CStr copied("abc");
  EXPECT_EQ(copied.Capacity(), 4);
  // This operator appends to its left operand in place, which is why the result is not assigned.
  copied + "defgh";
  EXPECT_STREQ(copied.Buffer(), "abcdefgh");
  EXPECT_GT(copied.Capacity(), copied.NumChar());
  // Source and target are the same buffer, and 16 characters plus terminator may force it to grow,
  // so the source must survive the reallocation.
  copied + copied;  // appending itself
  EXPECT_STREQ(copied.Buffer(), "abcdefghabcdefgh");
  CStr one;
  one = 'x';
  EXPECT_EQ(one.Capacity(), 16);
  EXPECT_EQ(one.NumChar(), 1);
}

TEST(CStrBuffer, TokensTrimAndPieces) {
  CStr s("  ab\t cd  ");
  // Tokens count from 1 and are split at blanks and tabs. Token points into the string itself,
  // while TokenStr returns a copy of the one token.
  ASSERT_NE(s.Token(2), nullptr);
  EXPECT_EQ(*s.Token(2), 'c');
  EXPECT_STREQ(s.TokenStr(2).Buffer(), "cd");
  EXPECT_EQ(s.Token(3), nullptr);
  EXPECT_TRUE(s.TokenStr(3).IsEmpty());
  CStr comma(",");
  CStr list("a,,bb,c");
  // Adjacent separators count as one, so the second token is "bb" and not the empty piece between
  // the commas.
  EXPECT_STREQ(list.tokenStr(2, comma).Buffer(), "bb");
  CStr none("");
  EXPECT_STREQ(list.tokenStr(1, none).Buffer(), "a,,bb,c");
  EXPECT_EQ(CStr("").Token(1), nullptr);

  CStr blanks("    ");
  blanks.TrimLR();
  EXPECT_TRUE(blanks.IsEmpty());
  // Trimming removes blanks but stops at a tab, although Token treats a tab as a separator.
  CStr tab(" \tx ");
  tab.TrimLR();
  EXPECT_STREQ(tab.Buffer(), "\tx");

  CStr abc("abcdef");
  // Positions count from 0. A length past the end is cut, a negative start becomes 0, and a
  // negative length means up to the end.
  EXPECT_STREQ(abc.mid(2, 10).Buffer(), "cdef");
  EXPECT_STREQ(abc.mid(-1, 2).Buffer(), "ab");
  EXPECT_STREQ(abc.mid(1, -1).Buffer(), "bcdef");
  char small[4];
  // False reports a shortened copy; the terminator is still written, so a buffer of 4 holds three
  // characters. With size 1 just the terminator fits, which is enough for the empty text.
  EXPECT_FALSE(abc.Copy(small, 4));
  EXPECT_STREQ(small, "abc");
  char one[1] = {'z'};
  EXPECT_FALSE(abc.Copy(one, 1));
  EXPECT_EQ(one[0], '\0');
  EXPECT_TRUE(CStr("").Copy(one, 1));
  // Indexes outside the text give the first or the last character.
  EXPECT_EQ(abc[-5], 'a');
  EXPECT_EQ(abc[99], 'f');
  // Step by step: ">abcdef", then ">abcde", then ">ABCDE".
  abc.Insert(0, '>');
  abc.RemLastChar();
  abc.ToUpper();
  EXPECT_STREQ(abc.Buffer(), ">ABCDE");
  EXPECT_TRUE(CStr("a") < CStr("b"));
  EXPECT_TRUE(CStr("a") != CStr("b"));
  EXPECT_EQ(CStr(" 42x").toInt(), 42);
  EXPECT_DOUBLE_EQ(CStr("2.5e1").toDouble(), 25.0);
  EXPECT_EQ(CStr::NumCharInStr("four"), 4);
}

TEST(CStrBuffer, ReadLineKeepsTheLastUnterminatedLine) {
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("lines.txt")).toStdString();
  {
    // The inner block closes the stream, so the text is in the file before it is opened for
    // reading.
    std::ofstream out(path, std::ios::binary);
    out << "first\r\n\nlast";
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  CStr line;
  // The result is the length without the line feed, and the carriage return counts as text: 5 + 1
  // = 6. An empty line gives 0, so a reading loop must stop at -1, not at 0.
  EXPECT_EQ(line.ReadLine(f), 6);
  EXPECT_STREQ(line.Buffer(), "first\r");
  EXPECT_EQ(line.ReadLine(f), 0);
  EXPECT_EQ(line.ReadLine(f), 4);
  EXPECT_STREQ(line.Buffer(), "last");
  EXPECT_EQ(line.ReadLine(f), -1);
  std::fclose(f);
  EXPECT_EQ(line.ReadLine(static_cast<FILE*>(nullptr)), -1);

  std::ifstream in(path, std::ios::binary);
  // The stream overload has to give the same lengths as the one for FILE, including -1 for a
  // stream that was never opened.
  EXPECT_EQ(line.ReadLine(in), 6);
  EXPECT_EQ(line.ReadLine(in), 0);
  EXPECT_EQ(line.ReadLine(in), 4);
  EXPECT_EQ(line.ReadLine(in), -1);
  std::ifstream closed;
  EXPECT_EQ(line.ReadLine(closed), -1);
}

}  // namespace
