/*
 * Keeps a field's verdict in its palette: markPathField tests the file and calls setRedText, and
 * hasRedText reads the result back from the text colour.
 */
#include "PathFieldMarks.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPalette>

void setRedText(QWidget* widget, bool red) {
  if (!red) {
    // A default palette drops the widget's own colours, so it inherits them again.
    widget->setPalette(QPalette());
    return;
  }
  QPalette p = widget->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    p.setBrush(g, QPalette::Text, QBrush(Qt::red, Qt::SolidPattern));
  widget->setPalette(p);
}

bool hasRedText(const QWidget* widget) {
  // Reads the current colour group, which works because setRedText paints all three.
  return widget->palette().color(QPalette::Text) == QColor(Qt::red);
}

bool markPathField(QLineEdit* field, const QString& validTip, const QString& invalidTip) {
  const QString text = field->text().trimmed();
  const QFileInfo info(text);
  const bool valid = !text.isEmpty() && info.isFile() && !info.fileName().isEmpty();
  setRedText(field, !valid);
  field->setToolTip(valid ? validTip : invalidTip);
  return valid;
}

void setPathFieldInvalid(QLineEdit* field, const QString& tip) {
  setRedText(field, true);
  field->setToolTip(tip);
}
