// The red text that marks an input field as not valid, shared by the
// records dialogs: code that later reads a form treats a red field as
// invalid, so marking and testing go through the same two helpers.
#pragma once

#include <QString>

class QWidget;

void markFieldRed(QWidget* field, bool red);
bool isFieldRed(const QWidget* field);
// Rich text in red, as the run logs show failures.
QString redHtml(const QString& html);
