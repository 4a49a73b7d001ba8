#include "CommandDialogs.h"

#include <QDate>

#include "LogBook.h"
#include "VelotraSettings.h"

DetectorSearch::DetectorSearch(QWidget* parent, bool) : QDialog(parent) {
  setObjectName(QStringLiteral("DetectorSearch"));
  setAttribute(Qt::WA_DeleteOnClose);
}

FilesBrowser::FilesBrowser(QWidget* parent, const QStringList& list) : QDialog(parent), files(list) {
  setObjectName(QStringLiteral("FilesBrowser"));
}
