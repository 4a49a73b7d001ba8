// The plot as a report of an unattended run shows it: nobody looked at the
// plot during the run, so it is drawn afresh from the analysed document.
#include "SpectrumPlotWidget.h"
#include "gx.h"

void SpectrumPlotWidget::showAnalysedDocument(void* h) {
  if (!h) return;
  setDocument(h);
  CGrapher& g = *plotGrapher;
  // In keV where the document is calibrated, whatever the last user of
  // the settings preferred.
  preferredXUnit = 1;
  changeXAxisUnit(h, shownXUnit(h, 1));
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
