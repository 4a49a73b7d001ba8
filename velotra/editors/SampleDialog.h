// The editor of a document's sample: identification, category and type,
// mass and volume with their uncertainties and display units (the density
// follows), and the material with its composition, which the shared
// materials list remembers by name. Ok checks the whole record on a scratch
// document before it writes any of it.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QStringList>
#include <memory>

#include "DocumentState.h"

namespace Ui {
class dialogSampleEdit;
}
class QCompleter;
class QComboBox;
class QLineEdit;

class dialogSampleEdit : public QDialog {
  Q_OBJECT
 public:
  // document: borrowed; state: asked before Ok or Reset writes.
  dialogSampleEdit(void* document, QWidget* parent = nullptr,
                   velotra::DocumentState* state = nullptr);
  ~dialogSampleEdit() override;

  // Writes the form into the document; false with the reasons in *messages
  // (none when the user declined to update a listed material). On false the
  // document holds the sample it held before.
  bool applySampleData(void* document, QStringList* messages);

  // Material half.
  void setupMaterialCompleter();
  int loadMaterialFromList(const QString& name);
  void readMaterial(void* document);
  bool checkComposition();
  bool saveMaterialToList();
  QString compositionToolTip() const;
  QString materialsPath() const { return materialsPath_; }
  QCompleter* materialCompleter() const { return completer_; }
  bool compositionModified() const { return compositionModified_; }

  // The stored numbers, in grams and cubic centimetres.
  double storedMass() const { return mass_; }
  double storedMassUncertainty() const { return massUnc_; }
  double storedVolume() const { return volume_; }
  double storedVolumeUncertainty() const { return volumeUnc_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void massEdited();
  void massUncertaintyEdited();
  void massUnitChanged();
  void volumeEdited();
  void volumeUncertaintyEdited();
  void volumeUnitChanged();
  void compositionEdited();
  void sampleTypeChanged();
  void acceptSampleData();
  void resetSampleData();

 private:
  void connectSignals();
  void readSampleData();
  // One pass of the writes; the question about a listed material is asked
  // only when ask is set.
  bool writeSample(void* document, QStringList* messages, bool ask);
  double edited(QLineEdit* field, const QComboBox* units, bool mass);
  void showNumber(QLineEdit* field, double value);

  // The sample as the document held it when the editor opened.
  struct Snapshot {
    QString id, op, material, composition;
    QDateTime date;
    int category = 0, type = 0, massUnit = 0, volumeUnit = 0;
    double mass = 0, massUnc = 0, volume = 0, volumeUnc = 0, density = 0, densityUnc = 0;
  };
  Snapshot readSnapshot(void* document) const;
  void restore(void* document, const Snapshot& s) const;

  std::unique_ptr<Ui::dialogSampleEdit> ui;
  void* doc = nullptr;
  velotra::DocumentState* state_ = nullptr;
  double mass_ = 0, massUnc_ = 0, volume_ = 0, volumeUnc_ = 0;
  QString materialsPath_;
  QCompleter* completer_ = nullptr;
  QStringList materialNames_;
  bool compositionModified_ = false;
};
