#include "CommandDialogs.h"

#include <QDate>

#include "LogBook.h"
#include "VelotraSettings.h"

PreferenceDialog::PreferenceDialog(QWidget* parent, uint32_t, uint32_t, uint32_t, QWidget* view)
    : QDialog(parent), view_(view) {
  setObjectName(QStringLiteral("PreferenceDialog"));
  setModal(true);
}
