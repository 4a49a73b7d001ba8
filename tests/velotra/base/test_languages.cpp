// The languages the program offers: each offered catalogue translates every
// text of the sources (lupdate over the sources, merged into a copy of the
// catalogue, may leave nothing unfinished), and a stored language that is
// not offered starts the program in English.
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "Languages.h"

namespace {

// The folders whose texts a user sees; the test runs in the source root.
const QStringList kSourceFolders{"velotra", "harlin", "sarvok",  "tessik",
                                 "grapher", "common", "platform"};

// The source texts a catalogue leaves untranslated, as "context: text":
// lupdate brings a copy of the catalogue up to date with the sources, so a
// text added since is there as unfinished. Texts the sources no longer hold
// are dropped. An empty list with ok false means lupdate did not run.
QStringList untranslatedTexts(const QString& catalogue, const QStringList& sources, bool* ok) {
  *ok = false;
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("check.ts"));
  if (!QFile::copy(catalogue, copy)) return {};
  QProcess lupdate;
  lupdate.start(
      QStringLiteral(VELOTRA_LUPDATE),
      QStringList{"-silent", "-no-obsolete", "-locations", "none", "-extensions", "cpp,h,ui"} +
          sources + QStringList{"-ts", copy});
  if (!lupdate.waitForFinished(300000) || lupdate.exitCode() != 0) {
    qWarning() << lupdate.readAllStandardError();
    return {};
  }
  QFile file(copy);
  QDomDocument ts;
  if (!file.open(QIODevice::ReadOnly) || !ts.setContent(&file)) return {};
  *ok = true;
  QStringList missing;
  const QDomNodeList contexts = ts.elementsByTagName(QStringLiteral("context"));
  for (int c = 0; c < contexts.size(); ++c) {
    const QDomElement context = contexts.at(c).toElement();
    const QString name = context.firstChildElement(QStringLiteral("name")).text();
    for (QDomElement m = context.firstChildElement(QStringLiteral("message")); !m.isNull();
         m = m.nextSiblingElement(QStringLiteral("message"))) {
      const QDomElement t = m.firstChildElement(QStringLiteral("translation"));
      const QString type = t.attribute(QStringLiteral("type"));
      if (type == QLatin1String("vanished") || type == QLatin1String("obsolete")) continue;
      const bool plural = !t.firstChildElement(QStringLiteral("numerusform")).isNull();
      if (type == QLatin1String("unfinished") || (!plural && t.text().isEmpty()))
        missing << name + QStringLiteral(": ") +
                       m.firstChildElement(QStringLiteral("source")).text();
    }
  }
  return missing;
}

bool writeText(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

}  // namespace

class LanguagesTest : public QObject {
  Q_OBJECT
 private slots:
  void everyOfferedCatalogueIsComplete() {
    QVERIFY(!offeredLanguages().isEmpty());
    QCOMPARE(QLatin1String(offeredLanguages().first().catalogue),
             QLatin1String(kSourceLanguageCatalogue));
    for (const ProgramLanguage& l : offeredLanguages()) {
      const QString catalogue = QString::fromLatin1(l.catalogue);
      if (catalogue == QLatin1String(kSourceLanguageCatalogue))
        continue;  // the sources are English
      QString ts = QStringLiteral("translations/") + catalogue;
      ts.replace(QStringLiteral(".qm"), QStringLiteral(".ts"));
      QVERIFY2(QFileInfo(ts).isFile(), qPrintable(ts));
      bool ok = false;
      const QStringList missing = untranslatedTexts(ts, kSourceFolders, &ok);
      QVERIFY2(ok, qPrintable(ts));
      QVERIFY2(missing.isEmpty(),
               qPrintable(QStringLiteral("%1: %2 texts untranslated, first: %3")
                              .arg(ts)
                              .arg(missing.size())
                              .arg(missing.mid(0, 10).join(QStringLiteral("; ")))));
    }
    // Every offered language has its catalogue in translations/.
    for (const ProgramLanguage& l : knownLanguages()) {
      QString ts = QStringLiteral("translations/") + QLatin1String(l.catalogue);
      ts.replace(QStringLiteral(".qm"), QStringLiteral(".ts"));
      QVERIFY2(QFileInfo(ts).isFile(), qPrintable(ts));
    }
  }

  // The check itself, on a small source folder: a text added to the
  // sources after the catalogue was made, and one left unfinished, are
  // found; a dropped text is not counted.
  void theCheckFindsWhatACatalogueMisses() {
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("src"))));
    QVERIFY(writeText(dir.filePath(QStringLiteral("src/w.cpp")),
                      "#include <QObject>\n"
                      "QString a() { return QObject::tr(\"Open\"); }\n"
                      "QString b() { return QObject::tr(\"Close\"); }\n"
                      "QString c() { return QObject::tr(\"Save\"); }\n"));
    QVERIFY(writeText(
        dir.filePath(QStringLiteral("fr.ts")),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
        "<TS version=\"2.1\" language=\"fr_FR\"><context><name>QObject</name>\n"
        "<message><source>Open</source><translation>Ouvrir</translation></message>\n"
        "<message><source>Close</source><translation type=\"unfinished\"></translation></message>\n"
        "<message><source>Gone</source><translation>Parti</translation></message>\n"
        "</context></TS>\n"));
    bool ok = false;
    QStringList missing = untranslatedTexts(dir.filePath(QStringLiteral("fr.ts")),
                                            {dir.filePath(QStringLiteral("src"))}, &ok);
    QVERIFY(ok);
    missing.sort();
    QCOMPARE(missing, (QStringList{"QObject: Close", "QObject: Save"}));
  }

  void aLanguageNotOfferedFallsBackToEnglish_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("english") << "TOVRIN_en.qm"
                             << "TOVRIN_en.qm";
    QTest::newRow("french, incomplete") << "TOVRIN_fr.qm"
                                        << "TOVRIN_en.qm";
    QTest::newRow("empty") << ""
                           << "TOVRIN_en.qm";
    QTest::newRow("a path") << "../../etc/passwd"
                            << "TOVRIN_en.qm";
  }
  void aLanguageNotOfferedFallsBackToEnglish() {
    QFETCH(QString, stored);
    QFETCH(QString, loaded);
    QCOMPARE(effectiveLanguage(stored), loaded);
  }
};

QTEST_GUILESS_MAIN(LanguagesTest)
#include "test_languages.moc"
