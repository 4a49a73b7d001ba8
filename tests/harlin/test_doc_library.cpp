// The document's radiation library, its label formatter and the
// identification settings.
#include <gtest/gtest.h>

#include "doc_inspector.h"
#include "gx.h"
#include "nukes_fixture.h"

using I = CGammaDocInspector;

// Checks how a document keeps a sorted list of radiation lines, turns label patterns into text and
// stores identification settings. Each test starts with a new document whose main nuclide library
// is the fixture's, and names its lines through the fixture's table of keys. The list is filled by
// adding keys or whole lines, then read back by key, index or energy window. Because the fixture
// is declared before the document, it is destroyed after it.
class DocLibrary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(doc.hdNUKsetMainNukeLib(f.nuc), 0); }
  // The pattern goes in and the result comes out through the same string, which is returned even
  // when the call fails, so tests can check partial output.
  QString format(const char* name, int kind, const char* pattern, int* status = nullptr) {
    QString text = QString::fromUtf8(pattern);
    const int s = doc.hdGetNucLibLabelFormatted(f.line[name], kind, &text);
    if (status) *status = s;
    return text;
  }
  NukesFixture f;
  CGammaDoc doc;
};

TEST_F(DocLibrary, EmptyList) {
  // Starting at -1 shows that the call really writes the zero.
  int n = -1;
  EXPECT_EQ(doc.hdGetNucLines(&n), 0);
  EXPECT_EQ(n, 0);
  QString label;
  EXPECT_EQ(doc.hdNUKGetLabel(1, &label), -13);
  int keys[1];
  EXPECT_EQ(doc.hdNUKSearchEnergyDelta(100, 1, keys, nullptr), 32);
  EXPECT_EQ(doc.hdNucLibRadSetID(QStringLiteral("lib")), -12);
  QString id = QStringLiteral("x");
  EXPECT_EQ(doc.hdNucLibRadGetID(&id), 0);
  EXPECT_TRUE(id.isEmpty());
  // Failures are reported, not hidden behind 0.
  int key = 0;
  EXPECT_EQ(doc.hdNUKGetRadKey(0, &key), -13);
  EXPECT_EQ(doc.hdDeleteNucLibRadiation(0), -13);
  EXPECT_EQ(doc.hdDeleteNucLibRadiationRadKey(5), -13);
  EXPECT_EQ(doc.hdNUKsetMainNukeLib(nullptr), -102);
}

TEST_F(DocLibrary, AddsSortedAndLabelled) {
  // The keys come out of energy order and Cs137_662 comes twice. The repeat returns 0 but adds
  // nothing: four distinct lines plus the extra one give the count of 5 below.
  for (const char* n : {"Co60_1332", "Cs137_662", "Cs137_KA1", "Co60_1173", "Cs137_662"})
    ASSERT_EQ(doc.hdAddNucLibRadiation(f.line[n]), 0);
  cLibRadiation extra;
  extra.key = 5000;
  extra.energy = stDataHolder{661.657, 0.0};
  extra.intensity = stDataHolder{90.0, 0.0};
  ASSERT_EQ(doc.hdAddNucLibRadiation(&extra), 0);
  int n = 0;
  doc.hdGetNucLines(&n);
  ASSERT_EQ(n, 5);
  std::vector<int> keys;
  ASSERT_EQ(doc.hdNUKGetRadKeys(&keys), 0);
  // Energies ascend from 32.19. Key 5000 was added last, yet is expected ahead of the Cs-137 line
  // at 661.66.
  const std::vector<int> expected = {f.line["Cs137_KA1"], 5000, f.line["Cs137_662"], f.line["Co60_1173"],
                                     f.line["Co60_1332"]};
  EXPECT_EQ(keys, expected);
  QString label;
  ASSERT_EQ(doc.hdNUKGetLabel(f.line["Cs137_662"], &label), 0);
  EXPECT_EQ(label, QStringLiteral("Cs-137 [661.66]"));
  ASSERT_EQ(doc.hdNUKGetLabel(f.line["Cs137_KA1"], &label), 0);
  EXPECT_EQ(label, QString::fromUtf8("Cs-137 X-ray-K\xCE\xB1 [32.19]"));
  EXPECT_EQ(doc.hdAddNucLibRadiation(static_cast<const cLibRadiation*>(nullptr)), -102);

  // The energy search matches lines whose band overlaps the window.
  std::vector<int> found(5, 0);
  // The result array runs parallel to the list, with the key in the slot of a matching line and 0
  // elsewhere. It therefore needs five slots here, since no limit is passed.
  ASSERT_EQ(doc.hdNUKSearchEnergyDelta(1173.0, 0.5, found.data(), nullptr), 0);
  EXPECT_EQ(found[3], f.line["Co60_1173"]);
  EXPECT_EQ(found[2], 0);
  std::vector<int> two(2, 0);
  // The last argument caps the slots written, so an array shorter than the five-line list is not
  // overrun.
  ASSERT_EQ(doc.hdNUKSearchEnergyDelta(661.657, 0.5, two.data(), nullptr, 2), 0);
  EXPECT_EQ(two[1], 5000);

  ASSERT_EQ(doc.hdDeleteNucLibRadiationRadKey(5000), 0);
  ASSERT_EQ(doc.hdNucLibRadSetID(QStringLiteral("lib.grad")), 0);

  // A key of the backup list only.
  cLibRadiation backup;
  backup.key = 7777;
  I::backup(doc).push_back(backup);
  cLibRadiation out;
  // Reading by key falls back to the backup list, whereas the existence check and the label look
  // only at the main list.
  EXPECT_EQ(doc.hdGetNucLibRadiationRadKey(7777, &out), 0);
  EXPECT_FALSE(doc.hdIsNucKeyExisting(7777));
  EXPECT_EQ(doc.hdNUKGetLabel(7777, &label), -13);
  EXPECT_EQ(doc.hdGetNucLibRadiationRadKey(8888, &out), -104);
  EXPECT_EQ(doc.hdGetNucLibRadiation(-1, &out), -999);
}

TEST_F(DocLibrary, LabelFormatter) {
  int status = 1;
  EXPECT_EQ(format("Ir192m2_155", 1, "%s-%a (%z)", &status), QStringLiteral("Ir-192m2 (77)"));
  EXPECT_EQ(status, 0);
  // The isomer suffix m2 appears only in the pattern with the symbol; %a alone gives the bare mass
  // number.
  EXPECT_EQ(format("Ir192m2_155", 1, "%a"), QStringLiteral("192"));
  // A line's own label names the isomer too: without its state it would
  // name the ground state, another nuclide.
  const cLibRadiation isomer(f.nuc, f.line["Ir192m2_155"]);
  EXPECT_TRUE(isomer.label.startsWith(QStringLiteral("Ir-192m2 ["))) << isomer.label.toStdString();
  EXPECT_EQ(isomer.label, format("Ir192m2_155", 1, "%s-%a [%e]"));
  EXPECT_TRUE(cLibRadiation(f.nuc, f.line["Cs137_662"]).label == QStringLiteral("Cs-137 [661.66]"));
  // %n is the neutron number, 137 - 55 = 82.
  EXPECT_EQ(format("Cs137_662", 1, "%s-%a %n %i %e"), QStringLiteral("Cs-137 82 85.10 661.66"));
  EXPECT_EQ(format("Cs137_662", 8, "%r|%S"), QStringLiteral("Annihilation|Caesium"));
  EXPECT_EQ(format("Cs137_662", 1, "%H"), QStringLiteral("30.08 y"));
  EXPECT_EQ(format("Cs137_662", 1, "100%% %q%x", &status), QStringLiteral("100%% "));
  // Each unknown placeholder is dropped and adds -999, so %q and %x together give -1998. The
  // doubled percent sign stays doubled and costs nothing.
  EXPECT_EQ(status, -1998);
  // Only an ASCII letter, digit or "_" makes a placeholder; a "%" at the end
  // stays as it is.
  EXPECT_EQ(format("Cs137_662", 1, "%\xC3\xA9 %s %_%", &status), QString::fromUtf8("%\xC3\xA9 Cs %"));
  EXPECT_EQ(status, -999);
  // A half-life text holding placeholders is put in as it stands and the
  // formatter ends.
  EXPECT_EQ(format("Am241_60", 1, "%h", &status), QStringLiteral("432.6 Y %h%s"));
  // Expanding the inserted text again would meet its own %h without end.
  EXPECT_EQ(status, 0);
  QString text = QStringLiteral("%s");
  EXPECT_EQ(doc.hdGetNucLibLabelFormatted(99999, 1, &text), -62);
  EXPECT_EQ(text, QStringLiteral("%s"));
}

TEST_F(DocLibrary, IdentificationSettings) {
  const int tags[] = {3, 4};
  ASSERT_EQ(doc.hdNIDsetNIDtags(tags, 2), 0);
  const unsigned flags = GX_NID_SEARCH_LIBRARY | GX_NID_SEARCH_STRUCTURAL;
  // Storing settings also clears the tags set just before, which is why the count read next is 0
  // and the tags are set again.
  ASSERT_EQ(doc.hdNIDsetSettings(GX_NID_METHOD_MATRIX, GX_NID_WINDOW_FWHM, 1.5, 60, flags, GX_NID_CORR_YIELD), 0);
  int out[4] = {0};
  int count = -1;
  ASSERT_EQ(doc.hdNIDgetNIDtags(out, &count), 0);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(doc.hdNIDsetNIDtags(tags, 2), 0);
  // A limit of 1 returns the first tag only and leaves the second slot untouched.
  ASSERT_EQ(doc.hdNIDgetNIDtags(out, &count, 1), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(out[1], 0);
  double conf = 0;
  unsigned got = 0;
  // The method pointer is required, and without it nothing is written to the other outputs. The
  // call below passes the same nulls elsewhere and succeeds.
  EXPECT_EQ(doc.hdNIDgetSettings(nullptr, nullptr, nullptr, &conf, &got, nullptr), -13);
  EXPECT_EQ(conf, 0.0);
  int method = 0;
  EXPECT_EQ(doc.hdNIDgetSettings(&method, nullptr, nullptr, &conf, &got, nullptr), 0);
  EXPECT_EQ(method, GX_NID_METHOD_MATRIX);
  EXPECT_EQ(got, flags);
  EXPECT_EQ(doc.hdNIDsetNIDtags(nullptr, 0), -102);
  // The backup library is read through the GXML reader, not built yet.
  EXPECT_EQ(doc.hdNIDsetNIDbackupLib(QStringLiteral("/nonexistent.grad")), -301);
  EXPECT_EQ(doc.hdNIDdoSearch(), -45);
}
