// What the result sections share: the translation context, the section
// head, the uncertainty sentence and the cell patterns. Sections collect
// fragments in line lists and join them with line feeds.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "ResultSections.h"

namespace reports {

// The view's translation context.
struct ViewText {
  Q_DECLARE_TR_FUNCTIONS(TovrinSplitWidget)
};

// The section can read its document: there is one, and it is not with the
// fitting thread.
inline bool readable(const ReportContext& c) { return c.document && !(c.busy && c.busy()); }

// Document texts placed into HTML.
inline QString esc(const QString& text) { return text.toHtmlEscaped(); }
inline QString quoted(const QString& text) {
  return QLatin1Char('"') + esc(text) + QLatin1Char('"');
}

inline QString joined(const QStringList& lines) { return lines.join(QLatin1Char('\n')); }
inline QString joined(const QStringList& a, const QStringList& b) { return joined(a + b); }

// A head cell; the closing may carry the unit: "<br>[keV]</th>".
inline QString th(const QString& text, const QString& closing = QStringLiteral("</th>")) {
  return QStringLiteral("<th>") + text + closing;
}

// "<h2>title</h2>" and the rule under it.
void appendHead(QStringList* lines, const QString& title);
// "<br>All uncertainties are reported at <b>k sigma</b>."
QString uncertaintySentence(double k);

// The red double dash of a missing or invalid value.
extern const QString kMissingCell;

// "<td> %L1 &plusmn; %L2 </td>": the value with field width `width`, the
// uncertainty with -width, both in format `fmt` with `prec` decimals.
QString pairCell(double value, double uncertainty, char fmt, int prec, int width);
// The same numbers without the cell, "%L1 &plusmn; %L2".
QString pairText(double value, double uncertainty, char fmt, int prec, int width);
// One localised number, field width 0: "%L1".
QString number(double value, char fmt, int prec);
// The same number in a cell: "<td>%L1</td>".
QString numberCell(double value, char fmt, int prec);

// Every `from` in the text replaced by `to`, as QString::replace does it,
// without the searcher QString::replace sets up for every call: a report
// shades a row's every cell.
void replaceEvery(QString* text, QLatin1String from, QStringView to);

// Every "<td>" of the row opens with the background colour.
void shadeRow(QStringList* row, const QString& colour);

// Settings rows: "<tr>", label cell, value cell, "</tr>".
void appendWeightedRow(QStringList* lines, const QString& label, const QString& value);
void appendPlainRow(QStringList* lines, const QString& label, const QString& value);

// "<br>NOTE: ... loaded from file \"name\"" and "<br />".
void appendFileNote(QStringList* lines, const QString& note, const QString& fileName);

// A count of channels: "5 channels", "1 channel".
QString channelsText(int count);

}  // namespace reports
