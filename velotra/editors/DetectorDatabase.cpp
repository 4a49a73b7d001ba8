// The detector editor's side of the shared detector database: the record
// written on "Save", the completer of stored names and the loading of a
// stored detector by name.
#include <QCompleter>
#include <QStringListModel>

#include "DataFiles.h"
#include "DetectorDialog.h"
#include "FileKinds.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "XmlReaders.h"
#include "gx.h"
#include "ui_DetectorDialog.h"

bool DetectorDialog::updateDetectorsDatabase() {
  databaseError_.clear();
  editors::DetectorRecord r;
  CDetector::detCert cert;
  // What the database gets is what the document now holds.
  if (!doc ||
      gxDETGetDetectorData(doc, &r.type, &r.name, &r.crystal, &r.serial, &r.model, &r.manufacturer,
                           &r.comments) != 0 ||
      gxDETGetDetectorCertificate(doc, &cert) != 0) {
    databaseError_ = tr("The document's detector could not be read.");
    return false;
  }
  r.biasVoltage = cert.biasVoltage;
  r.cryostatModel = cert.cryostatModel;
  r.date = cert.date;
  r.referenceDocument = cert.referenceDocument;
  r.resolutionPoints = cert.resolutionPoints;
  return editors::writeDetectorRecord(databasePath_, r, &databaseError_);
}

void DetectorDialog::initDetectorCompleter() {
  const QStringList names = getIDsFromDataFile(kDetectorData, databasePath_);
  completer_ = new QCompleter(names, this);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  ui->lineEditDetName->setCompleter(completer_);
  connect(completer_, QOverload<const QString&>::of(&QCompleter::activated), this,
          &DetectorDialog::loadDetectorFromDatabase);
}

void DetectorDialog::loadDetectorFromDatabase(const QString& name) {
  void* scratch = createEmptyDocument();
  if (!scratch) return;
  // Every number of the database's records in its range, or the reason.
  const int code = gxDETSetDetectorName(scratch, name) == 0
                       ? gxReadGXMLChecked(scratch, databasePath_, GXML_READ_NAMED_DETECTOR)
                       : -1;
  if (code == 0) {
    loadDetectorFromDoc(scratch);
  } else if (code == -303) {
    QString reason;
    gxGetLastMessage(scratch, &reason);
    prompts().warning(this, QString(),
                      tr("The detector %1 of the detector database was not taken:").arg(name) +
                          QStringLiteral("\n\n") + reason);
  }
  gxDelHarlin(&scratch);
}
