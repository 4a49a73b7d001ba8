// The page's own sections on real documents, against values worked out by
// hand: sample units, dead time, the device's shaping times and fine gain,
// logo and plot widths on a Letter page, and the procedure's groups.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "CGraph.h"
#include "CGrapher.h"
#include "DeviceFineGain.h"
#include "HarlinAdminRecords.h"
#include "LaterPictures.h"
#include "PageSections.h"
#include "VelotraResources.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_documents.h"

using namespace reports;

namespace {

stDevice device(const QString& serial) {
  stDevice d = defaultDeviceRecord();
  d.serialNumber = serial;
  d.name = QStringLiteral("MCA <i>one</i>");
  return d;
}

// The Base64 text of the page's first image.
QByteArray imageData(const QString& html) {
  const int at = html.indexOf(QStringLiteral("base64, "));
  const int end = html.indexOf(QLatin1Char('"'), at);
  return QByteArray::fromBase64(html.mid(at + 8, end - at - 8).toLatin1());
}

QString widthOf(const QString& html) {
  const int at = html.indexOf(QStringLiteral("<img width=\"")) + 12;
  return html.mid(at, html.indexOf(QLatin1Char('"'), at) - at);
}

void setLogo(const QString& file, int pageSize, int orientation, const QString& position = QStringLiteral("left")) {
  VelotraSettings s;
  s.setValue(QStringLiteral("preferences/program/reportlogoinc"), true);
  s.setValue(QStringLiteral("preferences/program/reportlogofile"), file);
  s.setValue(QStringLiteral("preferences/program/reportlogopos"), position);
  s.setValue(QStringLiteral("reports/pageSize"), pageSize);
  s.setValue(QStringLiteral("reports/pageOrientation"), orientation);
}

// A plot of one curve on red, its second graph hidden.
void fillRedPlot(CGrapher& g) {
  for (int i = 0; i < 4096; i += 8) g.addCurveData(i, 10 + (i % 100), 0, 0);
  g.setHidden(true, 1);
  g.setBackground(Qt::red, Qt::red, 0);
}

}  // namespace

class PageSectionsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    initVelotraResources();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void init() {
    VelotraSettings s;
    s.remove(QStringLiteral("reports"));
    s.remove(QStringLiteral("preferences"));
  }
  void sample();
  void measurementAndSetup();
  void measurementIdentity_data();
  void measurementIdentity();
  void deviceSections();
  void fineGainOneRule_data();
  void fineGainOneRule();
  void logo();
  void base64Text_data();
  void base64Text();
  void spectrumPlot();
  void spectrumPlotOverAnother();
  void spectrumPlotLeftForLater();
  void spectrumPlotLeftForLaterOfAPlotGone();
  void procedure();
  void noDocument();
};

void PageSectionsTest::sample() {
  TestDocument d;
  QCOMPARE(gxSAMSetSampleID(d.h, QStringLiteral("<b>x</b>")), 0);
  gxSAMSetSampleOperator(d.h, QStringLiteral("Ann & Bo"));
  gxSAMSetSampleCategory(d.h, 3);
  gxSAMSetSampleType(d.h, 2);
  gxSAMSetSampleMaterial(d.h, QStringLiteral("Soil"));
  QCOMPARE(gxSAMSetSampleComposition(d.h, QStringLiteral("SiO2 60\nAl2O3 40")), 0);
  QString composition;
  QCOMPARE(gxSAMGetSampleComposition(d.h, &composition), 0);
  QVERIFY(composition.contains(QLatin1Char('\n')));
  composition.replace(QLatin1Char('\r'), QStringLiteral(" + ")).replace(QLatin1Char('\n'), QStringLiteral(" + "));
  gxSAMSetSampleMass(d.h, 1500.0, 20.0, 0);
  gxSAMSetSampleVolume(d.h, 1250.0, 5.0, 0);
  gxSAMSetSampleDensity(d.h, 1.2, 0.1);
  QString s = reportSample(d.context());
  QVERIFY(s.startsWith(QStringLiteral("<h2>Sample report</h2>\n<hr class=blockTitle>\n<table>\n<tr>\n"
                                      "<td width=\"25%\">ID:</td>\n<td width=\"75%\">&lt;b&gt;x&lt;/b&gt;</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Ann &amp; Bo</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Generic</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Marinelli beaker</td>")));
  QVERIFY2(s.contains(QStringLiteral("<td>Soil (%1)</td>").arg(composition.toHtmlEscaped())), qPrintable(s));
  QVERIFY(!s.mid(s.indexOf(QStringLiteral("Soil"))).section(QStringLiteral("</td>"), 0, 0).contains(QLatin1Char('\n')));
  QVERIFY(s.contains(QStringLiteral("<td>Mass:</td>\n<td>1,500.00 &plusmn; 20.00 g</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Volume:</td>\n<td>1,250.00 &plusmn; 5.00 cm\u00B3</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Density:</td>\n<td>1.20 &plusmn; 0.10 g/cm\u00B3</td>")));
  QVERIFY(s.endsWith(QStringLiteral("</table>\n<br /><br />")));

  // In kg the uncertainty 0.02 is below 1: both to its two digits. The
  // density of 1.2 g/cm³ is 1200 kg/m³.
  gxSAMSetSampleMass(d.h, 1500.0, 20.0, 1);
  gxSAMSetSampleVolume(d.h, 1250.0, 5.0, 1);
  s = reportSample(d.context());
  QVERIFY(s.contains(QStringLiteral("<td>1.500 &plusmn; 0.020 kg</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>1,200.00 &plusmn; 100.00 kg/m\u00B3</td>")));

  gxSAMSetSampleComposition(d.h, QString());
  QVERIFY(reportSample(d.context()).contains(QStringLiteral("<td>Material:</td>\n</tr>")));

  // A point source: five rows, no material, mass, volume or density.
  gxSAMSetSampleType(d.h, 1);
  s = reportSample(d.context());
  QCOMPARE(s.count(QStringLiteral("<tr>")), 5);
  QVERIFY(!s.contains(QStringLiteral("Mass:")));
  QCOMPARE(reportSampleShort(d.context()).count(QStringLiteral("<tr>")), 4);
}

void PageSectionsTest::measurementAndSetup() {
  TestDocument d;  // live 900 s, real 1000 s
  gxMESSetID(d.h, QStringLiteral("M_1"));
  QString s = reportMeasurement(d.context());
  QVERIFY(s.contains(QStringLiteral("<td>Live time:</td>\n<td>900.00 s</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Dead time:</td>\n<td>10.00 %</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Tags:</td>\n<td></td>")));
  gxSPCSetAcqTimes(d.h, 0.0, 0.0);
  gxMESSetTags(d.h, {QStringLiteral("a<b"), QStringLiteral("c")});
  s = reportMeasurement(d.context());
  QVERIFY(s.contains(QStringLiteral("<td>Dead time:</td>\n<td>0.00 %</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>a&lt;b, c</td>")));
  // A start the spectrum file did not hold is shown as unknown, not as a
  // date.
  gxMESSetStart(d.h, QDateTime());
  gxMESSetStop(d.h, QDateTime());
  s = reportMeasurement(d.context());
  QVERIFY2(s.contains(QStringLiteral("<td>Start date/time:</td>\n<td>unknown</td>")), qPrintable(s));
  QVERIFY(s.contains(QStringLiteral("<td>Stop date/time:</td>\n<td>unknown</td>")));

  gxEXPSetupSet(d.h, QStringLiteral("S1"), QStringLiteral("Shelf <2>"), QString(), 12.345);
  s = reportExperimentalSetup(d.context());
  QVERIFY(s.contains(QStringLiteral("<td>Shelf &lt;2&gt;</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>12.35 cm</td>")) || s.contains(QStringLiteral("<td>12.34 cm</td>")));
  QVERIFY(reportSignatures(d.context()).endsWith(QStringLiteral("</tr>\n</table>\n<br /><br />")));
}

// The running head and identity box name the measurement as the document
// holds it: its ID and start, either where the other is missing, its live
// time where both are; "not given" only for a document without any.
void PageSectionsTest::measurementIdentity_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<QDateTime>("start");
  QTest::addColumn<double>("live");
  QTest::addColumn<QString>("named");
  const QDateTime start(QDate(2024, 5, 14), QTime(9, 30));
  const QString started = QStringLiteral("started ") + QLocale().toString(start, QLocale::ShortFormat);
  QTest::newRow("ID and start") << "M-001" << start << 900.0 << "M-001, " + started;
  QTest::newRow("start only") << "" << start << 900.0 << started;
  QTest::newRow("ID only") << "M-001" << QDateTime() << 900.0 << "M-001";
  QTest::newRow("live time only") << " " << QDateTime() << 900.0 << "live time 900.00 s";
  QTest::newRow("nothing") << "" << QDateTime() << 0.0 << "not given";
}

void PageSectionsTest::measurementIdentity() {
  QFETCH(QString, id);
  QFETCH(QDateTime, start);
  QFETCH(double, live);
  QFETCH(QString, named);
  TestDocument d;
  gxMESSetID(d.h, id);
  gxMESSetStart(d.h, start);
  gxSPCSetAcqTimes(d.h, live, live);
  QVERIFY2(reportIdentityLine(d.context()).endsWith(QStringLiteral(" \u00b7 Measurement: ") + named),
           qPrintable(reportIdentityLine(d.context())));
  QVERIFY(reportIdentity(d.context()).contains(QStringLiteral("<td>") + named.toHtmlEscaped() + QStringLiteral("</td>")));
}

void PageSectionsTest::deviceSections() {
  TestDocument d;
  // A fresh document's record has no serial number.
  QVERIFY(reportMcaInfo(d.context(), true).endsWith(QStringLiteral("<br>No MCA information available.")));
  QVERIFY(reportMcaGpio(d.context(), false).contains(QStringLiteral("does not support GPIO")));
  QVERIFY(reportDataAcquisition(d.context()).contains(QStringLiteral("<td width=\"75%\"> ")));

  stDevice r = device(QStringLiteral("0812345"));
  r.riseTime = 100;
  r.flatTop = 25;
  r.adcRate = 0;  // 0.04 µs per sample
  r.productionDate = QStringLiteral("20240131");
  r.firmwareDate = QStringLiteral("not a date");
  r.settingsFileName = QStringLiteral("a\"b.cfg");
  r.customSettings.insert(QStringLiteral("ZETA"), QStringLiteral("1"));
  r.customSettings.insert(QStringLiteral("ALPHA"), QStringLiteral("<2>"));
  QCOMPARE(gxDEVSetDevice(d.h, r), 0);
  QString s = reportMcaSettingsBasic(d.context(), true);
  QVERIFY(s.contains(QStringLiteral("<td>Rise time</td>\n<td> 4.00 &micro;s</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Flat top</td>\n<td> 1.00 &micro;s</td>")));
  QVERIFY(s.contains(QStringLiteral("NOTE: Settings were loaded from file \"a&quot;b.cfg\"")));
  QVERIFY(s.contains(QStringLiteral("<td>High Voltage</td>\n<td> 1.0 V</td>")));
  s = reportMcaInfo(d.context(), true);
  QVERIFY(s.contains(QStringLiteral("MCA &lt;i&gt;one&lt;/i&gt;")));
  QVERIFY(s.contains(QStringLiteral("<td> 1/31/24 </td>")));
  QVERIFY(s.contains(QStringLiteral("<td> not a date </td>")));
  s = reportMcaSettingsAdvanced(d.context(), false);
  QVERIFY(s.contains(QStringLiteral("<td width=\"75%\">NA</td>")));
  QVERIFY(s.indexOf(QStringLiteral("<td>ALPHA</td>\n<td>&lt;2&gt;</td>")) < s.indexOf(QStringLiteral("<td>ZETA</td>")));
  QVERIFY(s.indexOf(QStringLiteral("Analog Poles-Zeros")) < s.indexOf(QStringLiteral("ALPHA")));

  r.adcRate = 100000000;  // 0.01 µs per sample
  r.serialNumber = QStringLiteral(" 13999");
  r.capabilities = (1 << 4) | (1 << 11) | (1 << 6);
  r.pileUpGuard = 50;
  QCOMPARE(gxDEVSetDevice(d.h, r), 0);
  s = reportMcaSettingsBasic(d.context(), false);
  QVERIFY(s.contains(QStringLiteral("<td>Rise time</td>\n<td> 1.00 &micro;s</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>High Voltage</td>\n<td> NA </td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Maximum High Voltage</td>\n<td> NA </td>")));
  QVERIFY(s.contains(QStringLiteral("<td>HV Inhibit polarity</td>")));
  QVERIFY(reportMcaSettingsAdvanced(d.context(), false).contains(QStringLiteral("<td> 0.50 &micro;s</td>")));

  // PHA with a live-time preset, then with a counts preset as well.
  r.acquisitionMode = 3;
  QCOMPARE(gxDEVSetDevice(d.h, r), 0);
  s = reportDataAcquisition(d.context());
  QVERIFY(s.contains(QStringLiteral("Preset value")));
  QVERIFY(!s.contains(QStringLiteral("Elapsed live time")));
  QVERIFY(s.contains(QStringLiteral(" PHA </td>")));
  r.acquisitionMode = 7;
  QCOMPARE(gxDEVSetDevice(d.h, r), 0);
  s = reportDataAcquisition(d.context());
  QVERIFY(s.contains(QStringLiteral("<td>Elapsed real time</td>\n<td>1,000.00 s</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Dead time</td>\n<td>10.00 %</td>")));
  // Counters capable, but no device to read them from.
  QVERIFY(s.contains(QStringLiteral("<td>Incoming count rate</td>\n<td>NA</td>")));
  gxSPCSetAcqTimes(d.h, 0.0, 0.0);
  s = reportDataAcquisition(d.context());
  QVERIFY(s.contains(QStringLiteral("<td>Incoming count rate</td>\n<td>0.00 </td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Reset rate</td>\n<td>0.00 </td>")));

  // MCS: channels, dwell, SCA and sweeps; no preset rows.
  r.mcaMode = 1;
  r.mcsNumberOfChannels = 500;
  QCOMPARE(gxDEVSetDevice(d.h, r), 0);
  s = reportDataAcquisition(d.context());
  QVERIFY(s.contains(QStringLiteral(" 500 </td>")));
  QVERIFY(s.contains(QStringLiteral(" MCS </td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Dwell time</td>\n<td> 0.10 s</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>No of sweeps</td>")));
  QVERIFY(!s.contains(QStringLiteral("Preset value")));
  QVERIFY(reportAcquisitionStatus(d.context()).contains(QStringLiteral("<td>Dwell time:</td>\n<td>0.10s</td>")));

  r.gpio1Mode = 5;
  r.gpio1Polarity = 1;
  QCOMPARE(gxDEVSetDevice(d.h, r), 0);
  s = reportMcaGpio(d.context(), true);
  QVERIFY(s.contains(QStringLiteral("<td width=\"75%\">Yes</td>")));
  QVERIFY(s.contains(QStringLiteral("<td> Negative </td>")));
  QVERIFY(s.contains(QStringLiteral("<td>GPIO No2 used ?</td>\n<td>No</td>")));
  s = reportMcaSettingsAll(d.context());
  QCOMPARE(s.count(QStringLiteral("<h2>")), 1);
  QVERIFY(s.contains(QStringLiteral("<td>Serial number</td>")));
  QVERIFY(s.contains(QStringLiteral("<td width=\"25%\">Live time tune</td>")));
}

void PageSectionsTest::fineGainOneRule_data() {
  QTest::addColumn<QString>("serial");
  QTest::addColumn<int>("major");
  QTest::addColumn<int>("minor");
  for (const char* serial : {"0812345", "1012345", "2012345"})
    for (int minor : {2, 3}) {
      QTest::newRow(qPrintable(QStringLiteral("%1 fw 3.%2").arg(QLatin1String(serial)).arg(minor)))
          << QString::fromLatin1(serial) << 3 << minor;
    }
}

void PageSectionsTest::fineGainOneRule() {
  QFETCH(QString, serial);
  QFETCH(int, major);
  QFETCH(int, minor);
  // gain, stored (gain - 1) x 4095 to the nearest, and the report's text of
  // stored / 4095 + 1 to four decimals, worked out by hand.
  const struct {
    double gain;
    int stored;
    const char* shown;
  } rows[] = {
      {1.5, 2048, "1.5001"}, {1.25, 1024, "1.2501"}, {1.0, 0, "1.0000"}, {1.9999, 4095, "2.0000"}};
  for (const auto& row : rows) {
    TestDocument d;
    stDevice r = device(serial);
    r.firmwareMajor = major;
    r.firmwareMinor = minor;
    r.fineGain = fineGainToRecord(row.gain);
    QCOMPARE(r.fineGain, row.stored);
    QCOMPARE(gxDEVSetDevice(d.h, r), 0);
    QVERIFY(
        reportMcaSettingsBasic(d.context(), false)
            .contains(
                QStringLiteral("<td>Fine gain</td>\n<td> %1 </td>").arg(QLatin1String(row.shown))));
    QVERIFY(std::fabs(fineGainFromRecord(r.fineGain) - row.gain) <= 0.5 / 4095.0);
  }
}

void PageSectionsTest::logo() {
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("logo.png")), jpg = dir.filePath(QStringLiteral("logo.jpg"));
  QImage small(30, 10, QImage::Format_RGB32);
  small.fill(Qt::red);
  QVERIFY(small.save(png));
  QVERIFY(small.save(jpg, "JPG"));
  ReportContext c;
  QVERIFY(reportLogo(c).isEmpty());

  // 20 % of a Letter page: 0.2 x 612 = 122.4 in portrait, 0.2 x 792 = 158.4 in landscape.
  setLogo(png, 2, 0);
  QString s = reportLogo(c);
  QCOMPARE(widthOf(s), QStringLiteral("122"));
  QVERIFY(s.contains(QStringLiteral("align=\"left\"")));
  QImage shown;
  QVERIFY(shown.loadFromData(imageData(s), "PNG"));
  QCOMPARE(shown.size(), QSize(30, 10));
  setLogo(png, 2, 1, QStringLiteral("Center"));
  s = reportLogo(c);
  QCOMPARE(widthOf(s), QStringLiteral("158"));
  QVERIFY(s.contains(QStringLiteral("align=\"Center\"")));
  setLogo(png, 2, 0, QStringLiteral("center"));
  QVERIFY(reportLogo(c).contains(QStringLiteral("<center>\n<img width=\"122\" src=\"data:image/png;base64, ")));

  // Re-encoded as PNG whatever it was.
  setLogo(jpg, 0, 0);
  QVERIFY(imageData(reportLogo(c)).startsWith("\x89PNG"));

  // Not an image, too large, or gone: the built-in question mark.
  QFile qm(QStringLiteral(":/main/icons/main/QuestionMark.png"));
  QVERIFY(qm.open(QIODevice::ReadOnly));
  const QByteArray questionMark = qm.readAll();
  const QString text = dir.filePath(QStringLiteral("notes.png"));
  QFile t(text);
  QVERIFY(t.open(QIODevice::WriteOnly));
  t.write("<html>not an image</html>");
  t.close();
  const QString huge = dir.filePath(QStringLiteral("huge.png"));
  QImage wide(kLogoMaxPixels + 1, 2, QImage::Format_RGB32);
  wide.fill(Qt::blue);
  QVERIFY(wide.save(huge));
  for (const QString& f : {text, huge, dir.filePath(QStringLiteral("gone.png")), QString()}) {
    setLogo(f, 0, 0);
    QCOMPARE(imageData(reportLogo(c)), questionMark);
  }
}

void PageSectionsTest::spectrumPlot() {
  TestDocument d;
  d.setSpectrum({{1000, 5000}});
  CGrapher g;
  for (int i = 0; i < 4096; i += 8) g.addCurveData(i, 10 + (i % 100), 0, 0);
  g.setBackground(Qt::red, Qt::red, 0);
  VelotraSettings().setValue(QStringLiteral("preferences/spectrumplot/backcolor1"), QColor(10, 20, 30));
  VelotraSettings().setValue(QStringLiteral("reports/pageSize"), 2);
  ReportContext c = d.context();
  c.grapher = &g;
  c.documentPath = QStringLiteral("/data/a<b>.gxml");
  QString s = reportSpectrumPlot(c, true);
  QVERIFY(s.startsWith(QStringLiteral("<h2>Spectrum plot</h2>\n<hr class=blockTitle>\n<center>\n<img width=\"612\"")));
  QVERIFY(s.contains(QStringLiteral("<br><small style=\"color: #606060;\">/data/a&lt;b&gt;.gxml</small>")));
  // A page takes the section as it is, unsearched: no "_" may be left in it.
  c.documentPath = QStringLiteral("/data/run_1.gxml");
  s = reportSpectrumPlot(c, true);
  QVERIFY(s.contains(QStringLiteral(">/data/run&#95;1.gxml</small>")));
  QVERIFY(!s.contains(QLatin1Char('_')));
  QImage image;
  QVERIFY(image.loadFromData(imageData(s), "PNG"));
  QCOMPARE(image.size(), QSize(1600, 1200));
  // The screen's backgrounds come back from the settings.
  for (int graph = 0; graph < 2; ++graph) {
    const QGradientStops stops = g.findGraph(graph)->background().stops();
    QCOMPARE(stops.first().second, QColor(10, 20, 30));
    QCOMPARE(stops.last().second, QColor(Qt::white));
  }
  VelotraSettings().setValue(QStringLiteral("reports/pageOrientation"), 1);
  QCOMPARE(widthOf(reportSpectrumPlot(c, false)), QStringLiteral("792"));

  // Logarithmic counts for the picture only: the plot keeps its own scale.
  // (The backgrounds made a second graph over the first; a plot lays them
  // out, here it is hidden.)
  g.setHidden(true, 1);
  g.setXScale(0, 4096, 0);
  g.setYScale(0, 120, 0);
  QImage linear, logarithmic;
  QVERIFY(linear.loadFromData(imageData(reportSpectrumPlot(c, false)), "PNG"));
  QVERIFY(logarithmic.loadFromData(imageData(reportSpectrumPlot(c, false, true)), "PNG"));
  QVERIFY(linear != logarithmic);
  QCOMPARE(g.yScaleType(0), CGrapher::ST_Linear);
  QCOMPARE(g.yScaleMin(0), 0.0);
  QCOMPARE(g.yScaleMax(0), 120.0);

  TestDocument empty;
  gxSPCSetAcqTimes(empty.h, 1, 1);
  ReportContext e;
  e.grapher = &g;
  QCOMPARE(reportSpectrumPlot(e, true),
           QStringLiteral("<h2>Spectrum plot</h2>\n<hr class=blockTitle>\nNo spectrum available."));
}

// A batch's page leaves its picture to a thread of its own, drawn of a copy
// of the plot: the page it fills is the page drawn at once, a second
// picture on it is drawn as it would have been after the first, and the
// plot is left alone.
void PageSectionsTest::spectrumPlotLeftForLater() {
  TestDocument d;
  d.setSpectrum({{1000, 5000}});
  const auto plot = fillRedPlot;
  CGrapher now, kept;
  plot(now);
  plot(kept);
  ReportContext c = d.context();
  c.grapher = &now;
  QString page = reportSpectrumPlot(c, true, true);
  page += reportSpectrumPlot(c, false);
  QCOMPARE(page.count(QStringLiteral("base64, ")), 2);

  c.grapher = &kept;
  LaterPictures later;
  c.laterPictures = &later;
  const QString first = reportSpectrumPlot(c, true, true);
  QVERIFY(!later.none());
  QVERIFY(!first.contains(QLatin1Char('_')));
  const QString second = reportSpectrumPlot(c, false);
  // The plot keeps its own look.
  QCOMPARE(kept.findGraph(0)->background().stops().first().second, QColor(Qt::red));
  QCOMPARE(kept.yScaleType(0), CGrapher::ST_Linear);
  QByteArray filled = (first + second).toUtf8();
  QString why;
  QVERIFY2(later.fillPage(&filled, qint64(64) << 20, &why), qPrintable(why));
  QVERIFY(filled == page.toUtf8());

  // A page without its mark, with it twice or too long for the bound is
  // refused and left as it was.
  const QByteArray mark = first.mid(first.indexOf(QStringLiteral("base64, ")) + 8, 48).toLatin1();
  QVERIFY(mark.startsWith("velotra-picture-"));
  const struct {
    QByteArray page;
    qint64 bound;
  } refused[] = {{"no mark", qint64(64) << 20}, {mark + mark, qint64(64) << 20}, {mark, 1000}};
  for (const auto& r : refused) {
    QByteArray p = r.page;
    why.clear();
    QVERIFY(!later.fillPage(&p, r.bound, &why));
    QVERIFY(p == r.page);
    QVERIFY(!why.isEmpty());
  }
}

// A page made before its picture is drawn lets go of the plot's copy, as a
// batch's page waiting for its outputs does: the picture is still drawn of
// it, even with the plot itself gone meanwhile, and fills the page as the
// picture drawn at once.
void PageSectionsTest::spectrumPlotLeftForLaterOfAPlotGone() {
  TestDocument d;
  d.setSpectrum({{1000, 5000}});
  CGrapher now;
  fillRedPlot(now);
  ReportContext c = d.context();
  c.grapher = &now;
  const QString page = reportSpectrumPlot(c, true, true);

  auto kept = std::make_unique<CGrapher>();
  fillRedPlot(*kept);
  c.grapher = kept.get();
  LaterPictures later;
  c.laterPictures = &later;
  QByteArray filled = reportSpectrumPlot(c, true, true).toUtf8();
  later.pageMade();
  kept.reset();
  QVERIFY(!later.none());
  QCOMPARE(later.drawnGrapher(), nullptr);
  QString why;
  QVERIFY2(later.fillPage(&filled, qint64(64) << 20, &why), qPrintable(why));
  QVERIFY(filled == page.toUtf8());
}

// A picture drawn where one of another plot lay is the one drawn on a
// white picture: white where its graphs leave the picture bare, and as
// before where they cover it.
void PageSectionsTest::spectrumPlotOverAnother() {
  TestDocument d;
  d.setSpectrum({{1000, 5000}});
  CGrapher blank, small, large;
  blank.setHidden(true, 0);
  blank.setHidden(true, 1);
  small.setGraphArea(0.2, 0.6, 0.3, 0.4, 0);
  small.setHidden(true, 1);
  for (int i = 0; i < 100; ++i) small.addCurveData(i, 5 + i % 7, 0, 0);
  // A histogram filled black over nearly all of the picture.
  large.setGraphArea(0, 1, 0, 1, 0);
  large.setHidden(true, 1);
  for (int i = 0; i < 100; ++i) large.addCurveData(i, 1000, 0, 0);
  large.setLineAttribute(CGrapher::LT_FilledHistogram, Qt::black, 1, 0, 0);
  ReportContext c = d.context();
  QImage white, first, black, again;
  c.grapher = &blank;
  QVERIFY(white.loadFromData(imageData(reportSpectrumPlot(c, false)), "PNG"));
  QCOMPARE(white.pixel(800, 600), qRgb(255, 255, 255));
  c.grapher = &small;
  QVERIFY(first.loadFromData(imageData(reportSpectrumPlot(c, false)), "PNG"));
  c.grapher = &large;
  QVERIFY(black.loadFromData(imageData(reportSpectrumPlot(c, false)), "PNG"));
  c.grapher = &small;
  QVERIFY(again.loadFromData(imageData(reportSpectrumPlot(c, false)), "PNG"));
  QCOMPARE(again, first);
  // Left of the first plot, right of it, above and below it.
  for (const QPoint& p :
       {QPoint(300, 600), QPoint(1350, 600), QPoint(800, 200), QPoint(800, 1000)}) {
    QCOMPARE(black.pixel(p), qRgb(0, 0, 0));
    QCOMPARE(again.pixel(p), qRgb(255, 255, 255));
  }
}

void PageSectionsTest::base64Text_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QByteArray>("text");
  // RFC 4648's own examples, and bytes of every high bit.
  QTest::newRow("none") << QByteArray() << QByteArray();
  QTest::newRow("f") << QByteArray("f") << QByteArray("Zg==");
  QTest::newRow("fo") << QByteArray("fo") << QByteArray("Zm8=");
  QTest::newRow("foo") << QByteArray("foo") << QByteArray("Zm9v");
  QTest::newRow("foob") << QByteArray("foob") << QByteArray("Zm9vYg==");
  QTest::newRow("fooba") << QByteArray("fooba") << QByteArray("Zm9vYmE=");
  QTest::newRow("foobar") << QByteArray("foobar") << QByteArray("Zm9vYmFy");
  QTest::newRow("high bits") << QByteArray("\xff\xfe\xfd\x80\x00", 5) << QByteArray("//79gAA=");
  QByteArray every;
  for (int b = 0; b < 256; ++b) every += char(b);
  QTest::newRow("every byte, each in all three places")
      << every + every.mid(1) + every.mid(2) << (every + every.mid(1) + every.mid(2)).toBase64();
  // Lengths about the 24-byte blocks (taken while 28 bytes are left) and
  // each of the last bytes' three places after them.
  for (int n : {23, 24, 27, 28, 29, 30, 51, 52, 53, 54, 76, 77, 78}) {
    const QByteArray bytes = (every + every).mid(97, n);
    QTest::newRow(qPrintable(QStringLiteral("%1 bytes").arg(n))) << bytes << bytes.toBase64();
  }
}

void PageSectionsTest::base64Text() {
  QFETCH(QByteArray, bytes);
  QFETCH(QByteArray, text);
  QString out = QStringLiteral("src=");
  appendBase64(&out, bytes);
  QCOMPARE(out, QStringLiteral("src=") + QString::fromLatin1(text));
}

void PageSectionsTest::procedure() {
  TestDocument d;
  QVERIFY(reportProcedure(d.context(), true).isEmpty());
  stProcedureData p;
  p.id = QStringLiteral("P<1>");
  p.timePresetOn = true;
  p.timePresetKind = 1;
  p.countsPresetOn = true;
  p.fullTemplate = false;
  p.roiFileOnly = true;
  p.reportOption2 = true;
  p.fileName = QStringLiteral("/data/run1.gxml");
  QCOMPARE(gxPROCSetData(d.h, p), 0);
  QString s = reportProcedure(d.context(), true);
  QVERIFY(s.contains(QStringLiteral("<td>P&lt;1&gt;</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Acquisition mode:</td>\n<td>Real time + Counts</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>ROI high limit:</td>\n<td>100 channels</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Location:</td>\n<td>/data</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Saved report:</td>\n<td>run1.html</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Saved full file:</td>\n<td>run1.gxml</td>")));
  QVERIFY(!s.contains(QStringLiteral("ROIs file:")));
  QVERIFY(s.contains(QStringLiteral("<td>Mass:</td>\n<td>0 &plusmn; 0 g</td>")));

  p.timePresetOn = false;
  p.countsPresetOn = false;
  p.reportOption2 = false;
  p.roiFile = QStringLiteral("r.groi");
  QCOMPARE(gxPROCSetData(d.h, p), 0);
  s = reportProcedure(d.context(), true);
  QVERIFY(s.contains(QStringLiteral("<td>Forever</td>")));
  QVERIFY(!s.contains(QStringLiteral("Preset value")));
  QVERIFY(s.contains(QStringLiteral("<td>[use only file]</td>\n<td>ROIs file:</td>\n<td>r.groi</td>")));
  s = reportProcedure(d.context(), false);
  QVERIFY(!s.contains(QStringLiteral("Acquisition:")));
  QVERIFY(!s.contains(QStringLiteral("Output files:")));
  QVERIFY(s.contains(QStringLiteral("<td>Not generated</td>")));
}

void PageSectionsTest::noDocument() {
  ReportContext c;
  for (const QString& s : {reportSample(c), reportSampleShort(c), reportExperimentalSetup(c), reportMeasurement(c),
                           reportUser(c), reportSignatures(c), reportDetector(c), reportCertificate(c),
                           reportAcquisitionStatus(c), reportProcedure(c, true)})
    QVERIFY(s.isEmpty());
  // The device sections fall back on a fresh record.
  QVERIFY(reportDataAcquisition(c).contains(QStringLiteral(" 128 </td>")));
  QVERIFY(reportMcaSettingsAll(c).endsWith(QStringLiteral("No MCA information available.")));
}

QTEST_MAIN(PageSectionsTest)
#include "test_page_sections.moc"
