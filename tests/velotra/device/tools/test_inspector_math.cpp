// The signal inspector's arithmetic against values worked out by hand: the
// sample count of a record, the plotted values of the four traces, the
// energy-skim units, the custom pre-trigger, the scale's floor, the start of
// a new cursor, and the bytes of the dump and of the text files.
#include <QtEndian>
#include <QtTest>

#include "WaveformMath.h"

using namespace VARN;

namespace {

// Equal to within a part in 1e12 (the values are products of decimals).
bool near(const QVector<double>& got, const QVector<double>& want) {
  // The sizes are compared first because the loop below indexes both vectors by the positions of
  // the first; a trace of the wrong length fails here instead of reading past an end.
  if (got.size() != want.size()) return false;
  // The tolerance is relative above magnitude 1 and absolute below it: -6553.6 may be off by about
  // 6.6e-9, 0.004 by 1e-12. A purely relative one would demand an exact match wherever 0 is
  // wanted.
  for (int i = 0; i < got.size(); ++i)
    if (std::abs(got[i] - want[i]) > 1e-12 * std::max(1.0, std::abs(want[i]))) return false;
  return true;
}

}  // namespace

// Qt Test runs a slot once per row of the table filled by the slot of the same name ending in
// _data. The class keeps no state between slots, so a single one can be run alone.
class InspectorMathTest : public QObject {
  Q_OBJECT
 private slots:
  void sampleCount_data();
  void sampleCount();
  void tracesAsPlotted();
  void skimUnits_data();
  void skimUnits();
  void preTrigger_data();
  void preTrigger();
  void scaleFloor_data();
  void scaleFloor();
  void cursorStart();
  void dumpBytes();
  void textFiles();
};

// Column names and types must match the QFETCH calls in sampleCount(), since they are looked up by
// string at run time.
void InspectorMathTest::sampleCount_data() {
  QTest::addColumn<double>("recordUs");
  QTest::addColumn<double>("periodS");
  QTest::addColumn<int>("expected");
  // 20 us / 4 ns is 5000 exactly; a float quotient gives 4999.
  QTest::newRow("20 us at 4 ns") << 20.0 << 4e-9 << 5000;
  QTest::newRow("20 us at 10 ns") << 20.0 << 10e-9 << 2000;
  // Neither 0.3 nor 10 ns is exact in binary; the count must still come out as 30, not 29.
  QTest::newRow("0.3 us at 10 ns") << 0.3 << 10e-9 << 30;
  // 19.999 us / 4 ns is 4999.75: a real fraction of a sample is dropped, not rounded up.
  QTest::newRow("just short of a sample") << 19.999 << 4e-9 << 4999;
  // 1000 us / 4 ns is 250000, cut to the limit of 16384 that sampleCount() passes.
  QTest::newRow("longer than the buffers") << 1000.0 << 4e-9 << 16384;
  // A period of zero must give no samples rather than a division by zero.
  QTest::newRow("no clock") << 20.0 << 0.0 << 0;
  QTest::newRow("no record") << 0.0 << 4e-9 << 0;
}

void InspectorMathTest::sampleCount() {
  QFETCH(double, recordUs);
  QFETCH(double, periodS);
  QFETCH(int, expected);
  QCOMPARE(waveformSampleCount(recordUs, periodS, 16384), expected);
}

void InspectorMathTest::tracesAsPlotted() {
  const int16_t a1[] = {100, -7, 3001};
  const int16_t a2[] = {100, -7, 3001};
  const uint8_t d1[] = {0, 1, 0};
  const uint8_t d2[] = {1, 0, 0};
  PlotTraces t;
  // Range -16384..16384: D1 sits at -16384 + 0.3 x 32768 = -6553.6 and D2
  // at -16384 + 0.2 x 32768 = -9830.4.
  mapTraces(3, 4e-9, a1, a2, d1, d2, true, false, -16384, 16384, t);
  // Times are in microseconds: sample 2 lies at 2 x 4 ns = 0.008.
  QVERIFY(near(t.time, {0, 0.004, 0.008}));
  // A1 is halved by the first flag, A2 left alone by the second, though both hold the same
  // samples. -7 becomes -3.5, so the halving must not be done in integers.
  QVERIFY(near(t.a1, {50, -3.5, 1500.5}));
  QVERIFY(near(t.a2, {100, -7, 3001}));
  // A low digital sample lies on its base line and a high one 2000 above it: -6553.6 + 2000 =
  // -4553.6.
  QVERIFY(near(t.d1, {-6553.6, -4553.6, -6553.6}));
  QVERIFY(near(t.d2, {-7830.4, -9830.4, -9830.4}));

  // Which probes are halved depends on the trace: the trapezoid is halved on A1 but not on A2, the
  // corrected one the other way round.
  QVERIFY(a1ProbeHalved("VPROBE_TRAPEZOID"));
  QVERIFY(!a1ProbeHalved("VPROBE_TRAPCORRECTED"));
  QVERIFY(a2ProbeHalved("VPROBE_TRAPCORRECTED"));
  QVERIFY(a2ProbeHalved("VPROBE_BASELINE"));
  QVERIFY(!a2ProbeHalved("VPROBE_TRAPEZOID"));
  QVERIFY(!a2ProbeHalved("VPROBE_INPUT"));
}

void InspectorMathTest::skimUnits_data() {
  QTest::addColumn<int>("bits");
  QTest::addColumn<double>("nbins");
  QTest::addColumn<uint>("shift");
  QTest::addColumn<double>("channels");
  QTest::addColumn<uint>("units");
  // The shift is the bits less the base-2 logarithm of the bins: 14 - 13 = 1, so channel 8191
  // becomes 8191 x 2 = 16382.
  QTest::newRow("14 bits, 8k") << 14 << 8192.0 << 1u << 8191.0 << 16382u;
  QTest::newRow("14 bits, 16k") << 14 << 16384.0 << 0u << 16383.0 << 16383u;
  // Fewer bits than the spectrum has: no wrapped shift of 31.
  QTest::newRow("14 bits, 32k") << 14 << 32768.0 << 0u << 32767.0 << 32767u;
  // 16 - 10 = 6, and 1023 x 64 = 65472.
  QTest::newRow("16 bits, 1k") << 16 << 1024.0 << 6u << 1023.0 << 65472u;
  QTest::newRow("no bits reported") << 0 << 8192.0 << 0u << 100.0 << 100u;
  // The result is unsigned, so a negative channel is held at 0 instead of wrapping to a huge
  // value.
  QTest::newRow("negative channels") << 16 << 1024.0 << 6u << -3.0 << 0u;
  // 1023 shifted by 40 - 10 = 30 needs more than 32 bits; the result stays at the largest 32-bit
  // value.
  QTest::newRow("beyond 32 bits") << 40 << 1024.0 << 30u << 1023.0 << 4294967295u;
}

void InspectorMathTest::skimUnits() {
  QFETCH(int, bits);
  QFETCH(double, nbins);
  QFETCH(uint, shift);
  QFETCH(double, channels);
  QFETCH(uint, units);
  QCOMPARE(energySkimShift(bits, nbins), shift);
  QCOMPARE(toEnergyUnits(channels, shift), units);
  // The way back is checked just where nothing was lost: -3 held at 0 and a value held at the
  // 32-bit maximum cannot return their channels.
  if (channels >= 0 && units < 4294967295u)
    QCOMPARE(double(fromEnergyUnits(units, shift)), channels);
}

// The limit is the smaller of the maximum and the record in ns; long, medium and short take 90, 50
// and 10 % of it. A 20 us record under a maximum of 30000 ns gives 0.9 x 20000 = 18000.
void InspectorMathTest::preTrigger_data() {
  QTest::addColumn<QString>("choice");
  QTest::addColumn<double>("maximumNs");
  QTest::addColumn<double>("recordUs");
  QTest::addColumn<bool>("known");
  QTest::addColumn<double>("ns");
  QTest::newRow("long, record the limit")
      << "MODEL_VALUE_PRETRG_LONG" << 30000.0 << 20.0 << true << 18000.0;
  QTest::newRow("medium, record the limit")
      << "MODEL_VALUE_PRETRG_MEDIUM" << 100000.0 << 20.0 << true << 10000.0;
  QTest::newRow("short, maximum the limit")
      << "MODEL_VALUE_PRETRG_SHORT" << 1000.0 << 20.0 << true << 100.0;
  QTest::newRow("anything else") << "MODEL_VALUE_TRUE" << 30000.0 << 20.0 << false << -1.0;
}

void InspectorMathTest::preTrigger() {
  QFETCH(QString, choice);
  QFETCH(double, maximumNs);
  QFETCH(double, recordUs);
  QFETCH(bool, known);
  QFETCH(double, ns);
  // Preset to a value no known choice yields, so that an unknown choice is seen to leave the
  // output alone.
  double out = -1;
  QCOMPARE(customPreTriggerNs(choice.toStdString(), maximumNs, recordUs, &out), known);
  QCOMPARE(out, ns);
}

// The floor is 0 when the input is on A1 with the trapezoid or the baseline on A2. The order
// counts: the same pair swapped gives -10000.
void InspectorMathTest::scaleFloor_data() {
  QTest::addColumn<QString>("a1");
  QTest::addColumn<QString>("a2");
  QTest::addColumn<double>("floor");
  QTest::newRow("input over trapezoid") << "VPROBE_INPUT"
                                        << "VPROBE_TRAPEZOID" << 0.0;
  QTest::newRow("input over baseline") << "VPROBE_INPUT"
                                       << "VPROBE_BASELINE" << 0.0;
  QTest::newRow("input over corrected") << "VPROBE_INPUT"
                                        << "VPROBE_TRAPCORRECTED" << -10000.0;
  QTest::newRow("trapezoid first") << "VPROBE_TRAPEZOID"
                                   << "VPROBE_INPUT" << -10000.0;
}

void InspectorMathTest::scaleFloor() {
  QFETCH(QString, a1);
  QFETCH(QString, a2);
  QFETCH(double, floor);
  QCOMPARE(probeScaleMinimum(a1.toStdString(), a2.toStdString()), floor);
}

void InspectorMathTest::cursorStart() {
  QVector<double> flat(2000, 10.0);
  QCOMPARE(findCursorStart(flat, 0, 20), 10.0);  // nothing above 10: the middle
  QVector<double> rising = flat;
  for (int i = 250; i < rising.size(); ++i) rising[i] = 500;
  // The first sample above the threshold is number 250, and at 0.01 a sample that is 2.5.
  QCOMPARE(findCursorStart(rising, 0, 20), 2.5);
  QCOMPARE(findCursorStart(rising, 4, 8), 4.0);  // the scan starts at the view
  // With no samples to scan, the middle of the view is returned: (2 + 6) / 2 = 4.
  QCOMPARE(findCursorStart(QVector<double>(), 2, 6), 4.0);
}

void InspectorMathTest::dumpBytes() {
  const QByteArray header = waveformDumpHeader(3);
  // The count is stored as four bytes, lowest first. The length is given explicitly because a C
  // string would end at the first zero byte.
  QCOMPARE(header, QByteArray("\x03\x00\x00\x00", 4));
  const int16_t a1[] = {1, -2, 0x1234};
  const int16_t a2[] = {-1, 256, 7};
  const uint8_t d1[] = {0, 1, 1};
  const uint8_t d2[] = {1, 0, 255};
  const QByteArray r = waveformDumpRecord(3, a1, a2, d1, d2);
  QCOMPARE(r.size(), 18);  // 6 bytes a sample
  // The traces follow one another whole, A1, A2, D1, D2, not interleaved by sample. The 16-bit
  // values go low byte first (0x1234 as 34 12), and a digital 255 is copied as it is, not reduced
  // to 1.
  QCOMPARE(r, QByteArray("\x01\x00\xfe\xff\x34\x12"
                         "\xff\xff\x00\x01\x07\x00"
                         "\x00\x01\x01"
                         "\x01\x00\xff",
                         18));
}

void InspectorMathTest::textFiles() {
  QCOMPARE(waveformTextFileNames(QStringLiteral("/tmp/run1.txt")),
           (QStringList{"/tmp/run1_AProbe1.txt", "/tmp/run1_AProbe2.txt", "/tmp/run1_DProbe1.txt",
                        "/tmp/run1_DProbe2.txt"}));
  // Numbers carry six significant digits, so 1234567 turns into 1.23457e+06. Fields are parted by
  // a tab, and the last line ends in CR LF too.
  QCOMPARE(waveformText({0, 0.01, 12.3456789}, {8192, -3.5, 1234567}),
           QByteArray("0\t8192\r\n0.01\t-3.5\r\n12.3457\t1.23457e+06\r\n"));
}

QTEST_GUILESS_MAIN(InspectorMathTest)
#include "test_inspector_math.moc"
