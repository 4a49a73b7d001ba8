/*
 * The red text colour in a field's palette is itself the invalid mark, set or cleared by one
 * helper and read back by the other; the rest formats run logs and their progress bar.
 */
#include "FieldMarks.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QPalette>
#include <QWidget>

void markFieldRed(QWidget* field, bool red) {
  if (!red) {
    field->setPalette(QPalette());
    return;
  }
  QPalette p = field->palette();
  // isFieldRed reads the current colour group, so a disabled or inactive field needs the brush
  // too.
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

QString runLogStamp(const QDateTime& t) {
  return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

const char* const kRunProgressStyle =
    "QProgressBar::chunk { background: qlineargradient(x1: 0, x2: 1, stop:0 red, stop:0.8 red, "
    "stop:1 transparent); }";
