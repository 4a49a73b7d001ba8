#include "SpectrumPlotWidget.h"

#include <QPainter>
#include <vector>

#include "CGrapher.h"
#include "gx.h"

SpectrumPlotWidget::SpectrumPlotWidget(QWidget* parent) : QWidget(parent), grapher_(new CGrapher) {
  setMinimumSize(320, 200);
  grapher_->setLineAttribute(CGrapher::LT_Histogram, QColor(0x1f, 0x6f, 0xb5), 1, 0, 0);
  grapher_->setMarkerType(CGrapher::MT_None, 0, 0);
  grapher_->setYScaleType(CGrapher::ST_Log, 0);
  grapher_->setXAxisFixPrecsion(0, 0);
  grapher_->setXGrids(true, 0);
  grapher_->setYGrids(true, 0);
  grapher_->setBackground(Qt::white, Qt::white, 0);
  grapher_->setAxisTitles(tr("Channel"), tr("Counts"), 0);
}

SpectrumPlotWidget::~SpectrumPlotWidget() = default;

void SpectrumPlotWidget::updatePlot(void* gxHandle) {
  std::vector<uint32_t> counts;
  if (!gxHandle || gxSPCGetSpectrum(gxHandle, &counts) != 0) counts.clear();
  double c0 = 0, c1 = 0, c2 = 0, u = 0;
  const bool energy = gxHandle && gxCALEnGetCoeff(gxHandle, &c0, &u, &c1, &u, &c2, &u) == 0 && c1 > 0;
  std::vector<double> x(counts.size()), y(counts.size());
  for (size_t i = 0; i < counts.size(); ++i) {
    const double ch = double(i);
    x[i] = energy ? c0 + c1 * ch + c2 * ch * ch : ch;
    y[i] = double(counts[i]);
  }
  points_ = int(counts.size());
  grapher_->clearCurve(0, 0);
  if (points_ > 0) grapher_->setCurveData(x.data(), y.data(), points_, 0, 0);
  grapher_->setAxisTitles(energy ? tr("Energy [keV]") : tr("Channel"), tr("Counts"), 0);
  grapher_->setXScaleAuto(0);
  grapher_->setYScaleAuto(0);
  update();
}

void SpectrumPlotWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  grapher_->draw(&p, width(), height());
}
