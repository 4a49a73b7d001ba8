// What a user of the spectrum plot waits for, at 1600x900 on a 32768-channel
// spectrum with ROIs, 200 fitted peaks and their fit curves: one Ctrl+wheel
// zoom step or one wheel pan step over the x axis, redrawn (goal < 16 ms);
// and the cursor looked up among 600 peaks (goal < 50 us).
//
// BM_ZoomAgainstQCustomPlot and BM_PanAgainstQCustomPlot take the same
// steps in turn with the same content drawn by QCustomPlot at the same size
// over the same ranges, its replot and the widget's paint into a picture,
// and give both medians and their ratio (goal: the plot's at most 0.5 x).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <qcustomplot.h>

#include "CCurve.h"
#include "CGraph.h"
#include "CLabel.h"
#include "SpectrumPlotWidget.h"
#include "UserRights.h"
#include "VelotraBenchMain.h"
#include "gx.h"

namespace {

constexpr int kChannels = 32768;

// 0.1 keV per channel, one hour live. The peaks sit in doublet ROIs spread
// over the spectrum; every ROI is fitted, with the fit, the continuum and
// each peak's own curve in the document, as after the view's fit.
class BenchDocument {
 public:
  explicit BenchDocument(int peaks) {
    gxAddHarlin(&h);
    const int rois = peaks / 2;
    const double spacing = (kChannels - 400.0) / rois, sigma = 6.0 / 2.35482;
    std::vector<double> fit(kChannels, 0.0), cont(kChannels, 0.0);
    std::vector<double> centres;
    for (int r = 0; r < rois; ++r)
      for (double d : {-8.0, 8.0}) centres.push_back(200 + spacing * r + d);
    const auto shape = [&](double c, int ch) {
      return 3000.0 / (sigma * std::sqrt(2 * M_PI)) * std::exp(-0.5 * std::pow((ch - c) / sigma, 2));
    };
    for (int r = 0; r < rois; ++r) {
      const int mid = int(200 + spacing * r);
      for (int ch = mid - 24; ch <= mid + 24; ++ch) {
        cont[size_t(ch)] = 80.0;
        fit[size_t(ch)] = shape(centres[size_t(2 * r)], ch) + shape(centres[size_t(2 * r + 1)], ch);
      }
    }
    std::vector<uint32_t> counts(kChannels);
    for (int ch = 0; ch < kChannels; ++ch) {
      const double mu = fit[size_t(ch)] + 80.0 + 400.0 * std::exp(-ch / 5000.0);
      // A deterministic scatter about the model, so that residuals are not 0.
      counts[size_t(ch)] = uint32_t(std::lround(mu + std::sqrt(mu) * std::sin(ch * 0.7)));
    }
    gxSPCSetSpectrum(h, counts.data(), kChannels);
    gxSPCSetMinMaxChannels(h, 0, kChannels - 1);
    gxSPCSetAcqTimes(h, 3600.0, 3700.0);
    gxPSSetRegion(h, 0, kChannels - 1);
    gxPMSetRegion(h, 0, kChannels - 1);
    gxCALEnSetCoeff(h, 0.0, 0.0, 0.1, 0.0, 0.0, 0.0);
    gxCALEnSetDone(h, true, QString());
    for (int r = 0; r < rois; ++r) {
      const int mid = int(200 + spacing * r);
      void* roi = nullptr;
      if (gxROIAdd(h, mid - 24, mid + 24, 3, 2, 1, false, &roi, nullptr) != 0) continue;
      for (int k = 0; k < 2; ++k) {
        const double c = centres[size_t(2 * r + k)];
        gxPEAKAdd(h, {c, 0.02}, peakAutoInRoi, roi);
        stFitResults f;
        f.centroid = {c, 0.02};
        f.area = {3000.0, 60.0};
        f.fwhm = {6.0, 0.05};
        for (int ch = int(c) - 12; ch <= int(c) + 12; ++ch) {
          f.curveChannels.push_back(ch);
          f.curveValues.push_back(shape(c, ch));
        }
        gxPEAKAddFitResults(h, c, f);
      }
      gxROISetIsFitted(h, roi, true);
      gxROISetFittedChi2(h, roi, 1.1);
    }
    gxDOCAddFitSpct(h, fit);
    gxDOCAddFitCont(h, cont);
  }
  ~BenchDocument() { gxDelHarlin(&h); }
  BenchDocument(const BenchDocument&) = delete;
  BenchDocument& operator=(const BenchDocument&) = delete;

  void* h = nullptr;
};

std::unique_ptr<SpectrumPlotWidget> shownPlot(void* h) {
  auto p = std::make_unique<SpectrumPlotWidget>();
  UserRights rights;
  for (int bit : {4, 16, 19, 20}) rights.set(bit);
  p->setUserRights(rights);
  p->resize(1600, 900);
  p->setDocument(h);
  p->updatePlot(h);
  p->showFullSpectrum(h);
  p->show();
  p->grab();
  return p;
}

// One redraw as the screen gets it: the plot's paint into a picture that
// lives on between frames, as the window's backing store does.
void redraw(SpectrumPlotWidget* p, QImage* frame) {
  p->render(frame, QPoint(), QRegion(), QWidget::DrawChildren);
}

// The picture must hold the plot, not only what lay there before.
bool drawn(const QImage& frame) {
  const QRgb corner = frame.pixel(0, 0);
  for (int y = 0; y < frame.height(); y += 7)
    for (int x = 0; x < frame.width(); x += 7)
      if (frame.pixel(x, y) != corner) return true;
  return false;
}

// The plot's x value of a channel: a calibrated spectrum is shown in keV.
double at(SpectrumPlotWidget* p, double channel) { return p->convertX(p->boundDocument(), channel, 0); }
// The whole spectrum in view, as a double click shows it.
void wholeSpectrum(SpectrumPlotWidget* p) { p->setZoom(at(p, 0), at(p, kChannels - 1), 1, 5000); }

void wheel(SpectrumPlotWidget* p, const QPoint& pos, int delta, Qt::KeyboardModifiers mods) {
  QWheelEvent e(QPointF(pos), QPointF(p->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(p, &e);
}

// Ctrl+wheel in the data area about a cursor in the middle of the whole
// spectrum, in and out in turn (out stops at the spectrum's ends), so that
// nearly all 32768 channels stay in view; each step drawn. A step in and
// one out leave 0.99 of the view: the whole spectrum is shown again, off the
// clock, before the view is a tenth narrower, or the run's length would
// decide how many channels are drawn.
void BM_PlotZoomRedraw(benchmark::State& state) {
  BenchDocument d(200);
  auto p = shownPlot(d.h);
  CGrapher* g = p->grapher();
  p->moveCursorTo(at(p.get(), kChannels / 2));
  wholeSpectrum(p.get());
  int left = 0, top = 0, w = 0, hgt = 0;
  g->dataArea(left, top, w, hgt, 0);
  const QPoint middle(left + w / 2, top + hgt / 2);
  QImage frame(p->size(), QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::transparent);
  redraw(p.get(), &frame);
  if (!drawn(frame)) state.SkipWithError("nothing drawn");
  int delta = 120;
  double narrowest = kChannels;
  for (auto _ : state) {
    wheel(p.get(), middle, delta, Qt::ControlModifier);
    redraw(p.get(), &frame);
    delta = -delta;
    const double shown = p->xChannel(d.h, g->xScaleMax(0)) - p->xChannel(d.h, g->xScaleMin(0));
    narrowest = std::min(narrowest, shown);
    if (delta > 0 && shown < 0.9 * (kChannels - 1)) {
      state.PauseTiming();
      wholeSpectrum(p.get());
      state.ResumeTiming();
    }
  }
  state.counters["visible_channels"] = narrowest;
}

// The wheel over the x axis, 12 channels a notch back and forth, on a view
// of 30000 channels.
void BM_PlotPanRedraw(benchmark::State& state) {
  BenchDocument d(200);
  auto p = shownPlot(d.h);
  CGrapher* g = p->grapher();
  p->setZoom(at(p.get(), 1000), at(p.get(), 31000), 1, 5000);
  int left = 0, top = 0, w = 0, hgt = 0;
  g->dataArea(left, top, w, hgt, 0);
  const QPoint axis(left + w / 2, top + hgt + 8);
  int delta = 120;
  const double before = g->xScaleMin(0);
  wheel(p.get(), axis, delta, Qt::NoModifier);
  if (g->xScaleMin(0) == before) state.SkipWithError("the view did not pan");
  QImage frame(p->size(), QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::transparent);
  redraw(p.get(), &frame);
  if (!drawn(frame)) state.SkipWithError("nothing drawn");
  for (auto _ : state) {
    delta = -delta;
    wheel(p.get(), axis, delta, Qt::NoModifier);
    redraw(p.get(), &frame);
  }
}

// The cursor on the last of 600 peaks: every centroid is looked at before
// the label is read.
void BM_PeakHitTest600(benchmark::State& state) {
  BenchDocument d(600);
  auto p = shownPlot(d.h);
  int n = 0;
  gxPEAKGetNumber(d.h, &n);
  std::vector<stDataHolder> centroids(size_t(std::max(n, 1)));
  int got = 0;
  gxPEAKGetCentroidsN(d.h, centroids.data(), n, &got);
  if (n != 600 || got != 600) state.SkipWithError("not 600 peaks");
  double last = 0;
  for (int i = 0; i < got; ++i) last = std::max(last, centroids[size_t(i)].value);
  p->moveCursorTo(at(p.get(), last));
  for (auto _ : state) {
    QString label;
    double centroid = 0;
    if (!p->peakAtCursor(&label, &centroid)) state.SkipWithError("no peak at the cursor");
    benchmark::DoNotOptimize(centroid);
  }
}

// The plot's content drawn by QCustomPlot: every shown curve of its two
// graphs a graph of its own with the curve's colours and widths, steps for
// histograms, filled steps for filled ones, lines for lines, impulses for
// markers that are lines from the bottom, scatter circles for circles, and
// every marker label a text item at its point; gaps as gaps. Its curves are
// not antialiased, as the plot's are not.
class QcpMirror {
 public:
  explicit QcpMirror(SpectrumPlotWidget* source) {
    plot.resize(source->size());
    plot.setNotAntialiasedElements(QCP::aeAll);
    QLinearGradient background(0, 0, 0, source->height());
    background.setColorAt(0, QColor(0, 85, 255));
    background.setColorAt(1, Qt::white);
    plot.setBackground(QBrush(background));
    residuals = new QCPAxisRect(&plot);
    plot.plotLayout()->addElement(1, 0, residuals);
    plot.plotLayout()->setRowStretchFactors({3.0, 1.0});
    CGrapher* g = source->grapher();
    mirror(g->findGraph(0), plot.xAxis, plot.yAxis);
    mirror(g->findGraph(1), residuals->axis(QCPAxis::atBottom), residuals->axis(QCPAxis::atLeft));
    if (g->yScaleType(0) == CGrapher::ST_Log) {
      plot.yAxis->setScaleType(QCPAxis::stLogarithmic);
      plot.yAxis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
    }
    plot.xAxis->setLabel(QStringLiteral("Channel"));
    plot.yAxis->setLabel(QStringLiteral("Counts"));
    residuals->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("Residuals"));
    plot.show();
  }

  // The ranges the plot shows now.
  void follow(CGrapher* g) {
    plot.xAxis->setRange(g->xScaleMin(0), g->xScaleMax(0));
    plot.yAxis->setRange(g->yScaleMin(0), g->yScaleMax(0));
    residuals->axis(QCPAxis::atBottom)->setRange(g->xScaleMin(1), g->xScaleMax(1));
    residuals->axis(QCPAxis::atLeft)->setRange(g->yScaleMin(1), g->yScaleMax(1));
  }

  void replot(QImage* frame) {
    plot.replot(QCustomPlot::rpImmediateRefresh);
    plot.render(frame, QPoint(), QRegion(), QWidget::DrawChildren);
  }

  QCustomPlot plot;
  QCPAxisRect* residuals = nullptr;
  int graphs = 0, texts = 0;

 private:
  void mirror(CGraph* graph, QCPAxis* key, QCPAxis* value) {
    if (!graph) return;
    for (int id = 0; id < 256; ++id) {
      CCurve* c = graph->findCurve(id);
      if (!c || c->isCurveHidden() || c->size() == 0) continue;
      QVector<double> x(c->size()), y(c->size());
      for (int i = 0; i < c->size(); ++i) {
        x[i] = c->xValue(i);
        y[i] = c->yValue(i) == -1.0 ? qQNaN() : c->yValue(i);
      }
      const int line = c->lineType();
      if (line != CGrapher::LT_None) {
        QCPGraph* q = plot.addGraph(key, value);
        q->setData(x, y, true);
        q->setPen(QPen(c->lineColor(), c->lineWeight()));
        q->setLineStyle(line == CGrapher::LT_Solid || line == CGrapher::LT_Dotted
                            ? QCPGraph::lsLine
                            : QCPGraph::lsStepCenter);
        if (line == CGrapher::LT_Dotted)
          q->setPen(QPen(c->lineColor(), c->lineWeight(), Qt::DotLine));
        if (line == CGrapher::LT_FilledHistogram || line == CGrapher::LT_FilledBand)
          q->setBrush(c->lineColor());
        ++graphs;
      }
      const int marker = c->markerType();
      if (marker == CGrapher::MT_None) continue;
      QCPGraph* m = plot.addGraph(key, value);
      m->setData(x, y, true);
      m->setPen(QPen(c->markerColor(), 1));
      if (marker == CGrapher::MT_LineFromBottom) {
        m->setLineStyle(QCPGraph::lsImpulse);
      } else {
        m->setLineStyle(QCPGraph::lsNone);
        m->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 2.0 * c->markerWeight()));
      }
      ++graphs;
      for (int i = 0; i < c->size(); ++i)
        if (CLabel* l = c->getCustomLabel(i)) {
          auto* t = new QCPItemText(&plot);
          t->setClipAxisRect(key->axisRect());
          t->position->setAxes(key, value);
          t->position->setCoords(x[i], y[i]);
          t->setPositionAlignment(Qt::AlignBottom | Qt::AlignHCenter);
          t->setText(l->text());
          ++texts;
        }
    }
  }
};

double milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// Steps of the plot (a wheel event at `at` with the modifiers, the delta's
// sign turned each time) against QCustomPlot over the ranges each step left.
void againstQCustomPlot(benchmark::State& state, SpectrumPlotWidget* p, const QPoint& at,
                        Qt::KeyboardModifiers mods) {
  CGrapher* g = p->grapher();
  QcpMirror q(p);
  QImage frame(p->size(), QImage::Format_ARGB32_Premultiplied), other = frame;
  frame.fill(Qt::transparent);
  other.fill(Qt::transparent);
  redraw(p, &frame);
  q.follow(g);
  q.replot(&other);
  if (!drawn(frame) || !drawn(other)) state.SkipWithError("nothing drawn");
  std::vector<double> ours, theirs;
  int delta = 120;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    wheel(p, at, delta, mods);
    redraw(p, &frame);
    const auto mid = std::chrono::steady_clock::now();
    q.follow(g);
    const auto follow = std::chrono::steady_clock::now();
    q.replot(&other);
    const auto end = std::chrono::steady_clock::now();
    ours.push_back(milliseconds(mid - start));
    theirs.push_back(milliseconds(end - follow));
    state.SetIterationTime(milliseconds(mid - start) / 1000.0);
    delta = -delta;
  }
  state.counters["plot_ms"] = median(ours);
  state.counters["qcustomplot_ms"] = median(theirs);
  state.counters["x_qcustomplot"] = median(ours) / median(theirs);
  state.counters["qcp_graphs"] = q.graphs;
  state.counters["qcp_texts"] = q.texts;
}

void BM_ZoomAgainstQCustomPlot(benchmark::State& state) {
  BenchDocument d(200);
  auto p = shownPlot(d.h);
  p->moveCursorTo(at(p.get(), kChannels / 2));
  wholeSpectrum(p.get());
  int left = 0, top = 0, w = 0, hgt = 0;
  p->grapher()->dataArea(left, top, w, hgt, 0);
  againstQCustomPlot(state, p.get(), QPoint(left + w / 2, top + hgt / 2), Qt::ControlModifier);
}

void BM_PanAgainstQCustomPlot(benchmark::State& state) {
  BenchDocument d(200);
  auto p = shownPlot(d.h);
  p->setZoom(at(p.get(), 1000), at(p.get(), 31000), 1, 5000);
  int left = 0, top = 0, w = 0, hgt = 0;
  p->grapher()->dataArea(left, top, w, hgt, 0);
  againstQCustomPlot(state, p.get(), QPoint(left + w / 2, top + hgt + 8), Qt::NoModifier);
}

}  // namespace

BENCHMARK(BM_ZoomAgainstQCustomPlot)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
BENCHMARK(BM_PanAgainstQCustomPlot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_PlotZoomRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlotPanRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakHitTest600)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return runVelotraBenchmarks(argc, argv); }
