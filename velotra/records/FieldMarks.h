// The red text that marks an input field as not valid, shared by the
// records dialogs: code that later reads a form treats a red field as
// invalid, so marking and testing go through the same two helpers. And what
// the run logs of the batch and the sum of spectra share.
#pragma once

#include <QString>

class QDateTime;
class QWidget;

void markFieldRed(QWidget* field, bool red);
bool isFieldRed(const QWidget* field);
// Rich text in red, as the run logs show failures.
QString redHtml(const QString& html);
// "yyyy-MM-dd HH:mm:ss", as the run logs stamp their lines.
QString runLogStamp(const QDateTime& t);
// A run's progress bar: red, fading out at its end.
extern const char* const kRunProgressStyle;
