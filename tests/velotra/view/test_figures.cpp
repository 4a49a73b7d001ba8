// The view's rules and figures that need no document, as tables of cases
// worked out by hand.
#include <QTest>

#include <QFileInfo>
#include <QRegExpValidator>
#include <cmath>
#include <vector>

#include "AcquisitionProgress.h"
#include "ChannelRules.h"
#include "FitAndFindTexts.h"
#include "MeasuredFigures.h"
#include "RunOutputNames.h"
#include "UnitsTexts.h"

// Calls the free functions for rounding, status texts, cursor jumps, progress, ROI limits and
// output names with fixed arguments and compares what they return. A slot ending in _data fills a
// table of named rows, and Qt Test then runs the slot of the same name once for each row. Column
// names and types must match the QFETCH lines, and a row's values must be streamed in column
// order. The class has no fields, so no case depends on another. The declaration here lets
// std::vector<double> be a column type.
Q_DECLARE_METATYPE(std::vector<double>)

class FiguresTest : public QObject {
  Q_OBJECT
 private slots:
  // Halves must go away from zero for both signs: rounding to even would turn 10.5 into 10, and
  // floor(x + 0.5) would turn -2.5 into -2. The LL suffix makes the streamed values match the long
  // long column.
  void rounding_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<long long>("rounded");
    QTest::newRow("10.5") << 10.5 << 11LL;
    QTest::newRow("-0.5") << -0.5 << -1LL;
    QTest::newRow("2.4999") << 2.4999 << 2LL;
    QTest::newRow("-2.5") << -2.5 << -3LL;
  }
  void rounding() {
    QFETCH(double, value);
    QFETCH(long long, rounded);
    QCOMPARE(roundHalfAway(value), rounded);
  }

  void chi2Texts_data() {
    QTest::addColumn<double>("chi2");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << QString();
    // The double nearest to 1.2345 lies just below it, so three decimals give 1.234 and not 1.235.
    QTest::newRow("1.2345") << 1.2345 << " &chi;<sup>2</sup> = 1.234";
    // The colour follows the value, not the printed text: 9.99999 prints as 10.000 but is still
    // below 10 and stays plain.
    QTest::newRow("9.99999") << 9.99999 << " &chi;<sup>2</sup> = 10.000";
    // 10 and 100 are tested themselves because the limits belong to the upper step: 10 is already
    // orange, 100 already red and in exponent form.
    QTest::newRow("10") << 10.0 << " &chi;<sup>2</sup> = <font color='#ff9900'>10.000</font>";
    QTest::newRow("100") << 100.0 << " &chi;<sup>2</sup> = <font color='#ff0000'>1.000E+02</font>";
  }
  void chi2Texts() {
    QFETCH(double, chi2);
    QFETCH(QString, text);
    QCOMPARE(chi2StatusText(chi2), text);
  }

  void cursorJumps_data() {
    QTest::addColumn<std::vector<double>>("peaks");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<double>("to");
    const std::vector<double> three{100, 200, 300};
    // The key is cast because the column is an int, and Qt Test rejects a streamed value of
    // another type.
    QTest::newRow("right 150") << three << int(Qt::Key_Right) << 150 << 200.0;
    // A peak one channel away counts as already reached: from 199 the jump passes over 200 to 300,
    // and from 101 to the left it passes over 100 and wraps to 300.
    QTest::newRow("right 199") << three << int(Qt::Key_Right) << 199 << 300.0;
    QTest::newRow("right 300 wraps") << three << int(Qt::Key_Right) << 300 << 100.0;
    QTest::newRow("left 300") << three << int(Qt::Key_Left) << 300 << 200.0;
    QTest::newRow("left 100 wraps") << three << int(Qt::Key_Left) << 100 << 300.0;
    QTest::newRow("left 101 wraps") << three << int(Qt::Key_Left) << 101 << 300.0;
    // A key that is neither left nor right leads to the first peak, wherever the cursor is.
    QTest::newRow("other key") << three << int(Qt::Key_Up) << 250 << 100.0;
    QTest::newRow("one peak right") << std::vector<double>{100} << int(Qt::Key_Right) << 100 << 100.0;
    QTest::newRow("one peak left") << std::vector<double>{100} << int(Qt::Key_Left) << 100 << 100.0;
  }
  void cursorJumps() {
    QFETCH(std::vector<double>, peaks);
    QFETCH(int, key);
    QFETCH(int, from);
    QFETCH(double, to);
    QCOMPARE(peakJumpTarget(peaks, key, from), to);
  }

  void deadTimeAndProgress() {
    // The dead part of the real time: (100 - 90) / 100 = 10 %. With a real time of 0 the result is
    // 0 instead of a division.
    QCOMPARE(deadTimePercent(90, 100), 10.0);
    QCOMPARE(deadTimePercent(5, 0), 0.0);
    // 600 s live-time preset with 150 s live, counts preset at 40 %.
    QCOMPARE(acquisitionProgress(1 | 2 | 4, 600, 1000, 150, 170, 400), 40);
    // Bit 2 switches the time preset on and bit 1 makes it count live time: 150 / 600 = 25 %,
    // where the real time of 170 would give 28 %. In the case above, the counts preset (bit 4) is
    // further on at 400 / 1000, and the larger figure wins.
    QCOMPARE(acquisitionProgress(1 | 2, 600, 0, 150, 170, -1), 25);
    QCOMPARE(acquisitionProgress(2, 600, 0, 150, 300, -1), 50);  // real time
    // Bit 8 overrides the time preset, which alone would give 50 % as in the case before; -1
    // stands for no figure to show.
    QCOMPARE(acquisitionProgress(8 | 2, 600, 0, 150, 300, -1), -1);  // external
    QCOMPARE(acquisitionProgress(0, 600, 0, 150, 300, -1), -1);      // no preset
    // A preset of 0 has nothing to reach: no division by zero.
    QCOMPARE(acquisitionProgress(1 | 2, 0, 0, 150, 300, -1), -1);
    QCOMPARE(acquisitionProgress(4, 0, 0, 0, 0, 10), -1);
    QCOMPARE(acquisitionProgress(4, 0, 1000, 0, 0, -1), -1);  // count unreadable
    QCOMPARE(mcsProgress(5, 20), 25);
    QCOMPARE(mcsProgress(5, 0), -1);
  }

  void roiLimitRanges_data() {
    QTest::addColumn<std::vector<double>>("centroids");
    QTest::addColumn<int>("previousLast");
    QTest::addColumn<int>("nextFirst");
    QTest::addColumn<QList<int>>("ranges");
    // For the ROI 90-130, the start may move from just after the previous ROI (81) to 99, one
    // channel below the first peak's 100; the end from 122, one above the last peak's 121, to just
    // before the next ROI (139).
    QTest::newRow("peaks") << std::vector<double>{100.4, 120.6} << 80 << 140 << QList<int>{81, 99, 122, 139};
    // With no peak to keep inside, each limit stays two channels from the other's present place:
    // 130 - 2 = 128 and 90 + 2 = 92.
    QTest::newRow("no peaks") << std::vector<double>{} << 80 << 140 << QList<int>{81, 128, 92, 139};
    // Without neighbours the end stops at the last channel, 1023.
    QTest::newRow("alone") << std::vector<double>{100.4, 120.6} << -1 << -1 << QList<int>{0, 99, 122, 1023};
  }
  void roiLimitRanges() {
    QFETCH(std::vector<double>, centroids);
    QFETCH(int, previousLast);
    QFETCH(int, nextFirst);
    QFETCH(QList<int>, ranges);
    // The leading :: is needed because the slot of the same name hides the free function inside
    // the class.
    const RoiLimitRanges r = ::roiLimitRanges(90, 130, previousLast, nextFirst, 1024, centroids);
    QCOMPARE((QList<int>{r.startMin, r.startMax, r.endMin, r.endMax}), ranges);
  }

  // Positions are cut to whole channels before they are judged. 500.2 becomes 500, which is not
  // below the end, and 100.9 becomes 100, which is not above the start, so both are refused. A
  // manual ROI from 10 to 12 is too narrow, one from 10 to 13 is taken.
  void channelRules() {
    int c = 0, f = 0, l = 0;
    QVERIFY(workingRegionStart(99.9, 500, &c));
    QCOMPARE(c, 99);
    QVERIFY(!workingRegionStart(500.2, 500, &c));
    QVERIFY(workingRegionEnd(400.7, 100, &c));
    QCOMPARE(c, 400);
    QVERIFY(!workingRegionEnd(100.9, 100, &c));
    QVERIFY(!manualRoiChannels(10.7, 12.9, &f, &l));
    QVERIFY(manualRoiChannels(10.7, 13.2, &f, &l));
    QCOMPARE(f, 10);
    QCOMPARE(l, 13);
  }

  // The cases fit twice the FWHM up to 3.5 keV, a constant 7 keV at 10 and half the FWHM at 20. In
  // the loop the steepest part grows by 2 x 0.01 = 0.02 a step; 0.021 leaves room for rounding
  // errors.
  void candidateWindowIsContinuous() {
    QCOMPARE(candidateHalfWidthKeV(1.0), 2.0);
    QCOMPARE(candidateHalfWidthKeV(3.4), 6.8);
    QCOMPARE(candidateHalfWidthKeV(3.5), 7.0);
    QCOMPARE(candidateHalfWidthKeV(10.0), 7.0);
    QCOMPARE(candidateHalfWidthKeV(20.0), 10.0);
    // No jump anywhere: neighbouring FWHM give neighbouring windows.
    for (double f = 0.1; f < 30; f += 0.01)
      QVERIFY(std::abs(candidateHalfWidthKeV(f + 0.01) - candidateHalfWidthKeV(f)) <= 0.021);
  }

  void sampleDensityPropagatesUncertainties() {
    // 500 +- 5 g in 250 +- 2.5 cm³: 2 g/cm³, 2 x sqrt(0.01² + 0.01²).
    const stDataHolder d = sampleDensity(500, 5, 250, 2.5);
    QCOMPARE(d.value, 2.0);
    QVERIFY(std::abs(d.uncertainty - 0.028284271) < 1e-8);
    // A volume of 0 gives a density of 0 rather than an infinite one.
    QCOMPARE(sampleDensity(500, 5, 0, 0).value, 0.0);
  }

  void outputNames() {
    // Month, day, hour and second have one digit here, so a missing leading zero would show in the
    // names.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    QCOMPARE(QFileInfo(qaOutputPath("/data/QA/QA1", "QA1", when)).fileName(), QStringLiteral("QA1_20240305_140709.gxml"));
    QCOMPARE(stampedOutputPath("/out/sample 1.gxml", when), QStringLiteral("/out/sample 1_20240305_140709.gxml"));
    // Only the last extension is dropped, so the inner dot of spec.a stays. An empty suffix, as in
    // the next case, adds no underscore either.
    QCOMPARE(batchOutputBaseName("spec.a.spe", "x"), QStringLiteral("spec.a_x"));
    QCOMPARE(batchOutputBaseName("spec.spe", QString()), QStringLiteral("spec"));
  }

  void findBoxPattern_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    for (const char* ok : {"", "?", "lib", "candidates", "#tag", "Co60", "Cs-137", "U235", "Tc-99m",
                           "Ag110m", "Ba-137m", "Pa-234m2"})
      QTest::newRow(ok[0] ? ok : "empty") << QString::fromLatin1(ok) << true;
    for (const char* no : {"Abc1", "Co6000", "Cs-137x", "Tc-99M", "Ag-110mm", "Tc-99m0"})
      QTest::newRow(no) << QString::fromLatin1(no) << false;
  }
  void findBoxPattern() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    // Case matters: Tc-99m passes and Tc-99M must not. The validator matches the whole text, and a
    // text that is merely the beginning of a match is Intermediate, which counts as not accepted
    // here.
    QRegExpValidator v(QRegExp(findNuclidePattern(), Qt::CaseSensitive));
    int pos = 0;
    QCOMPARE(v.validate(text, pos) == QValidator::Acceptable, accepted);
  }
};

// The class is declared in a .cpp file, so its moc output has to be included below; without it the
// meta-object is missing at link time.
QTEST_MAIN(FiguresTest)
#include "test_figures.moc"
