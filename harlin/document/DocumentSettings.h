// The preferences a document reads when it is made and while it analyses.
// They are read from the user's store again only when its stamp changed:
// a run over many spectra makes and analyses a document for each, and one
// look into the store costs more than an empty document.
#pragma once

#include <QLocale>

namespace harlin {

struct DocumentSettings {
  QLocale locale = QLocale::c();
  int activityUnit = 0;
  int massUnit = 0;
  int defaultDetector = 1;
  double mdaFwhmFactor = 2.5;
  int roiCentroidMethod = 0;  // the program's methods, counted from 0
};

// The values as the store holds them now; safe from any thread.
DocumentSettings documentSettings();

// The values as documentSettings() gave them last (read now when it never
// did): the parts of one document, made together, take them from one look
// at the store.
DocumentSettings documentSettingsAsRead();

}  // namespace harlin
