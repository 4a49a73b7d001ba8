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

ToolSumSpectra::ToolSumSpectra(QWidget* parent, void*) : QDialog(parent) {
  placeholder(this, QStringLiteral("ToolSumSpectra"), tr("Sum spectra"));
}

ToolActivityDecay::ToolActivityDecay(cNukeLib*, QWidget* parent) : QDialog(parent) {
  placeholder(this, QStringLiteral("ToolActivityDecay"), tr("Activity decay"));
}

void ToolActivityDecay::setDocumentDates(const QDateTime& sample, const QDateTime& stop) {
  sample_ = sample;
  stop_ = stop;
}
