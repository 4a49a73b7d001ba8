// Library radiation lines and the nuclear library wrapper over a small
// library built in the test.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "JNUC.h"
#include "cLibRadiation.h"
#include "cNukeLib.h"
#include "nukes_fixture.h"

namespace {
// The buffer is zeroed first, so it reads as an empty text if nothing is written to it.
QString version(void* h) {
  char text[256] = {0};
  JNUCGetVersion(static_cast<CNUC*>(h), text);
  return QString::fromLatin1(text);
}
}  // namespace

TEST(LibRadiation, FillsFromTheLibrary) {
  NukesFixture f;
  cLibRadiation r;
  ASSERT_TRUE(r.updateFromTessik(f.nuc, f.line["H3_18"]));
  EXPECT_EQ(r.label, QStringLiteral("H-3 [18.60]"));
  EXPECT_EQ(r.z, 1);
  EXPECT_EQ(r.at, 3);
  EXPECT_EQ(r.publishHL, QStringLiteral("12.32 Y 2"));
  EXPECT_DOUBLE_EQ(r.hlInSec.value, kHlH3);
  EXPECT_TRUE(r.isKeyLine);

  cLibRadiation untouched;
  // A zero key or a null library is refused before the object is touched, so key and label keep
  // their defaults.
  EXPECT_FALSE(untouched.updateFromTessik(f.nuc, 0));
  EXPECT_FALSE(untouched.updateFromTessik(nullptr, f.line["H3_18"]));
  EXPECT_EQ(untouched.key, 0);
  EXPECT_TRUE(untouched.label.isEmpty());
  // An unknown key changes only the key.
  EXPECT_FALSE(untouched.updateFromTessik(f.nuc, 99999));
  EXPECT_EQ(untouched.key, 99999);
  EXPECT_EQ(untouched.energy.value, 0.0);
}

// Worked cases: in "12.32 Y 2" the last decimal is 0.01, so 2 means 0.02; "5 MS 3" has no
// decimals, so 3 stays 3; in "5.27E3 S 12" the exponent applies too, 12 * 0.01 * 1000 = 120. Unit
// letters are accepted in either case.
TEST(LibRadiation, PublishedHalfLife) {
  struct Case { const char* text; double value, unc; const char* unit; };
  // The uncertainty digits count in units of the value's last decimal.
  for (const Case& c : {Case{"12.32 Y 2", 12.32, 0.02, "years"}, Case{"30.08 y 9", 30.08, 0.09, "years"},
                        Case{"432.6 D 6", 432.6, 0.6, "days"}, Case{"5 MS 3", 5, 3, "milli-seconds"},
                        Case{"5.27E3 S 12", 5270, 120, "seconds"}}) {
    // Names the text under test when a check inside the loop fails.
    SCOPED_TRACE(c.text);
    cLibRadiation r;
    r.publishHL = QString::fromLatin1(c.text);
    double v = -1, u = -1;
    QString unit;
    ASSERT_TRUE(r.bGetPublishHL(&v, &u, &unit));
    EXPECT_DOUBLE_EQ(v, c.value);
    EXPECT_NEAR(u, c.unc, 1e-12 * (1 + c.unc));
    EXPECT_EQ(unit, QString::fromLatin1(c.unit));
  }
  // A text that cannot be parsed still returns true. The caller must look at the unit, which
  // becomes "unknown", because value and uncertainty keep what they held before. The stored text
  // is trimmed in place as a side effect.
  cLibRadiation bad;
  bad.publishHL = QStringLiteral("  abc ABC 3 ");
  double v = -1, u = -1;
  QString unit;
  EXPECT_TRUE(bad.bGetPublishHL(&v, &u, &unit));
  EXPECT_EQ(v, -1.0);
  EXPECT_EQ(u, -1.0);
  EXPECT_EQ(unit, QStringLiteral("unknown"));
  EXPECT_EQ(bad.publishHL, QStringLiteral("abc ABC 3"));
  // The uncertainty may be missing; the unit is still recognised. Only the empty text returns
  // false.
  cLibRadiation two;
  two.publishHL = QStringLiteral("7 H");
  EXPECT_TRUE(two.bGetPublishHL(&v, &u, &unit));
  EXPECT_EQ(unit, QStringLiteral("hours"));
  EXPECT_FALSE(cLibRadiation().bGetPublishHL(&v, &u, &unit));
}

TEST(LibRadiation, Accessors) {
  cLibRadiation r;
  double tcs = 0;
  // Either output may be null, but not both. A factor that was never set is 1, so multiplying by
  // it changes nothing.
  EXPECT_FALSE(r.bGetCorrFactors(nullptr, nullptr));
  EXPECT_TRUE(r.bGetCorrFactors(nullptr, &tcs));
  EXPECT_EQ(tcs, 1.0);
  r.bSetLabel(QStringLiteral("x"));
  QString label;
  // Success is 0 here, whereas bGetCorrFactors returns true.
  EXPECT_EQ(r.bGetLabel(&label), 0);
  EXPECT_EQ(label, QStringLiteral("x"));
}

// Writes the in-memory library to an XML file in a temporary folder and opens that file through
// the wrapper. Saves therefore go to a real file, and each test starts again from version 0.5.95.
class NukeLibFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath(QStringLiteral("nukeLib.xml"));
    ASSERT_EQ(JNUCSaveXML(f.nuc, path.toLatin1().constData(), nullptr, 0), 0);
    ASSERT_TRUE(lib.openNukeLib(path));
  }
  // The library handle is deleted here by hand, and tests that open further cNukeLib objects do
  // the same for theirs.
  void TearDown() override {
    CNUC* h = static_cast<CNUC*>(lib.getNukeLibHandler());
    JNUCDelNUC(&h);
  }
  int key(const char* name) { return f.line[name]; }

  NukesFixture f;
  QTemporaryDir dir;
  QString path;
  cNukeLib lib;
};

TEST_F(NukeLibFile, SavingRaisesTheVersionOnce) {
  EXPECT_EQ(version(lib.getNukeLibHandler()), QStringLiteral("0.5.95"));
  // A save raises the last number of the version by one and sets the library date to today. Later
  // tests use that number to count how often the library was saved.
  ASSERT_EQ(lib.saveNucLibFile(), 0);
  EXPECT_EQ(version(lib.getNukeLibHandler()), QStringLiteral("0.5.96"));
  char date[256] = {0};
  JNUCGetDate(static_cast<CNUC*>(lib.getNukeLibHandler()), date);
  EXPECT_EQ(QString::fromLatin1(date), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
  // The file holds the new version.
  cNukeLib reread;
  ASSERT_TRUE(reread.openNukeLib(path));
  EXPECT_EQ(version(reread.getNukeLibHandler()), QStringLiteral("0.5.96"));
  CNUC* h = static_cast<CNUC*>(reread.getNukeLibHandler());
  JNUCDelNUC(&h);

  // With a version of two numbers the setter returns -999, although the key line mark has already
  // been changed.
  JNUCSetVersion(static_cast<CNUC*>(lib.getNukeLibHandler()), "1.2");
  EXPECT_EQ(lib.setRadiationKeyline(key("Cs137_KA1"), true), -999);
  bool mark = false;
  EXPECT_EQ(lib.getRadiationKeyline(key("Cs137_KA1"), &mark), 0);
  EXPECT_TRUE(mark);  // the change stays in memory
}

TEST_F(NukeLibFile, SearchTags) {
  // -13 reports an unknown tag, and both text outputs may be null.
  EXPECT_EQ(lib.getTagNameFromID(1, nullptr, nullptr), -13);
  // The limits are inclusive: a name of 32 and a description of 256 characters fit, a name of 33
  // does not.
  EXPECT_EQ(lib.addSearchTag(1, QString(33, QLatin1Char('n')), QString()), -109);
  EXPECT_EQ(lib.addSearchTag(1, QString(32, QLatin1Char('n')), QString(256, QLatin1Char('d'))), 0);
  EXPECT_EQ(lib.addSearchTag(2, QStringLiteral("Calib"), QStringLiteral("calibration lines")), 0);
  // Names are compared without regard to case, so CALIB collides with Calib (-505). A number
  // already in use gives -506.
  EXPECT_EQ(lib.addSearchTag(3, QStringLiteral("CALIB"), QString()), -505);
  EXPECT_EQ(lib.addSearchTag(2, QStringLiteral("Other"), QString()), -506);
  // Two tags were accepted, so the version went from 95 to 97; the refused calls saved nothing.
  EXPECT_EQ(version(lib.getNukeLibHandler()), QStringLiteral("0.5.97"));
  QString name, descr;
  EXPECT_EQ(lib.getTagNameFromID(2, &name, &descr), 0);
  EXPECT_EQ(name, QStringLiteral("Calib"));
  EXPECT_EQ(descr, QStringLiteral("calibration lines"));

  // The arrays are bounded by the caller's capacity; the count is the whole.
  int ids[2] = {-7, -7};
  int count = 0;
  EXPECT_EQ(lib.getTagDescr(ids, nullptr, nullptr, &count, 1), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], -7);

  for (const char* n : {"Co60_1173", "Co60_1332", "Cs137_662"}) ASSERT_EQ(lib.addTagToRadiation(key(n), 2), 0);
  // Three additions make three saves. The last number simply counts on from 97 to 100 and does not
  // carry into the middle one.
  EXPECT_EQ(version(lib.getNukeLibHandler()), QStringLiteral("0.5.100"));
  int tags[cNukeLib::kRadiationTagsMax];
  EXPECT_EQ(lib.getFlagsOfRadiation(key("Cs137_662"), tags, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(tags[0], 2);
  unsigned keys[cNukeLib::kTagSearchMax];
  EXPECT_EQ(lib.getRadiationsFromTag(2, keys, &count), 0);
  EXPECT_EQ(count, 3);
  // The list starts with five elements to show that the call replaces the contents instead of
  // appending to them.
  std::vector<stALibRadiation> list(5);
  EXPECT_EQ(lib.getRadiationsFromTag(2, &list, &count), 0);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_DOUBLE_EQ(list[0].energy.value, 1173.228);
  EXPECT_DOUBLE_EQ(list[0].hlInSec.value, kHlCo60);

  // Removing the tag from three radiations saves the library once.
  EXPECT_EQ(lib.removeSearchTag(2), 0);
  EXPECT_EQ(version(lib.getNukeLibHandler()), QStringLiteral("0.5.101"));
  EXPECT_EQ(lib.getFlagsOfRadiation(key("Cs137_662"), tags, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(lib.getTagNameFromID(2, nullptr, nullptr), -13);
  // A tag nobody carries: deleted, one save.
  EXPECT_EQ(lib.removeSearchTag(1), 0);
  EXPECT_EQ(version(lib.getNukeLibHandler()), QStringLiteral("0.5.102"));
}

// Paths and tag texts are UTF-8 both ways: a library in a folder named in
// Cyrillic opens, and tag texts outside Latin-1 survive a save and a reload.
// The name limit counts the bytes the library keeps.
TEST_F(NukeLibFile, PathsAndTagTextsAreUtf8) {
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("\u0431\u0438\u0431\u043b\u0438\u043e")));
  const QString other =
      dir.filePath(QStringLiteral("\u0431\u0438\u0431\u043b\u0438\u043e/\u00e9t\u00e9.xml"));
  ASSERT_TRUE(QFile::copy(path, other));
  cNukeLib there;
  ASSERT_TRUE(there.openNukeLib(other));
  const QString name = QStringLiteral("B\u00f6den \u03b3 \u2116");  // 12 bytes
  const QString descr = QStringLiteral("\u0411\u043e\u0434\u0435\u043d\u044c, \u00b5Sv");
  ASSERT_EQ(there.addSearchTag(5, name, descr), 0);
  // 16 two-byte characters are 32 bytes; one more does not fit.
  EXPECT_EQ(there.addSearchTag(6, QString(17, QChar(0x00f8)), QString()), -109);
  CNUC* h = static_cast<CNUC*>(there.getNukeLibHandler());
  JNUCDelNUC(&h);

  // A second object reads the texts back from the file, so they cannot come from the memory of the
  // first.
  cNukeLib reread;
  ASSERT_TRUE(reread.openNukeLib(other));
  QString n, d;
  ASSERT_EQ(reread.getTagNameFromID(5, &n, &d), 0);
  EXPECT_EQ(n, name);
  EXPECT_EQ(d, descr);
  // Editing keeps the number 5 and replaces the name under it.
  EXPECT_EQ(reread.editSearchTag(5, QStringLiteral("\u00c5ngstr\u00f6m"), descr), 0);
  ASSERT_EQ(reread.getTagNameFromID(5, &n, &d), 0);
  EXPECT_EQ(n, QStringLiteral("\u00c5ngstr\u00f6m"));
  h = static_cast<CNUC*>(reread.getNukeLibHandler());
  JNUCDelNUC(&h);
}

TEST_F(NukeLibFile, FullTagListIsNotOverrun) {
  CNUC* h = static_cast<CNUC*>(lib.getNukeLibHandler());
  // One element more than the maximum, left at 0, because the list is passed without a length and
  // needs an end mark. The tags themselves therefore start at 1.
  std::vector<int> full(cNukeLib::kRadiationTagsMax + 1, 0);
  for (int i = 0; i < cNukeLib::kRadiationTagsMax; ++i) full[static_cast<size_t>(i)] = i + 1;
  ASSERT_EQ(JNUCSetRadiationFlags(h, key("Cs137_662"), full.data()), 0);
  // The list is already full, so the tag is refused with -12 and nothing is saved; the version
  // checked at the end is still the first one.
  EXPECT_EQ(lib.addTagToRadiation(key("Cs137_662"), 999), -12);
  int tags[4] = {0};
  int count = 0;
  // Here count is the number copied, 4, and not the whole number of tags as in getTagDescr.
  EXPECT_EQ(lib.getFlagsOfRadiation(key("Cs137_662"), tags, &count, 4), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(tags[3], 4);
  EXPECT_EQ(version(lib.getNukeLibHandler()), QStringLiteral("0.5.95"));
}

TEST_F(NukeLibFile, EnergyWindowEnds) {
  std::vector<stALibRadiation> list;
  // The window excludes its lower end, so with tolerance 0 it is empty and misses even a line at
  // exactly this energy.
  EXPECT_EQ(lib.getRadiations(661.657, 0.0, &list), 0);
  EXPECT_EQ(lib.getRadiations(660.657, 1.0, &list), 1);  // at energy + tolerance
  EXPECT_EQ(list[0].radKey, key("Cs137_662"));
  EXPECT_EQ(list[0].hlText, QStringLiteral("30.08 Y 9"));
  EXPECT_EQ(lib.getRadiations(662.657, 1.0, &list), 1);  // at energy - tolerance: not found
  std::vector<stALibRadiation> both;
  EXPECT_EQ(lib.getRadiationsFromTwoEnergies(&both, 1173, 1, 1332, 1, -1, 0, -1, -1), 2);
  // The list still holds the pair from the call before. 662 and 1332 belong to different nuclides,
  // and 2 is expected all the same.
  EXPECT_EQ(lib.getRadiationsFromTwoEnergies(&both, 662, 1, 1332, 1, -1, 0, -1, -1), 2);
  std::vector<stALibRadiation> cs;
  // Both Cs-137 lines of the fixture are found; an unknown mass number gives 0, not an error code.
  EXPECT_EQ(lib.getRadiationsFromNuclide(55, 137, &cs), 2);
  EXPECT_EQ(lib.getRadiationsFromNuclide(55, 138, &cs), 0);
  EXPECT_EQ(lib.getNumberOfIsotopes(27), 1);
}

TEST(NukeLib, TextsTimesAndLifetime) {
  QString t;
  // A mode without a text still returns true and leaves the output empty, so the result alone does
  // not show that a text was found.
  EXPECT_TRUE(cNukeLib::bGetDecayMode(9, &t));
  EXPECT_TRUE(t.isEmpty());
  cNukeLib::bGetDecayMode(1, &t);
  EXPECT_EQ(t, QString::fromUtf8("\xCE\xB2\xE2\x88\x92"));
  cNukeLib::bGetRadiationType(-1, &t);
  EXPECT_EQ(t, QStringLiteral("radiation unknown"));
  cNukeLib::bGetRadiationType(3, &t);
  EXPECT_EQ(t, QString::fromUtf8("X-ray (K\xCE\xB1 2)"));
  EXPECT_EQ(cNukeLib::dGetTimeInSec(2, etHour), 7200.0);
  EXPECT_EQ(cNukeLib::dGetTimeFromSec(604800, etWeek), 1.0);
  // A unit outside the enumeration gives 0 in both directions instead of an error.
  EXPECT_EQ(cNukeLib::dGetTimeInSec(2, static_cast<etimeConv>(9)), 0.0);
  EXPECT_EQ(cNukeLib::dGetTimeFromSec(2, static_cast<etimeConv>(9)), 0.0);
  // The argument is in milliseconds: 3600000 + 120000 + 3000 + 4 is 1 h, 2 min, 3 s and 4 ms.
  // Hours do not wrap at 24 and may take more than two digits.
  EXPECT_EQ(cNukeLib::szGetTime(3723004), QStringLiteral("01:02:03:004"));
  EXPECT_EQ(cNukeLib::szGetTime(100 * 3600000L), QStringLiteral("100:00:00:000"));

  cNukeLib lib;
  // A failed open leaves a null handler, and closing then returns false. Searches answer -1, which
  // keeps "no library" apart from 0, "nothing found"; saving has its own code, -102.
  EXPECT_FALSE(lib.openNukeLib(QStringLiteral("/nonexistent/nukeLib.xml")));
  EXPECT_EQ(lib.getNukeLibHandler(), nullptr);
  EXPECT_FALSE(lib.closeNukeLib());
  std::vector<stALibRadiation> list;
  EXPECT_EQ(lib.getRadiations(100, 10, &list), -1);
  EXPECT_EQ(lib.getRadiationsFromKeys(QList<int>(), nullptr), -1);
  EXPECT_EQ(lib.saveNucLibFile(), -102);
}
