#include "FieldMarks.h"

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QWidget>

void markFieldRed(QWidget* field, bool red) {
  if (!red) {
    field->setPalette(QPalette());
    return;
  }
  QPalette p = field->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    p.setBrush(g, QPalette::Text, QBrush(Qt::red, Qt::SolidPattern));
  field->setPalette(p);
}

bool isFieldRed(const QWidget* field) {
  return field->palette().color(QPalette::Text) == QColor(Qt::red);
}

QString redHtml(const QString& html) {
  return QStringLiteral("<font color=red>") + html + QStringLiteral("</font>");
}
