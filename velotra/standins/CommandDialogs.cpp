#include "CommandDialogs.h"

#include <QDate>

#include "LogBook.h"
#include "NotAvailable.h"
#include "VelotraSettings.h"

PreferenceDialog::PreferenceDialog(QWidget* parent, uint32_t, uint32_t, uint32_t, QWidget* view)
    : QDialog(parent), view_(view) {
  makeNotAvailableDialog(this, "PreferenceDialog", tr("Preferences"));
  setModal(true);
}

DetectorSearch::DetectorSearch(QWidget* parent, bool) : QDialog(parent) {
  makeNotAvailableDialog(this, "DetectorSearch", tr("Connect"));
  setAttribute(Qt::WA_DeleteOnClose);
}

FilesBrowser::FilesBrowser(QWidget* parent, const QStringList& list) : QDialog(parent), files(list) {
  makeNotAvailableDialog(this, "FilesBrowser", tr("Files analysis browser"));
}
