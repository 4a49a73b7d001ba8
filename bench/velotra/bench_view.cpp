// The document view's two timed paths: a full analysis of a 16384-channel
// HPGe spectrum with the report rebuilt (goal < 300 ms), and one
// acquisition tick with a 32768-channel spectrum from the simulated
// digitiser (goal < 5 ms); and the hidden view a batch makes and discards
// for each of its files.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ReportTemplate.h"
#include "Sarvok.h"
#include "TovrinSplitWidget.h"
#include "gx.h"
#include "varnmca.h"
#include "varnmca_sim.h"

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "bench_view";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *a;
}

// 16384 channels of 0.2 keV: 40 lines on a falling continuum, FWHM of an
// HPGe detector (sqrt(0.8 + 0.0021 E) keV).
void fillHpge(void* doc) {
  std::vector<uint32_t> counts(16384);
  const double k = 0.2;
  for (int ch = 0; ch < 16384; ++ch) {
    const double e = ch * k;
    double mu = 20.0 + 2000.0 * std::exp(-e / 300.0);
    for (int l = 0; l < 40; ++l) {
      const double el = 100.0 + 78.0 * l;
      const double sigma = std::sqrt(0.8 + 0.0021 * el) / 2.35482 / k;
      const double d = (ch - el / k) / sigma;
      if (std::fabs(d) < 8) mu += 20000.0 / (sigma * std::sqrt(2 * M_PI)) * std::exp(-0.5 * d * d);
    }
    counts[size_t(ch)] = uint32_t(std::lround(mu));
  }
  gxSPCSetSpectrum(doc, counts.data(), 16384);
  gxSPCSetAcqTimes(doc, 3600.0, 3650.0);
  gxCALEnSetCoeff(doc, 0, 0, k, 0, 0, 0);
  gxCALEnSetDone(doc, true, QString());
  // FWHM in channels, c0 + c1 sqrt(x) + c2 x, close to the lines' widths.
  gxCALFwhmSetCoeff(doc, 4.2, 0, 0.035, 0, 0.0, 0);
  gxCALFwhmSetDone(doc, true);
  gxPMSetRegion(doc, 100, 16300);
  gxPSSetRegion(doc, 100, 16300);
}

void BM_FullAnalysis16k(benchmark::State& state) {
  app();
  ReportTemplate templ;
  TovrinSplitWidget view(&templ, nullptr, nullptr);
  fillHpge(view.gxHandle);
  for (auto _ : state) {
    view.fullAnalysis(true, false);
    benchmark::DoNotOptimize(view.reportHtml(true));
  }
  int rois = 0;
  gxROIGetNoOfRois(view.gxHandle, &rois);
  state.counters["rois"] = rois;
}
BENCHMARK(BM_FullAnalysis16k)->Unit(benchmark::kMillisecond);

// The full report (every section) of the analysed 16384-channel document
// set into the report pane. A pane that is not shown only keeps the page:
// Qt's rich-text layout runs when it is shown, never on the way the
// document is opened or refreshed. "shown" is the price paid then, once.
void BM_FullReportIntoPane(benchmark::State& state) {
  app();
  ReportTemplate templ;
  templ.setReportType(2);
  TovrinSplitWidget view(&templ, nullptr, nullptr);
  fillHpge(view.gxHandle);
  view.fullAnalysis(false, false);
  const bool shown = state.range(0) != 0;
  view.resize(1600, 900);
  if (shown) view.show();
  QApplication::processEvents();
  for (auto _ : state) {
    view.buildTemplateReport();
    QApplication::processEvents();
  }
  state.counters["characters"] = view.reportHtml(false).size();
  state.SetLabel(shown ? "shown" : "not shown");
}
BENCHMARK(BM_FullReportIntoPane)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AcquisitionTick32k(benchmark::State& state) {
  app();
  VARN_SIM_Reset(3);
  VARN_SIM_DeviceConfig c;
  VARN_SIM_DefaultDeviceConfig(&c);
  c.serial = 909;
  std::snprintf(c.address, sizeof c.address, "%s", "10.0.0.90");
  VARN_SIM_AddDevice(&c);
  {
    int32_t error = 0, index = 0;
    const VARN_MCA_HANDLE board = VARN_MCA_OpenDevice("eth://10.0.0.90", &error, &index);
    const VARN_MCA_HANDLE channel = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_CHANNEL, 0);
    const VARN_MCA_HANDLE spectrum = VARN_MCA_GetChildHandle(channel, VARN_MCA_KIND_SPECTRUM, 0);
    VARN_MCA_SetData(VARN_MCA_GetChildHandleByName(spectrum, VARN_MCA_KIND_PARAMETER, "PARAM_ENERGY_SPECTRUM_NBINS"),
                     VARN_MCA_DATA_PARAMVALUE, 1, 32768.0);
    VARN_MCA_CloseDevice(board);
  }
  ReportTemplate templ;
  TovrinSplitWidget view(&templ, nullptr, nullptr);
  view.resize(1600, 900);
  if (view.connectDevice("10.0.0.90", "909", 1001, QString(), QString()) != 0) {
    state.SkipWithError("the simulated device did not connect");
    return;
  }
  view.startAcq();
  for (auto _ : state) {
    VARN_SIM_AdvanceTime(0.5);
    view.updateAcq();
  }
  view.disconnectDevice();
}
BENCHMARK(BM_AcquisitionTick32k)->Unit(benchmark::kMillisecond);

// What a batch's file costs in its view before and after its own work: the
// hidden view made and destroyed.
void BM_HiddenBatchView(benchmark::State& state) {
  app();
  ReportTemplate templ;
  for (auto _ : state) {
    auto* view = new TovrinSplitWidget(&templ, nullptr, nullptr);
    view->hide();
    view->bBatchMode = true;
    delete view;
  }
}
BENCHMARK(BM_HiddenBatchView)->Unit(benchmark::kMicrosecond);

}  // namespace
