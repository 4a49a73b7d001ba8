/*
 * Finds a dialog's widgets by object name, sets or reads them as a user would, and compares
 * settings with expected values. The concrete Qt class of a widget decides how setWidget fills it
 * and how shows reads it, and sameValue picks its comparison from the type of the expected value.
 * The INI file is also read directly, without VelotraSettings, to see which keys it really holds.
 */
#include "support_preferences.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "IconsColours.h"
#include "Prompts.h"
#include "VelotraSettings.h"

namespace prefs_test {

QWidget* widget(QDialog* dialog, const QString& name) {
  auto* w = dialog->findChild<QWidget*>(name);
  if (!w) qWarning("no widget %s", qPrintable(name));
  return w;
}

namespace {
// Makes the tab holding w current, as the user would before clicking in it.
void showTabOf(QWidget* w) {
  // The walk goes on up to the dialog after a hit, so with nested tab widgets the inner page is
  // made current and then the outer one. A tab's page is the direct child of the QStackedWidget
  // inside the QTabWidget, which is why both parents are tested.
  for (QWidget* p = w; p && p->parentWidget(); p = p->parentWidget()) {
    auto* stack = qobject_cast<QStackedWidget*>(p->parentWidget());
    if (stack && qobject_cast<QTabWidget*>(stack->parentWidget()))
      qobject_cast<QTabWidget*>(stack->parentWidget())->setCurrentWidget(p);
  }
}

// Matches an item's data, not its text, first as a variant and then as a string, so data 15 is
// also found by "15". The first match wins; -1 means there is none.
int rowOfData(QComboBox* c, const QVariant& v) {
  for (int i = 0; i < c->count(); ++i)
    if (c->itemData(i) == v || c->itemData(i).toString() == v.toString()) return i;
  return -1;
}
}  // namespace

void setWidget(QDialog* dialog, ScriptedPrompts& prompts, const QString& name,
               const QVariant& value) {
  QWidget* w = widget(dialog, name);
  QVERIFY2(w, qPrintable(name));
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    const int row = rowOfData(c, value);
    QVERIFY2(row >= 0, qPrintable(name + " has no item " + value.toString()));
    c->setCurrentIndex(row);
  } else if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) {
    d->setValue(value.toDouble());
  } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
    s->setValue(value.toInt());
  } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
    b->setChecked(value.toBool());
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setChecked(value.toBool());
  } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
    // The value is not looked at: the caller names the button that stands for it.
    r->setChecked(true);
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(value.toString());
  } else if (auto* t = qobject_cast<QToolButton*>(w)) {
    showTabOf(t);
    // The answer is queued before the click, because click() runs the connected slots before it
    // returns.
    prompts.pushText(value.value<QColor>().name());
    t->click();
  } else if (auto* p = qobject_cast<QPushButton*>(w)) {
    prompts.pushText(value.toString());  // the logo chooser
    p->click();
  } else {
    QFAIL(qPrintable("cannot set " + name));
  }
}

bool shows(QDialog* dialog, const QString& name, const QVariant& value, QString* seen) {
  QWidget* w = widget(dialog, name);
  if (!w) return false;
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    *seen = c->currentData().toString();
    return sameValue(c->currentData(), value);
  }
  if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) {
    *seen = QString::number(d->value());
    return qFuzzyCompare(d->value(), value.toDouble());
  }
  if (auto* s = qobject_cast<QSpinBox*>(w)) {
    *seen = QString::number(s->value());
    return s->value() == value.toInt();
  }
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->isChecked() == value.toBool();
  if (auto* r = qobject_cast<QRadioButton*>(w)) return r->isChecked();
  // Check boxes are read here. A checkable tool button would be too, so a colour button reaches
  // its style test below only while it is not checkable.
  if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable())
    return b->isChecked() == value.toBool();
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    *seen = e->text();
    return e->text() == value.toString();
  }
  if (auto* t = qobject_cast<QToolButton*>(w)) {
    *seen = t->styleSheet();
    const QColor c = value.value<QColor>();
    return t->styleSheet() == QStringLiteral("background-color: %1; color: %2")
                                  .arg(c.name(), contrastTextColorName(c));
  }
  if (qobject_cast<QPushButton*>(w)) return true;  // the logo: its path is the key's value
  return false;
}

bool sameValue(const QVariant& stored, const QVariant& expected) {
  // An INI file hands values back as text, so the stored side is converted to the expected type.
  // The isValid() tests keep an unset key from passing as false or as an empty string.
  switch (static_cast<int>(expected.type())) {
    case QVariant::Color: return storedColour(stored, QColor()) == expected.value<QColor>();
    case QVariant::Bool: return stored.isValid() && stored.toBool() == expected.toBool();
    case QVariant::Double:
      // qFuzzyCompare is relative; adding 1 to both sides gives it a usable tolerance near zero,
      // so 1e-14 passes against 0.0.
      return stored.isValid() && qFuzzyCompare(stored.toDouble() + 1, expected.toDouble() + 1);
    case QVariant::Int: {
      bool ok = false;
      return stored.toInt(&ok) == expected.toInt() && ok;
    }
    default: return stored.isValid() && stored.toString() == expected.toString();
  }
}

QString settingsFile() {
  return QSettings(QString::fromLatin1(VelotraSettings::kOrganisation),
                   QString::fromLatin1(VelotraSettings::kApplication))
      .fileName();
}

int occurrences(const QString& key) {
  QSettings raw(settingsFile(), QSettings::IniFormat);
  int n = 0;
  for (const QString& k : raw.allKeys())
    if (k.compare(key, Qt::CaseInsensitive) == 0) ++n;
  return n;
}

QVariantMap storedWithoutGeometry() {
  QSettings raw(settingsFile(), QSettings::IniFormat);
  QVariantMap all;
  for (const QString& k : raw.allKeys())
    if (k.compare(QLatin1String("preferences/preferencedialog/geometry"), Qt::CaseInsensitive) != 0)
      all.insert(k, raw.value(k));
  return all;
}

void clearSettings() {
  VelotraSettings s;
  // Removing a group takes the keys below it along; keys outside any group need the second loop.
  for (const QString& k : s.childGroups()) s.remove(k);
  for (const QString& k : s.childKeys()) s.remove(k);
  s.sync();
}

void press(QDialog* dialog, int standardButton) {
  auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QVERIFY(box);
  QPushButton* b = box->button(QDialogButtonBox::StandardButton(standardButton));
  QVERIFY(b);
  // click() does nothing on a disabled button, which frameSignalsAndGeometry relies on for Apply.
  b->click();
}

}  // namespace prefs_test
