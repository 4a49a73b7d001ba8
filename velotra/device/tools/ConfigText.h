// The device configuration text as the editor shows and uploads it: rows
// of name and value taken from the text, the check of one edited value,
// the ROI rows that follow the ROI count, and the text an upload sends.
// Everything here works on texts; only the device-model check of a value
// asks a board.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

namespace VARN {

class Board;

struct ConfigRow {
  QString name, value;
};

struct ConfigRows {
  QVector<ConfigRow> rows;
  int roiCount = -1;  // from the "NROIs" row; -1 without one
};

// The shown rows of a text: parameter lines from the first "FacilityCode"
// name on up to the line holding "$END", comments and markers left out,
// the plain names in their order and then the CH_/HV/ENERGY/ROI names
// sorted.
ConfigRows configRows(const QString& text);

struct ValueCheck {
  bool accepted = false;
  QString value;    // what the cell shows when accepted (blanks removed, path fixed)
  QString notice;   // a notice to show even when accepted (the fixed path)
  QString refusal;  // the message when refused
};

// Checks an edited value. nroisCell: the value cell of the first row whose
// name contains "NROIs", or a null text when there is none. board: the
// device-model check of the names no rule of its own covers (null: none).
ValueCheck checkConfigValue(const QString& name, const QString& typed, const QString& nroisCell,
                            Board* board, int listsMax);

// A whole configuration text, as a file brings it, checked row by row as
// the editor checks an edited value: the first refusal, naming the row and
// its value; empty when every row may be uploaded.
QString checkConfigText(const QString& text, Board* board, int listsMax);

// The rows for ROIs from..to-1 ("ROIi_HIGH" 32767, "ROIi_LOW" 0).
QVector<ConfigRow> newRoiRows(int from, int to);
// True for a row of one ROI's limits: "ROI" then digits then "_".
bool isRoiLimitName(const QString& name);

struct ConfigUpload {
  QByteArray bytes;  // UTF-8, "\n" after every line
  QString refusal;   // why nothing may be sent, else empty
};

// The text an upload sends: the text as read with every row's line
// replaced by "name = value", rows that have no line (ROIs added) put
// before "$END", and nothing after it. Refused when it is longer than max
// bytes: the device would cut it, mid-character or before its end.
ConfigUpload configUpload(const QString& textAsRead, const QVector<ConfigRow>& rows, int max);

}  // namespace VARN
