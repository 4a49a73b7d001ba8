#include "ToolWindows.h"

#include <QFileInfo>

#include "EnergyCalibrationDialog.h"
#include "UsersDatabase.h"

namespace {
void name(QDialog* d, const char* objectName, const QString& title) {
  d->setObjectName(QLatin1String(objectName));
  d->setWindowTitle(title);
}
}  // namespace

EnergyCalibrationDialog::EnergyCalibrationDialog(void* gxHandle, QWidget* parent) : QDialog(parent), gxHandle_(gxHandle) {
  name(this, "EnergyCalibrationDialog", tr("Energy and FWHM calibration"));
}

void EnergyCalibrationDialog::setDocument(void* gxHandle, const QString& title, int) {
  gxHandle_ = gxHandle;
  setWindowTitle(tr("Energy and FWHM calibration") + QStringLiteral(" - ") + title);
}

void EnergyCalibrationDialog::setWindowsList(const QList<QMdiSubWindow*>& windows, bool) {
  windowsListed = windows.size();
}

void EnergyCalibrationDialog::closeEvent(QCloseEvent* event) {
  emit closing();
  QDialog::closeEvent(event);
}

EfficiencyCalibrationDialog::EfficiencyCalibrationDialog(void* gxHandle, QWidget* parent)
    : QDialog(parent), gxHandle_(gxHandle) {
  name(this, "EfficiencyCalibrationDialog", tr("Efficiency calibration"));
  setAttribute(Qt::WA_DeleteOnClose);
}

dialogCertificates::dialogCertificates(void*, QWidget* parent) : QDialog(parent) {
  name(this, "dialogCertificates", tr("Certificates"));
}

void dialogCertificates::setDocument(void*, const QString& title) { setWindowTitle(title); }

BatchAnalysisDialog::BatchAnalysisDialog(QWidget* parent) : QDialog(parent) {
  name(this, "BatchAnalysisDialog", tr("File batch analysis"));
}

DialogUserManager::DialogUserManager(QWidget* parent) : QDialog(parent) {
  name(this, "DialogUserManager", tr("Users manager"));
}

// The manager opens the users database that sign-in uses; without it there
// is nothing to manage.
bool DialogUserManager::openDatabase() { return QFileInfo::exists(usersDatabasePath()); }

DialogSessionManager::DialogSessionManager(QWidget* parent) : QDialog(parent) {
  name(this, "DialogSessionManager", tr("Session manager"));
}
