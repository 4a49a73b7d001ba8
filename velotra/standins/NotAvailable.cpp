#include "NotAvailable.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QLabel>
#include <QVBoxLayout>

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
  label->setWordWrap(true);
  return label;
}
}  // namespace

QString notAvailableTitle(const QString& name) {
  return QCoreApplication::translate("NotAvailable", "%1 - not available in this build").arg(name);
}

void makeNotAvailableDialog(QDialog* dialog, const char* objectName, const QString& name) {
  dialog->setObjectName(QLatin1String(objectName));
  dialog->setWindowTitle(notAvailableTitle(name));
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(textLabel(dialog));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
}

void makeNotAvailableDock(QDockWidget* dock, const char* objectName, const QString& name) {
  dock->setObjectName(QLatin1String(objectName));
  dock->setWindowTitle(notAvailableTitle(name));
  dock->setWidget(textLabel(dock));
}
