/*
 * Supplies the plot tests with documents, widgets and input events. A PlotDocument owns a gx
 * document for its lifetime and fills it with computed counts, regions, peaks and a made-up fit;
 * makePlot() shows it in a widget of fixed size. The point helpers turn data values into pixels
 * through the widget's grapher, and the send functions deliver events at those pixels, so a plot
 * has to be set up and drawn before positions are asked for.
 */
#include "support_plot.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QDir>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>

#include "VelotraTestSupport.h"
#include "gx.h"

namespace {
// qFatal ends the test program, so a broken setup stops at the failing call.
void check(int rc, const char* what) {
  if (rc != 0) qFatal("gx call failed: %s (%d)", what, rc);
}
}  // namespace

PlotDocument::PlotDocument(bool calibrated) {
  check(gxAddHarlin(&h), "document");
  setSpectrum({});
  if (calibrated) {
    check(gxCALEnSetCoeff(h, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0), "energy");
    check(gxCALEnSetDone(h, true, QString()), "energy done");
  }
}

PlotDocument::~PlotDocument() { gxDelHarlin(&h); }

// Each channel gets the part of a Gaussian between ch - 0.5 and ch + 0.5, so a line's counts add
// up to about its area. The width is 2.6 channels at half maximum, a sigma of about 1.104: a line
// of area 1000 centred on a channel puts about 349 counts there.
void PlotDocument::setSpectrum(const std::vector<Line>& lines, double flat, int channels) {
  continuum = flat;
  const double sigma = 2.6 / 2.35482004503;
  std::vector<uint32_t> counts(static_cast<size_t>(channels));
  for (int ch = 0; ch < channels; ++ch) {
    double mu = flat;
    for (const Line& l : lines) {
      const double a = (ch - 0.5 - l.channel) / (sigma * std::sqrt(2.0));
      const double b = (ch + 0.5 - l.channel) / (sigma * std::sqrt(2.0));
      mu += l.area * 0.5 * (std::erf(b) - std::erf(a));
    }
    counts[static_cast<size_t>(ch)] = static_cast<uint32_t>(std::lround(mu));
  }
  setCounts(counts);
}

void PlotDocument::setCounts(const std::vector<uint32_t>& counts) {
  std::vector<uint32_t> c = counts;
  check(gxSPCSetSpectrum(h, c.data(), int(c.size())), "spectrum");
  check(gxSPCSetAcqTimes(h, 900.0, 1000.0), "times");
  // The last channel is size - 1, so counts must not be empty.
  check(gxPSSetRegion(h, 0, int(c.size()) - 1), "search region");
  check(gxPMSetRegion(h, 0, int(c.size()) - 1), "marking region");
}

void* PlotDocument::addRoi(int first, int last, bool manual) {
  void* roi = nullptr;
  check(gxROIAdd(h, first, last, 3, 1, 1, manual, &roi, nullptr), "roi");
  return roi;
}

double PlotDocument::addPeak(void* roi, double channel, peakType type) {
  check(gxPEAKAdd(h, {channel, 0.02}, type, roi), "peak");
  return channel;
}

// Makes up a fit from the counts: with 150 counts, a continuum of 100 and a share of 0.9 the fit
// is 45. The present curves are read first, so other regions keep theirs. The continuum is the one
// from the last setSpectrum(); setCounts() does not change it.
void PlotDocument::fitRoi(void* roi, double share) {
  int first = 0, last = 0;
  check(gxROIGetLimits(h, roi, &first, &last), "roi limits");
  std::vector<uint32_t> counts;
  check(gxSPCGetSpectrum(h, &counts), "counts");
  std::vector<double> fit, cont;
  gxDOCGetFitSpct(h, &fit);
  gxDOCGetFitCont(h, &cont);
  fit.resize(counts.size(), 0.0);
  cont.resize(counts.size(), 0.0);
  for (int c = first; c <= last; ++c) {
    cont[size_t(c)] = continuum;
    fit[size_t(c)] = std::max(0.0, (counts[size_t(c)] - continuum) * share);
  }
  check(gxDOCAddFitCont(h, cont), "continuum");
  check(gxDOCAddFitSpct(h, fit), "fit");
  check(gxROISetIsFitted(h, roi, true), "fitted");
}

QString plotData(const QString& name) {
  return QStringLiteral(VELOTRA_PROJECT_ROOT "/tests/velotra/plot/data/") + name;
}

QString screenPath(const QString& name) {
  return velotra_test::screensDir() + QLatin1Char('/') + name;
}

UserRights plotRights() {
  UserRights r;
  for (int bit : {4, 16, 19, 20}) r.set(bit);
  return r;
}

std::unique_ptr<SpectrumPlotWidget> makePlot(PlotDocument* d, const UserRights& rights) {
  auto p = std::make_unique<SpectrumPlotWidget>();
  p->resize(800, 500);
  p->setUserRights(rights);
  p->setDocument(d->h);
  p->updatePlot(d->h);
  p->showFullSpectrum(d->h);
  p->show();
  // Drawing once lets the widget lay out its axes before pixels are computed.
  p->grab();
  return p;
}

QPoint pixelOf(SpectrumPlotWidget* p, double x, double y) {
  return QPoint(p->grapher()->DC2WCx(x, 0), p->grapher()->DC2WCy(y, 0));
}

QPoint dataPoint(SpectrumPlotWidget* p, double x) {
  int left = 0, top = 0, w = 0, h = 0;
  p->grapher()->dataArea(left, top, w, h, 0);
  return QPoint(p->grapher()->DC2WCx(x, 0), top + h / 3);
}

QPoint xAxisPoint(SpectrumPlotWidget* p, double x) {
  int left = 0, top = 0, w = 0, h = 0;
  p->grapher()->dataArea(left, top, w, h, 0);
  return QPoint(p->grapher()->DC2WCx(x, 0), top + h + 8);
}

void sendWheel(SpectrumPlotWidget* p, const QPoint& pos, int delta, Qt::KeyboardModifiers mods) {
  QWheelEvent e(QPointF(pos), QPointF(p->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(p, &e);
}

void sendMove(SpectrumPlotWidget* p, const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  QMouseEvent e(QEvent::MouseMove, QPointF(pos), QPointF(p->mapToGlobal(pos)), Qt::NoButton, buttons, mods);
  QApplication::sendEvent(p, &e);
}

void withMenu(SpectrumPlotWidget* p, const QPoint& pos, const std::function<void(QMenu*)>& f) {
  // Queued before the event is sent, because a menu that blocks keeps sendEvent from returning;
  // the timer then fires in the menu's own loop. Without an open menu, f is not called.
  QTimer::singleShot(0, [&]() {
    if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      f(m);
      m->close();
    }
  });
  QContextMenuEvent e(QContextMenuEvent::Mouse, pos, p->mapToGlobal(pos));
  QApplication::sendEvent(p, &e);
}
