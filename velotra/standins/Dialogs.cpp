#include "Dialogs.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
void placeholder(QDialog* d, const QString& objectName, const QString& title) {
  d->setObjectName(objectName);
  d->setWindowTitle(title);
  auto* layout = new QVBoxLayout(d);
  layout->addWidget(new QLabel(QObject::tr("Not available in this build."), d));
}
}  // namespace

dialogNukeLib::dialogNukeLib(void*, cNukeLib*, QWidget* parent) : QDialog(parent) {
  placeholder(this, QStringLiteral("dialogNukeLib"), tr("Nuclide library"));
}
