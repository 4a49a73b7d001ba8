#include "Languages.h"

#include <QtGlobal>
#include <algorithm>

const char* const kSourceLanguageCatalogue = "TOVRIN_en.qm";

const QList<ProgramLanguage>& knownLanguages() {
  static const QList<ProgramLanguage> all{
      {QT_TRANSLATE_NOOP("QObject", "Default (English)"), "TOVRIN_en.qm"},
      {QT_TRANSLATE_NOOP("QObject", "Chinese"), "TOVRIN_zh_CN.qm"},
      {QT_TRANSLATE_NOOP("QObject", "French"), "TOVRIN_fr.qm"},
      {QT_TRANSLATE_NOOP("QObject", "Italian"), "TOVRIN_it.qm"},
      {QT_TRANSLATE_NOOP("QObject", "Nederlands"), "TOVRIN_nl.qm"},
      {QT_TRANSLATE_NOOP("QObject", "Russian"), "TOVRIN_ru.qm"},
      {QT_TRANSLATE_NOOP("QObject", "Spanish"), "TOVRIN_es.qm"},
  };
  return all;
}

// The one list of offered catalogues. The others translate only a part of
// the program's texts, which grow every day: add one here only when the
// catalogue test passes with it.
const QList<ProgramLanguage>& offeredLanguages() {
  static const QList<ProgramLanguage> offered = [] {
    const QStringList catalogues{QLatin1String(kSourceLanguageCatalogue)};
    QList<ProgramLanguage> list;
    for (const ProgramLanguage& l : knownLanguages())
      if (catalogues.contains(QLatin1String(l.catalogue))) list << l;
    return list;
  }();
  return offered;
}

bool isOfferedLanguage(const QString& catalogue) {
  const QList<ProgramLanguage>& offered = offeredLanguages();
  return std::any_of(offered.begin(), offered.end(), [&](const ProgramLanguage& l) {
    return catalogue == QLatin1String(l.catalogue);
  });
}

QString effectiveLanguage(const QString& stored) {
  return isOfferedLanguage(stored) ? stored : QString::fromLatin1(kSourceLanguageCatalogue);
}
