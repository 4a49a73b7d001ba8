// Stand-in for the energy and FWHM calibration dialog: the constructor,
// members and signals the main window uses, an empty modeless dialog; the
// calibration pieces replace it.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include "HarlinRecords.h"

class QMdiSubWindow;

class EnergyCalibrationDialog : public QDialog {
  Q_OBJECT
 public:
  // The document pointer stays null until a handle is stored; callers of document() have to expect
  // that.
  EnergyCalibrationDialog(void* gxHandle, QWidget* parent = nullptr);
  void setDocument(void* gxHandle, const QString& title, int windows);
  void* document() const { return gxHandle_; }
  // Nothing is asked of the user; the call is only counted.
  void confirmChangesOnSwitch() { ++confirmations; }
  void setWindowsList(const QList<QMdiSubWindow*>& windows, bool forRois);
  void resendNUKLines() { ++resends; }
  void setChannelFromCursor(int channel) { lastChannel = channel; }
  void updateLocale() {}
  int confirmations = 0;
  int resends = 0;
  // -1 means that no cursor channel has arrived yet, since 0 is a usable channel number.
  int lastChannel = -1;
  int windowsListed = -1;

 signals:
  void updateEnergyCalibration(stDataHolder offset, stDataHolder slope, stDataHolder quad, bool toAll, bool manual);
  void updateFwhmCalib(stDataHolder f0, stDataHolder f1, stDataHolder f2, stDataHolder t0, stDataHolder t1,
                       stDataHolder t2, bool toAll);
  void getWindowsList(bool forRois);
  void closing();
  // The label is a non-const reference, so a directly connected slot can write text back into the
  // emitter's string; a queued connection cannot carry such an argument.
  void addNUKLine(double channel, double energy, QString& label, double intensity);
  void highLightNUKLine(double energy, QString label, bool state);
  void highLightNUKLineFromEnCal(double energy, QString label, bool state);
  void removeNUKLines();
  void sendLogBookInsertToMW(int iActionId, QString strComments);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Held as an untyped pointer and handed out unchanged by document().
  void* gxHandle_ = nullptr;
};
