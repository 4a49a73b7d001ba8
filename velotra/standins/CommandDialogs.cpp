#include "CommandDialogs.h"

#include <QDate>

#include "LogBook.h"
#include "VelotraSettings.h"

PreferenceDialog::PreferenceDialog(QWidget* parent, uint32_t, uint32_t, uint32_t, QWidget* view)
    : QDialog(parent), view_(view) {
  setObjectName(QStringLiteral("PreferenceDialog"));
  setModal(true);
}

DetectorSearch::DetectorSearch(QWidget* parent, bool) : QDialog(parent) {
  setObjectName(QStringLiteral("DetectorSearch"));
  setAttribute(Qt::WA_DeleteOnClose);
}

QualityAssurance::QualityAssurance(QWidget* parent, void*, const stUserData&, bool editor)
    : QDialog(parent), editorMode(editor) {
  setObjectName(QStringLiteral("QualityAssurance"));
  setWindowTitle(editor ? tr("QA/QC editor") : tr("QA/QC schedule alert"));
}

bool QualityAssurance::hasDueEntries() const {
  VelotraSettings settings;
  const QVariantMap timers = settings.value(QStringLiteral("preferences/qualityassurance/timers")).toMap();
  for (const QVariant& due : timers)
    if (due.toDate().isValid() && due.toDate() <= QDate::currentDate()) return true;
  return false;
}

FilesBrowser::FilesBrowser(QWidget* parent, const QStringList& list) : QDialog(parent), files(list) {
  setObjectName(QStringLiteral("FilesBrowser"));
}
