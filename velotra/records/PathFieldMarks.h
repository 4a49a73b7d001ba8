// The mark a path field carries: red text (every colour group) when it
// names no existing file. Validations read the mark, so a field keeps the
// verdict of its last check.
#pragma once

#include <QString>

class QLineEdit;
class QWidget;

void setRedText(QWidget* widget, bool red);
bool hasRedText(const QWidget* widget);
// Checks that the trimmed text names an existing file, sets the mark and
// the tool tip for that verdict, and returns it.
bool markPathField(QLineEdit* field, const QString& validTip, const QString& invalidTip);
// Marks the field invalid for another reason.
void setPathFieldInvalid(QLineEdit* field, const QString& tip);
