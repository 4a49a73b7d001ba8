/*
 * Builds the placeholder look shared by docks: a translated title and a centred text. The dock
 * becomes the parent of the label, so the label is destroyed with it.
 */
#include "NotAvailable.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QLabel>

namespace {
QString notAvailableText() {
  return QCoreApplication::translate("NotAvailable",
                                     "This function is not available in this build.");
}

QLabel* textLabel(QWidget* parent) {
  auto* label = new QLabel(notAvailableText(), parent);
  label->setObjectName(QStringLiteral("notAvailableText"));
  label->setAlignment(Qt::AlignCenter);
  label->setMinimumWidth(320);
  // Together with the minimum width this lets longer translations wrap instead of being cut off.
  label->setWordWrap(true);
  return label;
}
}  // namespace

QString notAvailableTitle(const QString& name) {
  // For the name "Users" the title reads "Users - not available in this build".
  return QCoreApplication::translate("NotAvailable", "%1 - not available in this build").arg(name);
}

void makeNotAvailableDock(QDockWidget* dock, const char* objectName, const QString& name) {
  dock->setObjectName(QLatin1String(objectName));
  dock->setWindowTitle(notAvailableTitle(name));
  dock->setWidget(textLabel(dock));
}
