// What the files browser shows of one stored document: one cell per
// parameter, named by its group and leaf (the document format's tag names),
// with the text the table shows and the typed value the statistics and the
// chart use. Read through the document API only; the document is not
// changed but for the peak count each ROI keeps.
#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

struct BrowserCell {
  QString group;  // empty for FILE and DATETIME, which sit at the root
  QString leaf;
  QString text;
  // A number, date-time, truth value or text. A value that is missing
  // (red, or a quantity the document could not give) holds nothing, so no
  // statistic mistakes a stand-in -1 or 0 for a measurement.
  QVariant value;
  bool red = false;
  QString toolTip;
  // "GROUP_-_LEAF", or the leaf alone at the root.
  QString key() const;
};

// The separator of a key's group and leaf.
extern const char kBrowserKeySeparator[];

// Every cell of one document in table order: the fixed parameters, then
// per peak, then per ROI. Of two peaks with one label the first is kept
// (its cells say so in their tool tip): one column cannot hold both.
QVector<BrowserCell> readDocumentCells(void* doc);
