// Units, enumeration texts, count rates, rights lists and the program-wide
// tables, against texts worked out by hand from their definitions.
#include <QLocale>
#include <QtTest>
#include <cmath>

#include "HarlinAdminRecords.h"
#include "ProgramTables.h"
#include "UnitsTexts.h"

namespace {

// A credentials text with exactly these bits set (bit 69 first).
QString credentialsWith(std::initializer_list<int> bits) {
  // Bit b stands at index 69 - b, so bit 69 is the first character and bit 0 the last; bit 2, for
  // example, lands at index 67. Bits passed in have to lie within 0 to 69.
  QString t(70, QLatin1Char('0'));
  for (int b : bits) t[69 - b] = QLatin1Char('1');
  return t;
}

// This is the Greek letter U+03BC. The half-life texts expect the micro sign U+00B5 instead; the
// two look alike but compare as different, so neither can replace the other.
const QString mu = QStringLiteral("\u03BC");
const QString cubed = QStringLiteral("\u00B3");

}  // namespace

// Qt Test runs each slot here as a test. Where a slot has a partner ending in _data, that one
// fills a table first and the test then runs once per row, fetching columns by name and type. A
// column name therefore has to match in both, and QTEST compares a result with the named column of
// the current row.
class TextsTest : public QObject {
  Q_OBJECT
 private slots:
  // The default locale is shared by the whole process and decides the decimal sign and digit
  // grouping of the expected texts, so each test and each table row starts from the C locale.
  void init() { QLocale::setDefault(QLocale::c()); }
  // This runs even when a failed comparison has left a test early, so the German locale set in one
  // test cannot reach the next.
  void cleanup() { QLocale::setDefault(QLocale::c()); }

  // One index is looked up in three separate lists, for mass, volume and activity. Each factor is
  // the size of the unit in grams, cubic centimetres or becquerels. A list without an entry for
  // the index answers with its base unit and factor 1, as mass does from index 4 on.
  void units_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("grams");
    QTest::addColumn<QString>("mass");
    QTest::addColumn<double>("cm3");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<double>("becquerels");
    QTest::addColumn<QString>("activity");
    QTest::newRow("0") << 0 << 1.0 << "g" << 1.0 << "cm" + cubed << 1.0 << "Bq";
    QTest::newRow("1") << 1 << 1000.0 << "kg" << 1e6 << "m" + cubed << 1000.0 << "kBq";
    QTest::newRow("2") << 2 << 0.001 << "mg" << 1.0 << "mL" << 1e6 << "MBq";
    QTest::newRow("3") << 3 << 1e-6 << mu + "g" << 100.0 << "dL" << 3.7e10 << "Ci";
    QTest::newRow("4") << 4 << 1.0 << "g" << 1000.0 << "L" << 3.7e7 << "mCi";
    QTest::newRow("5") << 5 << 1.0 << "g" << 1.0 << "cm" + cubed << 3.7e4 << mu + "Ci";
    // Percent exists only in the activity list and has factor 1, so values in percent pass through
    // unscaled.
    QTest::newRow("6 percent") << 6 << 1.0 << "g" << 1.0 << "cm" + cubed << 1.0 << "%";
    // Index -1 and index 7 lie just outside the lists on either side; both must give the base
    // units.
    QTest::newRow("-1") << -1 << 1.0 << "g" << 1.0 << "cm" + cubed << 1.0 << "Bq";
    QTest::newRow("7") << 7 << 1.0 << "g" << 1.0 << "cm" + cubed << 1.0 << "Bq";
  }
  void units() {
    QFETCH(int, index);
    QFETCH(double, grams);
    QFETCH(double, cm3);
    QFETCH(double, becquerels);
    // QCOMPARE compares doubles with a relative tolerance, so factors as far apart as 1e-6 and
    // 3.7e10 are checked equally strictly without having to match bit for bit.
    QCOMPARE(massUnitFactor(index), grams);
    QCOMPARE(volumeUnitFactor(index), cm3);
    QCOMPARE(activityUnitFactor(index), becquerels);
    QTEST(massUnitName(index), "mass");
    QTEST(volumeUnitName(index), "volume");
    QTEST(activityUnitName(index), "activity");
  }

  void enumerationTexts() {
    QCOMPARE(sampleTypeText(2), QStringLiteral("Calibration source"));
    QCOMPARE(sampleTypeText(0), QStringLiteral("Unknown"));
    QCOMPARE(sampleGeometryText(2), QStringLiteral("Marinelli beaker"));
    QCOMPARE(sampleGeometryText(7), QStringLiteral("Bottle"));
    QCOMPARE(sampleGeometryText(8), QStringLiteral("Generic"));
    QCOMPARE(detectorTypeText(1), QStringLiteral("Medium resolution NaI"));
    QCOMPARE(detectorTypeText(5), QStringLiteral("Medium resolution CsI"));
    // The compound names carry HTML subscript tags, so whatever displays them has to render rich
    // text.
    QCOMPARE(detectorTypeText(6), QStringLiteral("Low resolution Bi<sub>4</sub>Ge<sub>3</sub>O<sub>12</sub>"));
    QCOMPARE(detectorTypeText(11), QStringLiteral("Low resolution C<sub>14</sub>H<sub>10</sub>O<sub>4</sub>"));
    QCOMPARE(detectorTypeText(12), QStringLiteral("High resolution CdZn"));
    QCOMPARE(detectorTypeText(15), QStringLiteral("High resolution HPGe"));
    // 0 and 16 are the neighbours of the valid range 1 to 15 and share one fallback text.
    QCOMPARE(detectorTypeText(0), QStringLiteral("Not defined"));
    QCOMPARE(detectorTypeText(16), QStringLiteral("Not defined"));
    QCOMPARE(gpioSignalText(3), QStringLiteral("GPIO function not found"));
    QCOMPARE(gpioSignalText(26), QStringLiteral("Live time gate output"));
    QCOMPARE(gpioSignalText(33), QStringLiteral("External user output"));
  }

  // The mode is a set of bits: 2 asks for a time preset, 1 makes that time live instead of real, 4
  // adds counts and 8 external control. Bit 1 alone therefore presets nothing and reads as
  // acquiring forever.
  void presetModeText_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "Acquire forever";
    QTest::newRow("1 live, no preset") << 1 << "Acquire forever";
    QTest::newRow("2") << 2 << "Real time ";
    QTest::newRow("3") << 3 << "Live time ";
    QTest::newRow("4") << 4 << "Counts ";
    // 7 is 1 + 2 + 4, live time and counts. Each part ends in a space of its own and is joined
    // with " or ", which is where the double space comes from.
    QTest::newRow("7") << 7 << "Live time  or Counts ";
    QTest::newRow("12") << 12 << "Counts  or Externally controlled ";
    QTest::newRow("15") << 15 << "Live time  or Counts  or Externally controlled ";
  }
  void presetModeText() {
    QFETCH(int, mode);
    QTEST(acquisitionPresetModeText(mode), "text");
  }

  void presetShortText_data() {
    QTest::addColumn<int>("mcaMode");
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("seconds");
    QTest::addColumn<int>("counts");
    QTest::addColumn<QString>("text");
    QTest::newRow("live or counts") << 0 << 7 << 300.0f << 10000 << "300.0s (LT) or 10000cnts (100-4000)";
    QTest::newRow("real time") << 0 << 2 << 12.3f << 0 << "12.3s (RT)";
    QTest::newRow("counts") << 0 << 4 << 0.0f << 500 << "500cnts (100-4000)";
    // 10 is 8 + 2. Here external control hides the time preset, unlike the long text, which lists
    // external control beside the other parts.
    QTest::newRow("external wins") << 0 << 10 << 300.0f << 0 << "external";
    QTest::newRow("forever") << 0 << 1 << 300.0f << 0 << "forever";
    // With mcaMode 1 the text is empty although mode 7 sets both a time and a count preset.
    QTest::newRow("MCS mode") << 1 << 7 << 300.0f << 10000 << "";
  }
  void presetShortText() {
    stDevice d;
    QFETCH(int, mcaMode);
    QFETCH(int, mode);
    QFETCH(float, seconds);
    QFETCH(int, counts);
    d.mcaMode = mcaMode;
    d.acquisitionMode = mode;
    d.presetValue = seconds;
    d.presetCounts = counts;
    // The two levels appear in brackets after a count preset, hence "(100-4000)" in the expected
    // texts.
    d.phaLowerLevel = 100;
    d.phaUpperLevel = 4000;
    QTEST(acquisitionPresetShortText(d), "text");
  }

  // From 1000 on the value is divided by 1000 and shown in kcps. A positive value smaller than the
  // last decimal shown switches to exponent form, so that it does not read as zero: 0.004 with two
  // decimals is below 0.01 and becomes 4.00e-03.
  void kiloPrefix_data() {
    QTest::addColumn<double>("cps");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("kcps") << 1234.5 << 1 << "1.2 kcps";
    QTest::newRow("exactly 1000") << 1000.0 << 1 << "1.0 kcps";
    QTest::newRow("below last decimal") << 0.004 << 2 << "4.00e-03 cps";
    QTest::newRow("at last decimal") << 0.1 << 1 << "0.1 cps";
    // Without decimals the last digit shown stands for 1, so 0.5 already counts as too small for
    // fixed form.
    QTest::newRow("below 1 without decimals") << 0.5 << 0 << "5e-01 cps";
    // The unit is chosen before rounding: 999.9 is below 1000 and stays in cps, even though it
    // then rounds to 1000.
    QTest::newRow("rounds, keeps unit") << 999.9 << 0 << "1000 cps";
    QTest::newRow("fixed") << 12.3456 << 2 << "12.35 cps";
    QTest::newRow("huge") << 2.5e9 << 1 << "2.5e+06 kcps";
    // Zero is exempt from the exponent form and has no unit, but the space before the unit
    // remains.
    QTest::newRow("zero") << 0.0 << 2 << "0.00 ";
    QTest::newRow("negative") << -3.0 << 1 << "-";
    // NaN compares false with every number, so a test for negative values alone would not catch
    // it.
    QTest::newRow("nan") << std::nan("") << 1 << "-";
  }
  void kiloPrefix() {
    QFETCH(double, cps);
    QFETCH(int, decimals);
    QTEST(formatWithKiloPrefix(cps, decimals), "text");
  }

  // Masses and energy differences as a person reads them (worked by hand).
  void readableNumbers_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("significant");
    QTest::addColumn<QString>("text");
    QTest::newRow("a plain mass") << 2.5 << 6 << "2.5";
    QTest::newRow("whole") << 5000.0 << 6 << "5000";
    // Six significant digits do not cut a whole number short: all seven digits stay.
    QTest::newRow("no group separator") << 1234567.0 << 6 << "1234567";
    QTest::newRow("small") << 0.0123 << 3 << "0.0123";
    QTest::newRow("rounded") << 1.23456 << 3 << "1.23";
    QTest::newRow("negative difference") << -0.5 << 3 << "-0.5";
    QTest::newRow("zero") << 0.0 << 6 << "0";
    QTest::newRow("too large for fixed") << 2.5e9 << 6 << "2.5E+09";
    QTest::newRow("too small for fixed") << 3.25e-6 << 3 << "3.25E-06";
  }
  void readableNumbers() {
    QFETCH(double, value);
    QFETCH(int, significant);
    QTEST(readableNumber(value, significant), "text");
  }

  // A value with its uncertainty, both to the uncertainty's two digits.
  void readableUncertainties_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("uncertainty");
    QTest::addColumn<QString>("text");
    // The uncertainty sets the decimals for both numbers: 0.1 to two digits is 0.10, so 1.2
    // becomes 1.20.
    QTest::newRow("density") << 1.2 << 0.1 << "1.20 +- 0.10";
    QTest::newRow("mass in kg") << 1.5 << 0.02 << "1.500 +- 0.020";
    QTest::newRow("whole grams") << 5000.0 << 50.0 << "5000 +- 50";
    QTest::newRow("no group separator") << 1234.4 << 12.0 << "1234 +- 12";
    // A zero uncertainty has no digits to take the decimals from, so the value keeps its own short
    // form.
    QTest::newRow("no uncertainty") << 2.5 << 0.0 << "2.5 +- 0";
    QTest::newRow("nothing") << 0.0 << 0.0 << "0 +- 0";
  }
  void readableUncertainties() {
    QFETCH(double, value);
    QFETCH(double, uncertainty);
    QTEST(readableWithUncertainty(value, uncertainty, QStringLiteral(" +- ")), "text");
  }

  void numbersFollowTheProgramLocale() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(readableNumber(12345.5, 6), QStringLiteral("12345,5"));
    QCOMPARE(formatWithKiloPrefix(1234.5, 1), QStringLiteral("1,2 kcps"));
    stDevice d;
    d.acquisitionMode = 6;
    d.presetValue = 2.5f;
    d.presetCounts = 12000;
    // Mode 6 is 2 + 4, real time or counts. The count is grouped with the German point, while
    // readableNumber above leaves 12345,5 ungrouped. The levels were not set and show as 0-0.
    QCOMPARE(acquisitionPresetShortText(d), QStringLiteral("2,5s (RT) or 12.000cnts (0-0)"));
  }

  void durations_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("h m s") << 3725.5 << "1h 2m 5.5s";
    // Rounding to tenths comes before the split into minutes: 59.96 becomes 60.0, thus 1m and not
    // 60.0s. Seconds of zero are dropped unless nothing else is left, as in the row for zero.
    QTest::newRow("rounds into minutes") << 59.96 << "1m";
    QTest::newRow("whole hours") << 7200.0 << "2h";
    QTest::newRow("minute and second") << 61.0 << "1m 1.0s";
    QTest::newRow("zero") << 0.0 << "0.0s";
  }
  void durations() {
    QFETCH(double, seconds);
    QTEST(durationText(seconds), "text");
  }

  // The stored form is value, unit, uncertainty. The uncertainty moves into brackets directly
  // behind the digits it belongs to, so an exponent has to follow the brackets: 1.387E+6 with 12
  // gives 1.387(12)E+6.
  void halfLives_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("days") << "1925.28 D 14"
                          << "1925.28(14) d";
    QTest::newRow("years with an exponent") << "1.387E+6 Y 12"
                                            << "1.387(12)E+6 y";
    QTest::newRow("minutes") << "2.552 M 1"
                             << "2.552(1) min";
    QTest::newRow("microseconds") << "0.5 US 2"
                                  << "0.5(2) \u00b5s";
    QTest::newRow("no uncertainty") << "12.32 Y"
                                    << "12.32 y";
    // A third word that is not a number is kept behind the unit instead of going into brackets.
    QTest::newRow("an estimate") << "30 S AP"
                                 << "30 s AP";
    QTest::newRow("another form") << "stable"
                                  << "stable";
    QTest::newRow("empty") << ""
                           << "";
  }
  void halfLives() {
    QFETCH(QString, stored);
    QTEST(halfLifeText(stored), "text");
  }

  void rightsLists_data() {
    QTest::addColumn<QString>("credentials");
    QTest::addColumn<QString>("text");
    // Bits 1 to 69 are all set here, yet only Admin is named, since it covers the other rights.
    QTest::newRow("administrator") << QString(69, QLatin1Char('1')) + "0" << "Admin";
    QTest::newRow("mixed") << credentialsWith({2, 11, 61})
                           << "Preferences, Calibrations Energy & FWHM, Options: Procedures Edit";
    // The text holds bits and no order, so the sequence given here is lost and the function's own
    // list decides the order.
    QTest::newRow("order of the list") << credentialsWith({64, 23, 48, 4})
                                       << "Save files, Set HV (On/Off), Quantify Activity, Options: QA/QC Execute";
    QTest::newRow("signed in only") << credentialsWith({0}) << "";
    QTest::newRow("empty") << "" << "";
    // A short text is not renumbered: "10" would otherwise read as bit 1, Admin.
    QTest::newRow("two characters") << "10" << "";
    // Only a length of exactly 70 is accepted; one character too many voids the whole text,
    // although bit 2 is set.
    QTest::newRow("71 characters") << credentialsWith({2}) + "0" << "";
    // The x replaces bit 69, and this one foreign character voids the text even though bit 2 is
    // still set.
    QTest::newRow("other character") << QString(credentialsWith({2})).replace(0, 1, "x") << "";
  }
  void rightsLists() {
    QFETCH(QString, credentials);
    QTEST(credentialsText(credentials), "text");
  }

  void lookups() {
    // An unknown extension keeps its place in the result with an empty description, which leaves
    // the leading space.
    QCOMPARE(imageFileFilters({"png", "xyz", "csv"}),
             QStringList({"Portable Network Graphics (*.png)", " (*.xyz)", "Comma-separated values (*.csv)"}));
    // The lookup is case-sensitive: "png" is known, "PNG" is not.
    QCOMPARE(fileFormatDescription("PNG"), QString());
    QCOMPARE(userActionName(41), QStringLiteral("Connect to device"));
    for (int unknown : {6, 25, 69, 70, 999}) QCOMPARE(userActionName(unknown), QString());
    // Different actions can share a short name, so a name alone does not identify an action.
    QCOMPARE(userActionName(61), userActionName(63));
    QCOMPARE(userActionName(62), QStringLiteral("Execute"));
    QCOMPARE(reportTagDescription("_TABFIT:REFCORR:NOUNC"),
             QStringLiteral("Reports peak fitting for area correction with reference excluding uncertainties"));
    QCOMPARE(reportTagDescription("GROUP_GENERAL"), QString());
    QCOMPARE(peakColumnTitle("FIT_FWHM_PERC"), QStringLiteral("Peak fitted FWHM in percent"));
    QCOMPARE(acquisitionColumnTitle("CPS-WR"), QStringLiteral("Working region counts rate"));
    QCOMPARE(acquisitionColumnTitles(), QStringList({"CPS-TOTAL", "CPS-WR", "ELT", "ERT"}));
    QCOMPARE(peakColumnTitles().first(), QStringLiteral("CENTROID"));
    QCOMPARE(peakColumnTitles().last(), QStringLiteral("RCHANNEL"));
    QCOMPARE(peakColumnTitles().size(), 14);
  }

  void tables() {
    const auto& actions = userActionNames();
    QCOMPARE(actions.size(), 54);
    QCOMPARE(actions.firstKey(), -1);
    QCOMPARE(actions.first(), QStringLiteral("Unknown"));
    QCOMPARE(actions.lastKey(), 6000);
    QCOMPARE(actions.value(0), QStringLiteral("Signed in"));

    // Every right 2..68 stands exactly once in the tree below the top item 1.
    QList<int> placed;
    // The children of all branches are joined and sorted, then compared with the sorted action
    // codes. A right missing from the tree or placed twice makes the lists differ.
    for (const QList<int>& children : userRightsTree()) placed << children;
    std::sort(placed.begin(), placed.end());
    QList<int> rights;
    // Taking the codes from the action table leaves out numbers without an action, such as 6 and
    // 25.
    for (int c : actions.keys())
      if (c >= 2 && c <= 68) rights << c;
    QCOMPARE(placed, rights);
    QCOMPARE(userRightParent(63), 68);
    QCOMPARE(userRightParent(60), 65);
    QCOMPARE(userRightParent(1), -1);

    const QStringList& tags = reportTemplateTagList();
    QCOMPARE(tags.size(), 58);
    QList<int> groups;
    for (int i = 0; i < tags.size(); ++i)
      if (tags[i].startsWith("GROUP_")) groups << i + 1;
    // These positions count from 1, while the list is indexed from 0: position 24 is tags[23],
    // checked below.
    QCOMPARE(groups, QList<int>({2, 8, 17, 24, 34, 40, 45, 51}));
    QCOMPARE(tags.first(), QStringLiteral("_TABALL"));
    QCOMPARE(tags[23], QStringLiteral("GROUP_PEAKS/ROIS"));
    // 58 tags less the 8 group headings leave 50 with a description; the loop below checks this
    // tag by tag.
    QCOMPARE(reportTagDescriptions().size(), 50);
    for (const QString& t : tags) QCOMPARE(reportTagDescriptions().contains(t), !t.startsWith("GROUP_"));
    QCOMPARE(reportTemplateTags(), tags);

    QCOMPARE(peakTypeNames().size(), 8);
    QCOMPARE(peakTypeNames()[1], QStringLiteral("RoiManual"));
    // Indexes 1 and 7 share one name, so a name cannot be turned back into a single index.
    QCOMPARE(peakTypeNames()[7], QStringLiteral("RoiManual"));
    QCOMPARE(roiCentroidMethodNames()[1], QStringLiteral("Uncorrected centroid"));
    QCOMPARE(imageFormatNames().keys(), QStringList({"bmp", "csv", "dat", "html", "jpg", "pdf", "png", "txt"}));

    // A default-constructed record has to stand for no user: id -1 and empty credentials, which
    // grant nothing.
    const stUserData nobody;
    QCOMPARE(nobody.id, -1);
    QVERIFY(nobody.credentials.isEmpty() && nobody.username.isEmpty() && nobody.comments.isEmpty());
  }
};

// This main creates a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TextsTest)
#include "test_texts.moc"
