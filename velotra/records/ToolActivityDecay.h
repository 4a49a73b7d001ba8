// The activity decay calculator: one decay branch of a library nuclide, a
// reference activity with its uncertainty and date, and the activity at
// another moment, recomputed on every change.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <memory>

class cNukeLib;
namespace Ui {
class ToolActivityDecay;
}

class ToolActivityDecay : public QDialog {
  Q_OBJECT
 public:
  // The library is used only while the constructor fills the nuclide list.
  explicit ToolActivityDecay(cNukeLib* nukeLib, QWidget* parent = nullptr);
  ~ToolActivityDecay() override;

  void setDocumentDates(const QDateTime& sample, const QDateTime& measurement);
  bool hasDocumentDates() const {
    return sampleDateTime.isValid() && measurementDateTime.isValid();
  }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void initControls();
  void compute();
  void referenceChanged(const QDateTime& reference);
  void nuclideChosen(int index);
  void nuclideTyped();
  void tellLater(const QString& text);

  std::unique_ptr<Ui::ToolActivityDecay> ui;
  cNukeLib* nukeLib = nullptr;
  QDateTime sampleDateTime;
  QDateTime measurementDateTime;
};

// The decayed value as the tool shows it: a mantissa with three decimals
// and the exponent of the value ("(5.000 ± 0.502)E+02", "1.234E-03"; an
// exponent of 0 is left out with the parentheses). The uncertainty is
// rounded up by half a unit of its last decimal.
QString decayResultText(double value, double uncertainty);
