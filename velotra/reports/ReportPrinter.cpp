/*
 * Carries the page set-up from one print to the next through three settings keys: one function
 * applies them to a printer, the other writes them from a layout, so key names, number codes and
 * margin order must agree in both.
 */
#include "ReportPrinter.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QVariantList>

#include "VelotraSettings.h"

void setUpReportPrinter(QPrinter* printer) {
  VelotraSettings s;
  s.beginGroup(QStringLiteral("reports"));
  const int orientation = s.value(QStringLiteral("pageOrientation"), 0).toInt();
  printer->setPageOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
  const int size = s.value(QStringLiteral("pageSize"), 0).toInt();
  // Checked before the cast, since the stored number can be anything: -1 or the Custom id, which
  // names no dimensions, falls back to A4.
  const bool known = size >= 0 && size <= QPageSize::LastPageSize && size != QPageSize::Custom;
  printer->setPageSize(QPageSize(known ? static_cast<QPageSize::PageSizeId>(size) : QPageSize::A4));
  // A list of other than four numbers was not written by us: leave the margins.
  const QVariantList margins = s.value(QStringLiteral("margins")).toList();
  if (margins.size() == 4) {
    bool ok[4];
    const QMarginsF m(margins[0].toDouble(&ok[0]), margins[1].toDouble(&ok[1]), margins[2].toDouble(&ok[2]),
                      margins[3].toDouble(&ok[3]));
    // One entry that is not a number, as in 10, 10, x, 10, leaves all four margins unset.
    if (ok[0] && ok[1] && ok[2] && ok[3]) printer->setPageMargins(m, QPageLayout::Millimeter);
  }
  s.endGroup();
}

void storeReportPageLayout(const QPageLayout& layout) {
  VelotraSettings s;
  s.beginGroup(QStringLiteral("reports"));
  s.setValue(QStringLiteral("pageOrientation"), layout.orientation() == QPageLayout::Landscape ? 1 : 0);
  s.setValue(QStringLiteral("pageSize"), static_cast<int>(layout.pageSize().id()));
  // Converted from whatever unit the layout uses, because the reading side takes the numbers as
  // millimetres.
  const QMarginsF m = layout.margins(QPageLayout::Millimeter);
  s.setValue(QStringLiteral("margins"), QVariantList{m.left(), m.top(), m.right(), m.bottom()});
  s.endGroup();
}
