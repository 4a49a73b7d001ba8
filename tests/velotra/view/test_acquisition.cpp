// Acquisition into a view from the simulated digitiser in virtual time:
// connect, start, the 500 ms ticks fill spectrum and times, each preset
// stops the run, disconnect; a device with more channels than the view's
// buffer is refused cleanly.
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <vector>

#include "Sarvok.h"
#include "gx.h"
#include "support_view.h"
#include "varnmca.h"
#include "varnmca_sim.h"

using namespace viewtest;

namespace {
constexpr uint32_t kSerial = 4711;
const char* const kAddress = "10.0.0.40";
constexpr int kIndex = 1001;  // an address open (index 1000 and up)

void addDevice(int maxBins = 32768) {
  VARN_SIM_Reset(7);
  VARN_SIM_DeviceConfig c;
  VARN_SIM_DefaultDeviceConfig(&c);
  c.serial = kSerial;
  c.maxBins = maxBins;
  std::snprintf(c.address, sizeof c.address, "%s", kAddress);
  QCOMPARE(VARN_SIM_AddDevice(&c), 0);
}

// Settings made on the device before the view connects, as the device dock
// or a procedure would make them.
void setOnDevice(int flags, float presetSeconds, int presetCounts) {
  DeviceHandle* d = nullptr;
  QCOMPARE(OpenDeviceEx(kAddress, kIndex, &d, 2000), 0);
  QCOMPARE(SetParam(d, SARVOK_PARAM_PRESET_TIME, &presetSeconds, 4), 0);
  QCOMPARE(SetParam(d, SARVOK_PARAM_COUNTS_PRESET, &presetCounts, 4), 0);
  QCOMPARE(SetParam(d, SARVOK_PARAM_PRESET_FLAGS, &flags, 4), 0);
  QCOMPARE(CloseDevice(d), 0);
}

double sumCounts(void* doc) {
  std::vector<uint32_t> c;
  gxSPCGetSpectrum(doc, &c);
  double s = 0;
  for (uint32_t v : c) s += v;
  return s;
}

// One refresh tick after half a second of device time.
void tick(TovrinSplitWidget* v) {
  VARN_SIM_AdvanceTime(0.5);
  v->updateAcq();
}
}  // namespace

class AcquisitionTest : public QObject {
  Q_OBJECT
 private slots:
  void presetsStopTheRun_data();
  void presetsStopTheRun();
  void tooManyChannelsAreRefused();
};

void AcquisitionTest::presetsStopTheRun_data() {
  QTest::addColumn<int>("flags");
  QTest::addColumn<float>("seconds");
  QTest::addColumn<int>("counts");
  QTest::newRow("live time 5 s") << int(SARVOK_PRESET_TIME | SARVOK_PRESET_LIVE) << 5.0f << 0;
  QTest::newRow("real time 5 s") << int(SARVOK_PRESET_TIME) << 5.0f << 0;
  QTest::newRow("20000 counts") << int(SARVOK_PRESET_COUNTS) << 0.0f << 20000;
}

void AcquisitionTest::presetsStopTheRun() {
  QFETCH(int, flags);
  QFETCH(float, seconds);
  QFETCH(int, counts);
  addDevice();
  setOnDevice(flags, seconds, counts);

  View v = makeView();
  QSignalSpy updated(v.get(), &TovrinSplitWidget::acqUpdated);
  QSignalSpy status(v.get(), &TovrinSplitWidget::sendStatusBarMessage);
  QCOMPARE(v->connectDevice(kAddress, QString::number(kSerial), kIndex, QString(), QStringLiteral("S-1")), 0);
  QVERIFY(v->isDeviceConnected());
  QCOMPARE(v->getFileName(), QStringLiteral(":/10.0.0.40/4711/ETH/device/ETH device_SN_4711"));
  QCOMPARE(v->windowTitle(), QStringLiteral("ETH device_SN_4711 *"));
  QVERIFY(!updated.isEmpty());

  QVERIFY(v->startAcq());
  QVERIFY(v->isAcquiring() && !v->isAcqFinished());
  double lastLive = -1, lastCounts = -1;
  for (int i = 0; i < 4; ++i) {
    tick(v.get());
    double live = 0, real = 0, dead = 0, preset = 0;
    QVERIFY(v->getAcqTimes(&live, &real, &dead, &preset));
    QVERIFY(live > lastLive && real >= live);
    const double total = sumCounts(v->gxHandle);
    QVERIFY(total > lastCounts);
    lastLive = live;
    lastCounts = total;
    QVERIFY(v->isAcquiring());
    const int progress = v->getAcqProgress();
    QVERIFY2(progress >= 0 && progress < 100, qPrintable(QString::number(progress)));
  }
  // Run on until the preset stops the device.
  for (int i = 0; i < 200 && !v->isAcqFinished(); ++i) tick(v.get());
  QVERIFY(v->isAcqFinished());
  QVERIFY(!v->isAcquiring());
  bool told = false;
  for (const auto& s : status) told = told || s.at(0).toString() == QStringLiteral("Data acquisition finished...");
  QVERIFY(told);
  double live = 0, real = 0, dead = 0, preset = 0;
  QVERIFY(v->getAcqTimes(&live, &real, &dead, &preset));
  if (flags & SARVOK_PRESET_TIME) QCOMPARE(float((flags & SARVOK_PRESET_LIVE) ? live : real), seconds);
  if (flags & SARVOK_PRESET_COUNTS) QCOMPARE(sumCounts(v->gxHandle), double(counts));
  // The document keeps what the run gave after the device is gone.
  const double kept = sumCounts(v->gxHandle);
  QVERIFY(v->disconnectDevice());
  QVERIFY(!v->isDeviceConnected());
  QCOMPARE(sumCounts(v->gxHandle), kept);
}

void AcquisitionTest::tooManyChannelsAreRefused() {
  addDevice(65536);
  {
    int32_t error = 0, index = 0;
    const VARN_MCA_HANDLE board = VARN_MCA_OpenDevice("eth://10.0.0.40", &error, &index);
    QVERIFY(board);
    const VARN_MCA_HANDLE channel = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_CHANNEL, 0);
    const VARN_MCA_HANDLE spectrum = VARN_MCA_GetChildHandle(channel, VARN_MCA_KIND_SPECTRUM, 0);
    QCOMPARE(VARN_MCA_SetData(VARN_MCA_GetChildHandleByName(spectrum, VARN_MCA_KIND_PARAMETER,
                                                            "PARAM_ENERGY_SPECTRUM_NBINS"),
                              VARN_MCA_DATA_PARAMVALUE, 1, 65536.0),
             0);
    VARN_MCA_CloseDevice(board);
  }
  View v = makeView();
  QCOMPARE(v->connectDevice(kAddress, QString::number(kSerial), kIndex, QString(), QString()),
           TovrinSplitWidget::kDeviceRefused);
  QVERIFY(!v->isDeviceConnected());
  QVERIFY(v->lastMessage().contains(QStringLiteral("65536")));
  // Nothing was read into the document.
  int n = 0;
  QVERIFY(gxSPCGetNoChannels(v->gxHandle, &n) != 0 || n == 0);
}

QTEST_MAIN(AcquisitionTest)
#include "test_acquisition.moc"
