// What a spectrum exchanged with other programs may lack or lose: a
// measurement start the file did not hold, and the parts of a document that
// a simpler format cannot keep.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

// The start as the program shows it, "unknown" where the document does not
// know it.
QString measurementStartText(const QDateTime& start, QLocale::FormatType format = QLocale::ShortFormat);
// The same in ISO form (yyyy-MM-ddTHH:mm:ss).
QString measurementStartIso(const QDateTime& start);

// True when the document's activities are decayed to the sample date while
// its measurement start is unknown: they cannot be computed.
bool activitiesNeedUnknownStart(void* doc);
// Why the document's activities cannot be decayed to its sample date (one
// before 1900 or after the measurement's start), or empty where they are
// not decayed to it or can be.
QString sampleDateRefusal(void* doc);

// What of the document a .txt or .zxml file would not hold, in the user's
// words, and of an .spe file the deviation pairs of its energy calibration;
// empty for other suffixes and where the file keeps it all.
QStringList exportLosses(void* doc, const QString& suffix);
