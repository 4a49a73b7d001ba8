// The fit of a document's ROIs. These functions touch nothing but the
// document they are given, so the view's members and the fitting thread
// both run them.
#pragma once

#include <vector>

// Fits one ROI, adding each fitted peak's curve to buffer (one value per
// channel of the spectrum); true when the fit ran.
bool fitRoiOf(void* doc, void* roi, std::vector<double>& buffer);

// Fits every ROI, applies the reference correction and stores the fitted
// spectrum; false when the document has no channels or no ROIs. The counts
// say how many ROIs there were and how many of them could be fitted.
struct RoiFitCount {
  int rois = 0;
  int fitted = 0;
};
bool fitAllRoisOf(void* doc, RoiFitCount* count);
