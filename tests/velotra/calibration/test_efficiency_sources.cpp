// Efficiency sources without the dialog: points from a certificate and
// fitted peaks, setup comparisons, the ordered list, the external tables
// and the load chains, and the fit's validity and degree choice.
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "EfficiencySource.h"
#include "EfficiencyTables.h"
#include "GxmlMask.h"
#include "Prompts.h"
#include "UserRights.h"
#include "VelotraFileIo.h"
#include "gx.h"
#include "support_calibration.h"
#include "support_efficiency.h"

using efftest::CertificateLine;
using efftest::Peak;

namespace {

// Checks how efficiency points are made, compared, listed, read from tables and fitted, with no
// window open. Certificate tests build a document in memory from certificate lines and peaks, load
// it into a source and compare the points with values worked out by hand. Table tests write small
// files into a temporary directory and read them with the same loadFile call that takes saved
// documents. Fit tests fill the points directly. A document returned by a helper belongs to the
// test that asked for it and is freed there. The start time is in UTC, so dates derived from it do
// not depend on the machine's time zone.
const QDateTime kStart(QDate(2024, 5, 14), QTime(9, 30), Qt::UTC);
// In seconds. The decay uses the half-life written in the certificate line, so the expected
// activities follow from this constant and not from the nuclide's name.
constexpr double kHalfLife = 1.663e8;

// A failed write marks the test as failed, but QVERIFY2 returns from this helper alone, so the
// calling test goes on to its load.
void write(const QString& path, const QByteArray& bytes) {
  std::string error;
  QVERIFY2(velotra::replaceFile(path.toStdString(), bytes.constData(),
                                static_cast<size_t>(bytes.size()), &error),
           error.c_str());
}

// The Cs-137 line of the fixture library with the given activity, dated
// `halfLives` half-lives before `start`, and its peak.
void* csDocument(const QDateTime& start, double halfLives, stDataHolder area = {1e4, 100}) {
  CertificateLine line;
  line.key = caltest::library().cs662;
  line.nuclide = QStringLiteral("Cs-137");
  line.energy = 661.657;
  // Given in percent here; the efficiency formula takes it as the fraction 0.851.
  line.intensity = 85.1;
  line.intensityUnc = 0.1;
  line.activity = {1000, 20};
  line.halfLife = {kHalfLife, 2.5e5};
  // addSecs takes whole seconds, so the product is cut to an integer. Nothing is lost for whole
  // numbers of half-lives, as 1.663e8 is itself whole.
  line.reference = start.addSecs(-static_cast<qint64>(halfLives * kHalfLife));
  // The live time is 100 s. The one peak is tied to the certificate line by its library key, which
  // is how a point finds its activity and intensity.
  return efftest::certificateDocument(start, 100, {line}, {{1323.3, line.key, area, true}});
}

}  // namespace

class EfficiencySourcesTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before the other slots. The C locale fixes the decimal point, on which expected
  // texts such as "661.66" rely.
  void initTestCase() {
    QLocale::setDefault(QLocale::c());
    UserSession::instance().applyUsersSupport(false);
  }
  void pointEfficiency_data();
  void pointEfficiency();
  void certificatePointsDecayToTheStart();
  void onlyAnalyticalPeaksWithAreaMakePoints();
  void eachDocumentFileDecaysToItsOwnStart();
  void sameSetup_data();
  void sameSetup();
  void setupAgainstDocumentWithoutMessages();
  void listOrderAndOwnership();
  void tables_data();
  void tables();
  void badTablesChangeNothing_data();
  void badTablesChangeNothing();
  void loadChains();
  void candidateRule();
  void negativeCoefficientsMakeAValidCurve();
  void tooFewPointsKeepTheCoefficients();
};

void EfficiencySourcesTest::pointEfficiency_data() {
  QTest::addColumn<double>("n");
  QTest::addColumn<double>("a");
  QTest::addColumn<double>("aUnc");
  QTest::addColumn<double>("value");
  QTest::addColumn<double>("relative");
  // The relative variances add up: (100/1e4)² for the counts, (20/1000)² for the activity and
  // (0.001/0.851)² for the intensity. The root is about 0.0224. Live time and the last factor have
  // no uncertainty and add nothing.
  const double rel = std::sqrt(1e-4 + 4e-4 + std::pow(0.001 / 0.851, 2));
  // 1e4 / (0.851 · 1000 · 100) = 1e4 / 85100 = 0.117509.
  QTest::newRow("1e4 counts, 1 kBq") << 1e4 << 1e3 << 20.0 << 0.117509 << rel;
  // A quantity without a value adds no variance; a zero product gives 0.
  QTest::newRow("no activity") << 1e4 << 0.0 << 20.0 << 0.0 << 0.0;
}

void EfficiencySourcesTest::pointEfficiency() {
  QFETCH(double, n);
  QFETCH(double, a);
  QFETCH(double, aUnc);
  QFETCH(double, value);
  QFETCH(double, relative);
  // The arguments are counts, activity, live time, intensity as a fraction and a further factor,
  // here exactly 1 so that it leaves the result alone.
  const stDataHolder e = calcPointEfficiency({n, 100}, {a, aUnc}, {100, 0}, {0.851, 0.001}, {1, 0});
  // The expected value has six decimals, so the tolerance is half a unit of the last one.
  QVERIFY(std::fabs(e.value - value) < 5e-7);
  // The row without activity has an efficiency of 0, for which a relative uncertainty would be a
  // division by zero; there the absolute uncertainty must be exactly 0.
  if (value > 0)
    QVERIFY(std::fabs(e.uncertainty / e.value - relative) < 1e-12);
  else
    QCOMPARE(e.uncertainty, 0.0);
}

// 1000 ± 20 Bq one half-life (1.663e8 ± 2.5e5 s) before the start is
// 500 ± sqrt(0.25·20² + 0.25·(2.5e5·1000·ln2/1.663e8)²) = 500 ± 10.0136 Bq.
void EfficiencySourcesTest::certificatePointsDecayToTheStart() {
  void* h = csDocument(kStart, 1);
  stEfficiencySource s;
  QStringList messages;
  QVERIFY2(s.loadFromDocumentData(h, QStringLiteral("/data/a.gxml"), &messages),
           qPrintable(messages.join('|')));
  QCOMPARE(int(s.points.size()), 1);
  const stDataHolder a = s.certificateLines[0].activityAtMeasurement;
  QVERIFY(std::fabs(a.value - 500) < 1e-6);
  QVERIFY(std::fabs(a.uncertainty - 10.0136) < 5e-5);
  const stEfficiencyPoint& p = s.points[0];
  // Uses the decayed activity: 1e4 / (0.851 · 500 · 100) is about 0.2350. With the undecayed 1000
  // Bq it would be half that.
  const double expected = 1e4 / (0.851 * a.value * 100);
  QVERIFY(std::fabs(p.efficiency.value / expected - 1) < 1e-12);
  // The decayed activity's own relative uncertainty, 10.0136/500 = 0.0200, goes in, so the
  // half-life's uncertainty reaches the point through it. The total is about 0.0224.
  const double rel =
      std::sqrt(1e-4 + std::pow(a.uncertainty / a.value, 2) + std::pow(0.001 / 0.851, 2));
  QVERIFY(std::fabs(p.efficiency.uncertainty / p.efficiency.value / rel - 1) < 1e-12);
  // The label rounds both numbers to two decimals: 661.657 becomes 661.66 and 85.1 becomes 85.10.
  QCOMPARE(p.label, QStringLiteral("Cs-137 [661.66, I=85.10%]"));
  // The point keeps the net peak area it was made from beside the efficiency.
  QCOMPARE(p.secondPair.value, 1e4);
  QCOMPARE(p.fileName, QStringLiteral("/data/a.gxml"));
  QCOMPARE(s.liveTimeOf(0), 100.0);
  QCOMPARE(s.setupLabel, QStringLiteral("SN-42 - 1 g/cm^3 - 10 cm"));
  caltest::freeDocument(h);
}

void EfficiencySourcesTest::onlyAnalyticalPeaksWithAreaMakePoints() {
  const caltest::Library& lib = caltest::library();
  std::vector<CertificateLine> lines;
  // Three certificate lines meet four peaks below, and one pair makes a point. The 1332 peak has
  // its flag false, the 1460 peak has no area, and the 662 peak has no certificate line. The lines
  // share energy and intensity because matching goes by key.
  for (int key : {lib.co1173, lib.co1332, lib.k1460}) {
    CertificateLine l;
    l.key = key;
    l.nuclide = QStringLiteral("L%1").arg(key);
    l.energy = 1000;
    l.intensity = 50;
    l.activity = {100, 1};
    l.halfLife = {1e9, 0};
    l.reference = kStart;
    lines.push_back(l);
  }
  // A line dated at the start itself needs no decay.
  void* h = efftest::certificateDocument(kStart, 50, lines,
                                         {{2346.5, lib.co1173, {400, 20}, true},
                                          {2665.0, lib.co1332, {400, 20}, false},
                                          {2921.6, lib.k1460, {0, 0}, true},
                                          {1323.3, lib.cs662, {400, 20}, true}});
  stEfficiencySource s;
  QStringList messages;
  QVERIFY(s.loadCertificatePoints(h, QStringLiteral("/d.gxml"), &messages));
  QCOMPARE(int(s.points.size()), 1);
  // The library key of the line is carried in spare, which shows which of the peaks survived.
  QCOMPARE(s.points[0].spare, lib.co1173);
  // 400 / (0.5 · 100 Bq · 50 s) = 0.16.
  QVERIFY(std::fabs(s.points[0].efficiency.value - 400.0 / (0.5 * 100 * 50)) < 1e-12);

  void* empty = caltest::newDocument();
  messages.clear();
  QVERIFY(!s.loadCertificatePoints(empty, QString(), &messages));
  // One line per cause, and a document without peaks is said to be so.
  QCOMPARE(messages, QStringList({QStringLiteral("- Document doesn't contain certificate data."),
                                  QStringLiteral("- Document has no peaks.")}));
  caltest::freeDocument(empty);
  caltest::freeDocument(h);
}

// Each saved document's activities decay to that document's own start, not
// to the moment the document it was read into was made.
void EfficiencySourcesTest::eachDocumentFileDecaysToItsOwnStart() {
  QTemporaryDir dir;
  // Both documents end up with this one reference date: the first starts one half-life after it
  // and is dated one back, the second two and two. Neither starts at kStart, so a decay to that
  // moment would show up in the results.
  const QDateTime reference = kStart.addSecs(-static_cast<qint64>(3 * kHalfLife));
  double efficiencies[2] = {};
  for (int i = 0; i < 2; ++i) {
    const QDateTime start = reference.addSecs(static_cast<qint64>((i + 1) * kHalfLife));
    void* h = csDocument(start, i + 1);
    const QString path = dir.filePath(QStringLiteral("m%1.gxml").arg(i));
    // Written out and freed before loading, so the source has the saved file alone to take the
    // start time from.
    QCOMPARE(gxWriteGXML(h, path, GXML_DOCUMENT), 0);
    caltest::freeDocument(h);
    stEfficiencySource s;
    QStringList messages;
    QVERIFY2(s.loadFile(path, &messages), qPrintable(messages.join('|')));
    QCOMPARE(int(s.points.size()), 1);
    efficiencies[i] = s.points[0].efficiency.value;
  }
  // One half-life later there is half the activity: twice the efficiency.
  QVERIFY(std::fabs(efficiencies[1] / efficiencies[0] - 2) < 1e-6);
  // The first file has 500 Bq left, giving about 0.2350; the second has 250 Bq, giving about
  // 0.4700. The ratio alone would not notice an error common to both files.
  QVERIFY(std::fabs(efficiencies[0] - 1e4 / (0.851 * 500 * 100)) < 1e-9);
}

void EfficiencySourcesTest::sameSetup_data() {
  QTest::addColumn<QString>("mine");
  QTest::addColumn<QString>("theirs");
  QTest::addColumn<double>("myDensity");
  QTest::addColumn<double>("theirDensity");
  QTest::addColumn<QString>("theirName");
  QTest::addColumn<QString>("theirSerial");
  QTest::addColumn<bool>("equal");
  // Different paths ending in .gxml, so rows with these two are decided by comparing the setups
  // and not the file names.
  const QString a = QStringLiteral("/d/a.gxml"), b = QStringLiteral("/d/b.gxml");
  QTest::newRow("density within 1 %") << a << b << 1.0 << 1.009 << "HPGe-1"
                                      << "SN-42" << true;
  // The limit itself is already outside: a difference of 0.9 % passes in the row above, 1 % does
  // not.
  QTest::newRow("density 1 % off") << a << b << 1.0 << 1.010 << "HPGe-1"
                                   << "SN-42" << false;
  // Two zero densities must count as equal, a case that a purely relative comparison would turn
  // into 0/0.
  QTest::newRow("both densities 0") << a << b << 0.0 << 0.0 << "HPGe-1"
                                    << "SN-42" << true;
  QTest::newRow("mine 0, theirs 1") << a << b << 0.0 << 1.0 << "HPGe-1"
                                    << "SN-42" << false;
  // The detector's name is not part of the comparison; its serial number, in the next row, is.
  QTest::newRow("detector name only") << a << b << 1.0 << 1.0 << "other"
                                      << "SN-42" << true;
  QTest::newRow("serial number") << a << b << 1.0 << 1.0 << "HPGe-1"
                                 << "SN-43" << false;
  // For a table the path decides. The same path is equal even though density, name and serial
  // number all differ.
  QTest::newRow("same table") << "/d/t.dat"
                              << "/d/t.dat" << 1.0 << 2.0 << "x"
                              << "y" << true;
  QTest::newRow("other table") << "/d/t.dat"
                               << "/d/u.dat" << 1.0 << 1.0 << "HPGe-1"
                               << "SN-42" << false;
  // The suffix test is case-sensitive: .GXML is handled like a table, so two paths differ in spite
  // of identical setups.
  QTest::newRow("upper-case GXML by path") << "/d/x.GXML"
                                           << "/d/y.GXML" << 1.0 << 1.0 << "HPGe-1"
                                           << "SN-42" << false;
}

void EfficiencySourcesTest::sameSetup() {
  QFETCH(QString, mine);
  QFETCH(QString, theirs);
  QFETCH(double, myDensity);
  QFETCH(double, theirDensity);
  QFETCH(QString, theirName);
  QFETCH(QString, theirSerial);
  stEfficiencySource s, o;
  // Both sources start from one setup, so a row's result comes from the columns set after this
  // loop.
  for (stEfficiencySource* x : {&s, &o}) {
    x->detectorType = 1;
    x->detectorName = QStringLiteral("HPGe-1");
    x->detectorSerial = QStringLiteral("SN-42");
    x->crystal = QStringLiteral("Ge");
    x->sampleType = 1;
    x->sampleDistance = 10;
  }
  s.fileName = mine;
  o.fileName = theirs;
  s.sampleDensity = myDensity;
  o.sampleDensity = theirDensity;
  o.detectorName = theirName;
  o.detectorSerial = theirSerial;
  QTEST(s == o, "equal");
}

void EfficiencySourcesTest::setupAgainstDocumentWithoutMessages() {
  void* h = csDocument(kStart, 1);
  stEfficiencySource s;
  QStringList messages;
  QVERIFY(s.loadFromDocumentData(h, QStringLiteral("/a.gxml"), &messages));
  QVERIFY(s.isSameSetupAsDocument(h, nullptr));
  // Whether a differing detector type counts depends on the caller: without a message list the
  // setups still pass as the same, with one the call fails and names the type.
  s.detectorType = 7;
  QVERIFY(s.isSameSetupAsDocument(h, nullptr));
  messages.clear();
  QVERIFY(!s.isSameSetupAsDocument(h, &messages));
  QCOMPARE(messages, QStringList{QStringLiteral("- Detector type")});
  s.detectorType = 1;
  // A differing serial number is a mismatch even without a message list, unlike the detector type
  // above.
  s.detectorSerial = QStringLiteral("SN-43");
  QVERIFY(!s.isSameSetupAsDocument(h, nullptr));
  caltest::freeDocument(h);
}

void EfficiencySourcesTest::listOrderAndOwnership() {
  EfficiencySourceList list;
  // Without an origin the source gets a document of its own; with one it refers to the document
  // passed in. The distance also goes into the file name, so sources made with equal distances
  // compare as equal.
  auto make = [](double distance, void* origin = nullptr) {
    auto s = origin ? std::make_unique<stEfficiencySource>(origin)
                    : std::make_unique<stEfficiencySource>();
    s->sampleDistance = distance;
    s->fileName = QStringLiteral("/d/%1.gxml").arg(distance);
    return s;
  };
  auto first = make(10);
  // The raw pointer is kept because the source is moved into the list; it later tells two
  // otherwise equal sources apart.
  void* firstDocument = first->document;
  QVERIFY(list.insertSorted(std::move(first)));
  QVERIFY(list.insertSorted(make(5)));
  auto second = make(10);
  void* secondDocument = second->document;
  QVERIFY(list.insertSorted(std::move(second)));
  QCOMPARE(list.size(), 3);
  // The list is sorted by rising distance, and a new source goes in front of those with the same
  // distance. Inserting 10, 5, 10 therefore gives 5, second 10, first 10.
  QCOMPARE(list.at(0)->sampleDistance, 5.0);
  QCOMPARE(list.at(1)->document, secondDocument);
  QCOMPARE(list.at(2)->document, firstDocument);
  // Two sources of one open document: the second is not taken.
  void* open = caltest::newDocument();
  QVERIFY(list.insertSorted(make(7, open)));
  QVERIFY(!list.insertSorted(make(8, open)));
  QCOMPARE(list.size(), 4);
  // Of two equal sources, the one named is removed.
  QVERIFY(*list.at(2) == *list.at(3));
  // The order is now 5, 7, second 10, first 10. Removal goes by the object itself and not by
  // operator==, which would also match index 2, so the second 10 must be what remains there.
  list.removeSource(*list.at(3));
  QCOMPARE(list.size(), 3);
  QCOMPARE(list.at(2)->document, secondDocument);
  // A moved source owns the document alone (AddressSanitizer sees a
  // second free).
  stEfficiencySource a;
  void* owned = a.document;
  stEfficiencySource b(std::move(a));
  QCOMPARE(b.document, owned);
  // The moved-from source has to give up its pointer, since its destructor still runs at the end
  // of the test.
  QVERIFY(!a.document);
  // The source at distance 7 refers to the open document, so the list is emptied before that
  // document is freed. Sources made from an existing document leave freeing it to its owner.
  list.clear();
  caltest::freeDocument(open);
}

void EfficiencySourcesTest::tables_data() {
  QTest::addColumn<QString>("suffix");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QVector<double>>("expected");  // energy, efficiency, uncertainty per point
  QTest::addColumn<double>("grams");
  // The heading that opens a block in an .ecc table. Energy, efficiency and relative uncertainty
  // in percent follow it, on the same line or on later ones.
  const QByteArray marker("keV_eff_%err_effw_%cnvrg(i)_%cnvrg(i-1)_pntsN:");
  // Energies are converted from MeV to keV, so 0.662 becomes 662. The three lists are paired by
  // position: the first energy takes the first efficiency and the first uncertainty.
  QTest::newRow("dat: 2 energies, 2 efficiencies, 2 uncertainties")
      << "dat"
      << QByteArray(
             "Crystal (Det)     mat : Ge coaxial\r\n"
             "Photon Energy   [MeV] = 0.662\r\n"
             "Photon Energy   [MeV] = 1.332\r\n"
             "Abs. Phot. Effic. (E) = 0.01\r\n"
             "Abs. Phot. Effic. (E) = 0.005\r\n"
             "Abs. Phot. Effic. Unc. = 2e-4\r\n"
             "Abs. Phot. Effic. Unc. = 1e-4\r\n")
      << QVector<double>{662, 0.01, 2e-4, 1332, 0.005, 1e-4} << 0.0;
  // The percentage becomes an absolute uncertainty: 0.1 · 2.5 / 100 = 0.0025. Numbers after the
  // third, the two nines here, are ignored, and the last block needs no line end.
  QTest::newRow("ecc: three blocks, 250 g")
      << "ecc"
      << ("Source_grams: 250\n" + marker + " 59.54 0.1 2.5 9 9\n" + marker +
          "\n 661.66\n 0.02 1\n" + marker + " 1332.5 0.01 4")
      << QVector<double>{59.54, 0.1, 0.0025, 661.66, 0.02, 0.0002, 1332.5, 0.01, 0.0004} << 250.0;
  QTest::newRow("ecc: no mass") << "ecc" << ("Source_grams: 0\n" + marker + " 59.54 0.1 2.5")
                                << QVector<double>{59.54, 0.1, 0.0025} << 0.0;
  // 23 characters of numbers and 277 blanks make a line of 300 before its end, which must be read
  // as one line.
  const QByteArray longLine = "1460.8 0.1 0.002 0.0001" + QByteArray(277, ' ') + "\n";
  // Columns are energy, its uncertainty, efficiency and its uncertainty. Headings, blank lines and
  // lines starting with # are passed over. The 661.66 line has three numbers, so its efficiency
  // uncertainty is 0, and a lone carriage return ends it.
  QTest::newRow("txt: comments, short and long lines")
      << "txt"
      << ("# E dE eff deff\nEnergy Unc Eff Unc\n\n#661.66 0 0.5 0\n661.66 0.01 0.02\r" + longLine +
          "2614.5 0 0.001 0\n")
      << QVector<double>{661.66, 0.02, 0, 1460.8, 0.002, 0.0001, 2614.5, 0.001, 0} << 0.0;
}

void EfficiencySourcesTest::tables() {
  QFETCH(QString, suffix);
  QFETCH(QByteArray, bytes);
  QFETCH(QVector<double>, expected);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("table.") + suffix);
  write(path, bytes);
  stEfficiencySource s;
  QStringList messages;
  QVERIFY2(s.loadFile(path, &messages), qPrintable(messages.join('|')));
  // Three expected numbers stand for one point, so this also catches points that are missing or
  // surplus.
  QCOMPARE(int(s.points.size()) * 3, expected.size());
  for (int i = 0; i < expected.size() / 3; ++i) {
    const stEfficiencyPoint& p = s.points[static_cast<size_t>(i)];
    QVERIFY(std::fabs(p.energy.value - expected[3 * i]) < 1e-9);
    QVERIFY(std::fabs(p.efficiency.value - expected[3 * i + 1]) < 1e-12);
    QVERIFY(std::fabs(p.efficiency.uncertainty - expected[3 * i + 2]) < 1e-12);
    QVERIFY(p.include);
    QCOMPARE(p.fileName, path);
  }
  // The mass from Source_grams is kept in sampleDensity: 250 in the first .ecc row, 0 where the
  // file gives none.
  QTEST(s.sampleDensity, "grams");
  // Only the .dat rows describe the detector. The crystal is the text after the colon, and the
  // label is a fixed prefix followed by the file name without its folder.
  if (suffix == "dat") {
    QCOMPARE(s.sampleType, 1);
    QCOMPARE(s.crystal, QStringLiteral("Ge coaxial"));
    QCOMPARE(s.setupLabel, QStringLiteral("PENSO-MC_table.dat"));
  }
}

void EfficiencySourcesTest::badTablesChangeNothing_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("reason");
  const QByteArray marker("keV_eff_%err_effw_%cnvrg(i)_%cnvrg(i-1)_pntsN:");
  QTest::newRow("empty txt") << "e.txt" << QByteArray() << "no line gives a positive energy";
  // The length is passed explicitly because the data starts with a zero byte, at which a plain C
  // string would end.
  QTest::newRow("binary txt") << "b.txt"
                              << QByteArray("\x00\x01\xff\xfe\x7f PK\x03\x04\xff\x00", 12)
                              << "no line gives a positive energy";
  // The cut-off "0." still reads as the number 0, so it fails the range check and not the number
  // check. Blocks are counted from 1, and the good first block does not save the file.
  QTest::newRow("truncated ecc") << "t.ecc" << (marker + " 59.54 0.1 2.5\n" + marker + " 661.66 0.")
                                 << "block 2: the efficiency is 0., not an efficiency above 0";
  QTest::newRow("damaged block") << "d.ecc"
                                 << (marker + " 59.54 abc 2.5\n" + marker + " 661.66 0.02 1")
                                 << "block 1: the efficiency is abc, not a number";
  // Every number in the range its use needs: energies and efficiencies go
  // into logarithms, uncertainties into weights, the lists pair up.
  QTest::newRow("ecc: a block one short")
      << "s.ecc" << (marker + " 59.54 0.1") << "block 1: the relative uncertainty in % is missing";
  QTest::newRow("ecc: a negative mass")
      << "m.ecc" << ("Source_grams: -1\n" + marker + " 59.54 0.1 2.5")
      << "Source_grams: the source mass is -1, not a mass";
  QTest::newRow("ecc: a mass that is no number")
      << "n.ecc" << ("Source_grams: nan\n" + marker + " 59.54 0.1 2.5")
      << "Source_grams: the source mass is nan, not a mass";
  // The value is positive but below about 2.2e-308, the smallest normal double, so a plain test
  // for above 0 would let it through.
  QTest::newRow("ecc: an efficiency of 1e-320")
      << "d.ecc" << (marker + " 59.54 1e-320 2.5") << "block 1: the efficiency is 1e-320, not";
  // A line holds three or four numbers. The sound first line is not kept either: one bad line
  // rejects the whole table.
  QTest::newRow("txt: a line one short")
      << "s.txt" << QByteArray("59.54 0.01 0.1 0\n661.66 0.01\n") << "line 2: holds 2 numbers";
  QTest::newRow("txt: a line one long")
      << "l.txt" << QByteArray("59.54 0.01 0.1 0 7\n") << "line 1: holds 5 numbers";
  QTest::newRow("txt: an efficiency above 1")
      << "e.txt" << QByteArray("59.54 0.01 1.5 0\n") << "line 1: the efficiency is 1.5, not";
  QTest::newRow("txt: a zero energy")
      << "z.txt" << QByteArray("0 0 0.1 0\n") << "line 1: the energy is 0, not an energy above 0";
  QTest::newRow("txt: an infinite uncertainty")
      << "i.txt" << QByteArray("59.54 0 0.1 inf\n") << "line 1: the uncertainty is inf, not";
  // 1e308 is still a finite double, so the energy has an upper bound of its own beyond the test
  // for infinity.
  QTest::newRow("txt: a 1e308 energy")
      << "h.txt" << QByteArray("1e308 0 0.1 0\n") << "line 1: the energy is 1e308, not";
  // The whole word must be a number; the leading 1 of "1e" is not taken alone.
  QTest::newRow("txt: a non-number")
      << "x.txt" << QByteArray("59.54 0 1e 0\n") << "line 1: the efficiency is 1e, not a number";
  QTest::newRow("dat: lists of other lengths")
      << "c.dat"
      << QByteArray(
             "Photon Energy   [MeV] = 0.662\nPhoton Energy   [MeV] = 1.332\n"
             "Abs. Phot. Effic. (E) = 0.01\nAbs. Phot. Effic. Unc. = 2e-4\n")
      << "2 energies, 1 efficiencies and 1 uncertainties";
  QTest::newRow("dat: a value that is no number")
      << "v.dat" << QByteArray("Photon Energy   [MeV] = 1.5 = 2\n")
      << "line 1: the energy is missing";
  QTest::newRow("dat: a negative uncertainty")
      << "u.dat"
      << QByteArray(
             "Photon Energy   [MeV] = 0.662\nAbs. Phot. Effic. (E) = 0.01\n"
             "Abs. Phot. Effic. Unc. = -2e-4\n")
      << "line 3: the uncertainty is -2e-4, not";
  // The content would be a valid .txt table, but the reader is chosen by suffix, so it is refused.
  QTest::newRow("unknown suffix") << "u.xyz" << QByteArray("661.66 0 0.02 0\n")
                                  << "unknown kind of efficiency table";
}

void EfficiencySourcesTest::badTablesChangeNothing() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, reason);
  QTemporaryDir dir;
  const QString path = dir.filePath(name);
  write(path, bytes);
  stEfficiencySource s;
  QStringList messages;
  QVERIFY(!s.loadFile(path, &messages));
  // The reason column holds part of a message, so it is searched for within the joined list.
  QVERIFY2(messages.join('|').contains(reason), qPrintable(messages.join('|')));
  // The specific reason comes first, opened by the bare file name, and the general sentence closes
  // the list.
  QVERIFY(messages.first().startsWith(name + QStringLiteral(": ")));
  QCOMPARE(messages.last(), QStringLiteral("External file doesn't contain valid efficiency data."));
  // A failed load must leave the source as it was. A file name left behind would let it pass for
  // loaded with no points.
  QVERIFY(s.points.empty());
  QVERIFY(s.fileName.isEmpty());
}

void EfficiencySourcesTest::loadChains() {
  QTemporaryDir dir;
  const QString txt = dir.filePath(QStringLiteral("a.txt"));
  write(txt, "661.66 0 0.02 0.001\n1332.5 0 0.01 0.0005\n");
  stEfficiencySource s;
  QStringList messages;
  QVERIFY(s.loadFile(txt, &messages));
  QVERIFY(messages.isEmpty());  // not the messages of the GXML attempts
  // Blanks around the path are trimmed before it is compared with the loaded one, so this counts
  // as the same file.
  QVERIFY(!s.loadFile(QStringLiteral("  ") + txt + QStringLiteral(" "), &messages));
  QCOMPARE(messages, QStringList{QStringLiteral("File is already loaded.")});
  // This file does not exist. The expected sentence need not be the only message, hence contains
  // and not a comparison of the whole list.
  QVERIFY(!s.addFile(dir.filePath(QStringLiteral("x.gxml")), &messages));
  QVERIFY(
      messages.contains(QStringLiteral("External file doesn't contain valid efficiency data.")));
  // A table added to the source adds points and nothing else.
  const QString more = dir.filePath(QStringLiteral("b.txt"));
  write(more, "2614.5 0 0.004 0.0002\n");
  QVERIFY(s.addFile(more, &messages));
  // Two points from the first table and one from the second. The source keeps the first table's
  // name.
  QCOMPARE(int(s.points.size()), 3);
  QCOMPARE(s.fileName, txt);
  // A stored group that cannot be read is reported, not passed over.
  const QString geff = dir.filePath(QStringLiteral("bad.geff"));
  write(geff, "<TOVRIN>");
  QVERIFY(!s.addFile(geff, &messages));
  QCOMPARE(messages, QStringList{QStringLiteral("File doesn't contain efficiency data.")});
  messages = QStringList{QStringLiteral("earlier")};
  void* h = caltest::newDocument();
  const QString good = dir.filePath(QStringLiteral("good.geff"));
  // A straight line in logarithms has two coefficients, which the three points can determine, so
  // the group stored below has a valid fit.
  s.method = 1;
  s.polyDegree = 1;
  s.fit();
  QVERIFY(s.fitValid);
  QCOMPARE(gxCALEffAddGroup(h, s), 0);
  QCOMPARE(gxCALEffSetDone(h, true, QString()), 0);
  QCOMPARE(gxWriteGXML(h, good, GXML_WRITE_EFFICIENCY), 0);
  // The list already holds a message when this call starts. The call returns false, yet the stored
  // group's three points are added, 3 + 3 = 6, so the return value alone does not tell whether
  // points arrived.
  QVERIFY(!s.appendEfficiencyFile(good, &messages));
  QCOMPARE(int(s.points.size()), 6);
  caltest::freeDocument(h);
}

// (degree, relative uncertainty, chi-square): the three below 1 are
// considered and degree 3 has the smallest chi-square among them.
void EfficiencySourcesTest::candidateRule() {
  // Degree 4 has the smallest chi-square, 1.0, but its relative uncertainty of 1.5 keeps it out;
  // 5.0 then beats 7.0 and 9.0. In the second case only degree 1 lies below 1, so the next
  // smallest uncertainties, 1.2 and 1.5, fill up the three. Degree 3 wins with 2.0, and degree 4
  // is again left out.
  QCOMPARE(chooseFitCandidate(
               {{3, 0.2, 5.0, 0.9}, {2, 0.1, 7.0, 0.9}, {1, 0.05, 9.0, 0.9}, {4, 1.5, 1.0, 0.9}}),
           3);
  // With fewer than three below 1, three are still considered.
  QCOMPARE(chooseFitCandidate(
               {{1, 0.1, 9.0, 0.9}, {2, 1.2, 3.0, 0.9}, {3, 1.5, 2.0, 0.9}, {4, 2.0, 1.0, 0.9}}),
           3);
  // A chi-square as large as 2e10 is refused even for the sole candidate. The result is then -1,
  // as it is for an empty list.
  QCOMPARE(chooseFitCandidate({{1, 0.1, 2e10, 0.9}}), -1);
  QCOMPARE(chooseFitCandidate({}), -1);
}

// A low efficiency gives ln eps = -6.9 - 0.5 ln E: both coefficients are
// negative and the curve is as valid as any.
void EfficiencySourcesTest::negativeCoefficientsMakeAValidCurve() {
  const std::vector<double> a = {-6.9, -0.5};
  stEfficiencySource s;
  // The points are built by hand, so include and weight have to be set here as well.
  for (const efftest::Point& p :
       efftest::curvePoints(a, {60, 122, 344, 662, 1173, 1836}, 0.02, 0.01)) {
    stEfficiencyPoint q;
    q.include = true;
    q.energy = {p.energy, 0};
    q.efficiency = {p.efficiency, p.uncertainty};
    q.weight = 1;
    s.points.push_back(q);
  }
  s.polyDegree = 1;
  s.fit();
  QVERIFY(s.fitValid);
  QVERIFY(s.coefficients[0].value < 0 && s.coefficients[1].value < 0);
  // 500 keV lies between the fitted 344 and 662, so this tests the curve and not a stored point.
  // The true value is exp(-6.9 - 0.5 · ln 500), about 4.5e-5.
  const double e = s.efficiencyAt(500, 0).value;
  QVERIFY(std::fabs(e / efftest::curve(a, 500) - 1) < 0.01);
  std::pair<int, int> best(-1, -1);
  QVERIFY(s.findBestParameterCount(&best));
  // The pair starts at -1, so a search that reported success without filling it in would fail
  // here. A sloping line needs at least two parameters.
  QVERIFY(best.first >= 2);
}

void EfficiencySourcesTest::tooFewPointsKeepTheCoefficients() {
  stEfficiencySource s;
  // A recognisable earlier result: a refused fit must clear fitValid but leave this value in
  // place.
  s.coefficients[0] = {1.5, 0.1};
  stEfficiencyPoint p;
  p.include = true;
  p.energy = {661.66, 0};
  p.efficiency = {0.01, 0.001};
  p.weight = 1;
  s.points = {p, p};
  // One of the two points is switched off, so the fit has a single point to work with.
  s.points[1].include = false;
  s.fit();
  QVERIFY(!s.fitValid);
  QCOMPARE(s.coefficients[0].value, 1.5);
  std::pair<int, int> best(-1, -1);
  s.points[1].include = true;
  QVERIFY(!s.findBestParameterCount(&best));  // two points are not enough
}

QTEST_MAIN(EfficiencySourcesTest)
#include "test_efficiency_sources.moc"
