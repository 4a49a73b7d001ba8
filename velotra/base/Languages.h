// The program's languages: every catalogue kept in translations/, and the
// ones the program offers. A language is offered only once its catalogue
// translates every text of the program, so that a user never sees menus and
// dialogs in two languages; the catalogue test holds each offered one to
// that. Everything that lists or loads a language asks here.
#pragma once

#include <QList>
#include <QString>

struct ProgramLanguage {
  const char* text;       // the name shown, translated in the context "QObject"
  const char* catalogue;  // the catalogue file, as the language setting stores it
};

// "TOVRIN_en.qm": the language the sources are written in; it needs no
// catalogue and no translator.
extern const char* const kSourceLanguageCatalogue;

// Every catalogue the program has, in the order the preferences list them.
const QList<ProgramLanguage>& knownLanguages();
// Those the program offers, in the same order; English is always first.
const QList<ProgramLanguage>& offeredLanguages();
bool isOfferedLanguage(const QString& catalogue);
// The catalogue to load for a stored language setting: the setting when it
// is offered, else the source language.
QString effectiveLanguage(const QString& stored);
