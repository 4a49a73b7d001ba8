// The plot as a report of an unattended run shows it: nobody looked at the
// plot during the run, so it is drawn afresh from the analysed document.
#include "SpectrumPlotWidget.h"
#include "gx.h"

void SpectrumPlotWidget::showAnalysedDocument(void* h) {
  if (!h) return;
  setDocument(h);
  CGrapher& g = *plotGrapher;
  bool calibrated = false;
  if (!mcsMode && gxCALEnIsDone(h, &calibrated, nullptr) == 0 && calibrated && xUnit != 1) {
    g.setXaxisType(CGrapher::XA_Scientific, 0);
    g.setXAxisTitle(QObject::tr("Energy [keV]"), 0);
    g.setXAxisFixPrecsion(1, 0);
    g.setXAxisDataFactor(1000, 0);
    xUnit = 1;
  }
  resetXScale(h);
  fullSpectrumView = true;
  workingRegionView = false;
  // The plot's curves scale it already where they scale themselves.
  yRescaledFor = nullptr;
  updatePlot(h);
  if (yRescaledFor != h) rescaleY(h);
  bool fitted = false;
  if (gxDOCGetFitIsDone(h, &fitted) != 0) fitted = false;
  setResidualsGraph(fitted && !mcsMode);
  g.replot(-1);
}
