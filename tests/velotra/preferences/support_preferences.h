// What the preferences tests share: a dialog's widgets by name, setting a
// widget as the user does, and the settings file itself.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <QVariant>

class QWidget;
class ScriptedPrompts;

namespace prefs_test {

// The child of the dialog with that object name (a test failure when there is none).
QWidget* widget(QDialog* dialog, const QString& name);
template <class T>
T* child(QDialog* dialog, const QString& name) {
  return qobject_cast<T*>(widget(dialog, name));
}

// Sets a widget to a value as the user would: a list item by its data, a
// number, a check, a text; a colour button by clicking it and answering the
// colour dialog (its tab made current first); a radio button is checked.
void setWidget(QDialog* dialog, ScriptedPrompts& prompts, const QString& name,
               const QVariant& value);
// True when the widget shows the value (a colour button by its style).
bool shows(QDialog* dialog, const QString& name, const QVariant& value, QString* seen);

// A stored value equals the expected one, by the expected value's type.
bool sameValue(const QVariant& stored, const QVariant& expected);

// The user's settings file, and how often a key (whatever its case) is in it.
QString settingsFile();
int occurrences(const QString& key);
// Every key and value of the file but the dialog's geometry.
QVariantMap storedWithoutGeometry();
void clearSettings();

// Presses a button of the dialog's button box.
void press(QDialog* dialog, int standardButton);

}  // namespace prefs_test
