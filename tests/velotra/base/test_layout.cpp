// The program's folders depend one way, read from the sources: a folder
// includes only headers of its own level or below, only the shell includes
// stand-ins, and each folder's library links exactly the program libraries
// of the folders it includes. Folders not built yet are simply absent.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Lower levels first; folders of one level may include each other.
const QMap<QString, int>& levels() {
  static const QMap<QString, int> table = [] {
    QMap<QString, int> t;
    const QList<QStringList> order = {
        {"base", "resources"},
        {"plot", "reports", "calibration", "docks", "editors", "device/model"},
        {"view"},
        {"records", "device/dock", "device/pages", "device/tools", "preferences"},
        {"standins"},
        {"shell"},
    };
    for (int level = 0; level < order.size(); ++level)
      for (const QString& f : order[level]) t.insert(f, level);
    return t;
  }();
  return table;
}
constexpr int kMainLevel = 100;  // velotra/main.cpp

QString readText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The folder a file of the program lives in, relative to velotra/: the
// deepest folder the level table names ("device/model" before "device").
QString folderOf(const QString& relative) {
  QString best;
  for (const QString& f : levels().keys())
    if (relative.startsWith(f + QLatin1Char('/')) && f.size() > best.size()) best = f;
  return best;
}

// Folders whose files are built into another folder's library: the device
// settings dock's pages are one class with the dock. For the rules they are
// that folder.
QString ruledAs(const QString& folder) {
  return folder == QLatin1String("device/pages") ? QStringLiteral("device/dock") : folder;
}

QString libraryOf(const QString& folder) {
  return QStringLiteral("velotra_") + QString(folder).replace('/', '_');
}

// Everything wrong with the tree under root (the folder holding velotra/),
// one line per fault.
QStringList layoutFaults(const QString& root) {
  QStringList faults;
  const QDir program(root + QStringLiteral("/velotra"));
  QMap<QString, QString> headerFolder;  // header name -> folder
  QMap<QString, QStringList> sources;   // folder -> its source and header files
  QDirIterator it(program.path(), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = program.relativeFilePath(path);
    if (relative == QLatin1String("main.cpp")) {
      sources[QStringLiteral("main.cpp")] << path;
      continue;
    }
    const QString folder = ruledAs(folderOf(relative));
    if (folder.isEmpty()) {
      // A folder outside the table: its place in the order must be decided.
      const QString top =
          relative.section('/', 0, relative.startsWith(QLatin1String("device/")) ? 1 : 0);
      if (!faults.contains(QStringLiteral("unknown folder ") + top))
        faults << QStringLiteral("unknown folder ") + top;
      continue;
    }
    sources[folder] << path;
    if (path.endsWith(QLatin1String(".h"))) headerFolder.insert(QFileInfo(path).fileName(), folder);
  }

  static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""),
                                          QRegularExpression::MultilineOption);
  for (auto s = sources.constBegin(); s != sources.constEnd(); ++s) {
    const QString& folder = s.key();
    const int level = folder == QLatin1String("main.cpp") ? kMainLevel : levels().value(folder);
    QSet<QString> included;
    for (const QString& file : s.value()) {
      auto m = include.globalMatch(readText(file));
      while (m.hasNext()) {
        const QString name = QFileInfo(m.next().captured(1)).fileName();
        if (!headerFolder.contains(name)) continue;  // a library's or a generated header
        const QString theirs = headerFolder.value(name);
        if (theirs == folder) continue;
        included << theirs;
        const int their = levels().value(theirs);
        const bool standIn = theirs == QLatin1String("standins");
        const bool allowed =
            standIn ? (folder == QLatin1String("shell") || level == kMainLevel) : their <= level;
        if (!allowed)
          faults << QStringLiteral("%1 includes %2 of %3")
                        .arg(program.relativeFilePath(file), name, theirs);
      }
    }
    if (level == kMainLevel) continue;
    // The folder's library links the program libraries it includes, and no other.
    const QString cmake = readText(program.filePath(folder + QStringLiteral("/CMakeLists.txt")));
    static const QRegularExpression links(
        QStringLiteral("target_link_libraries\\(\\s*(\\w+)([^)]*)\\)"));
    QSet<QString> linked;
    auto l = links.globalMatch(cmake);
    while (l.hasNext()) {
      const QRegularExpressionMatch m = l.next();
      if (m.captured(1) != libraryOf(folder)) continue;
      for (const QString& word :
           m.captured(2).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        linked << word;
    }
    for (const QString& other : levels().keys()) {
      if (other == folder || !sources.contains(other)) continue;
      const bool links = linked.contains(libraryOf(other));
      if (included.contains(other) && !links)
        faults << QStringLiteral("%1 includes %2 but does not link %3")
                      .arg(folder, other, libraryOf(other));
      if (!included.contains(other) && links)
        faults << QStringLiteral("%1 links %2 but includes nothing of %3")
                      .arg(folder, libraryOf(other), other);
    }
  }
  return faults;
}

void write(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void theProgramDependsOneWay() {
    const QStringList faults = layoutFaults(QStringLiteral(VELOTRA_PROJECT_ROOT));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
  }

  // A small tree with one fault of each kind: the check finds each of them
  // and nothing else.
  void eachKindOfFaultIsFound() {
    QTemporaryDir dir;
    const QString v = dir.path() + QStringLiteral("/velotra/");
    write(v + "base/Helpers.h", "#pragma once\n");
    write(v + "base/CMakeLists.txt", "target_link_libraries(velotra_base PUBLIC Qt5::Core)\n");
    write(v + "plot/Plot.h", "#include \"Helpers.h\"\n#include \"View.h\"\n");
    write(v + "plot/CMakeLists.txt",
          "target_link_libraries(velotra_plot PUBLIC velotra_base velotra_view)\n");
    write(v + "view/View.h", "#include \"Plot.h\"\n#include \"StandIn.h\"\n");
    write(v + "view/CMakeLists.txt", "target_link_libraries(velotra_view PUBLIC velotra_base)\n");
    write(v + "standins/StandIn.h", "#include \"Helpers.h\"\n");
    write(v + "standins/CMakeLists.txt",
          "target_link_libraries(velotra_standins PUBLIC velotra_base)\n");
    write(v + "shell/Main.h", "#include \"StandIn.h\"\n#include \"View.h\"\n");
    write(v + "shell/CMakeLists.txt",
          "target_link_libraries(velotra_shell PUBLIC velotra_view velotra_standins)\n");
    write(v + "main.cpp", "#include \"Main.h\"\n");
    write(v + "gadgets/Gadget.h", "#pragma once\n");
    QStringList faults = layoutFaults(dir.path());
    faults.sort();
    QCOMPARE(faults, QStringList({
                         "plot/Plot.h includes View.h of view",
                         "unknown folder gadgets",
                         "view includes plot but does not link velotra_plot",
                         "view includes standins but does not link velotra_standins",
                         "view links velotra_base but includes nothing of base",
                         "view/View.h includes StandIn.h of standins",
                     }));
  }
};

QTEST_MAIN(LayoutTest)
#include "test_layout.moc"
