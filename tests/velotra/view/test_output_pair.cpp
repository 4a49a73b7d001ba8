// A run's document and report are put in place together, with one stamp, or
// not at all: a file of the pair that cannot be prepared leaves the old pair
// as it was and nothing of the new one behind.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "OutputPair.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace {

QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

unsigned modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// The hidden files a change prepares beside the pair.
QStringList staged(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral(".*.run")}, QDir::Files | QDir::Dirs | QDir::Hidden);
}

}  // namespace

class OutputPairTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    QVERIFY(gxAddHarlin(&doc) == 0);
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    document = dir->filePath(QStringLiteral("a.gxml"));
    report = dir->filePath(QStringLiteral("a.html"));
    stamp = newRunStamp();
    page = stampedReportPage(QStringLiteral("<html><head></head><body>new</body></html>"), stamp).toUtf8();
  }
  void cleanup() { gxDelHarlin(&doc); }

  // New files as the umask has them, which stays as it was.
  void writesThePairWithOneStamp() {
    QString why;
    const mode_t saved = ::umask(027);
    const bool written =
        writeOutputPair(doc, OutputPair{document, report, page, stamp, {}}, 1000, &why);
    QCOMPARE(::umask(saved), mode_t(027));
    QVERIFY2(written, qPrintable(why));
    QCOMPARE(modeOf(document), 0640u);
    QCOMPARE(modeOf(report), 0640u);
    QCOMPARE(runStampOfDocument(document), stamp);
    QCOMPARE(runStampOfReport(contents(report)), stamp);
    QCOMPARE(contents(report), page);
    QCOMPARE(staged(dir->path()), QStringList());
  }

  // Either file of the pair failing: the document cannot be written, or the
  // report cannot (its staging name is taken by a folder).
  void aFileThatCannotBePreparedLeavesTheOldPair_data() {
    QTest::addColumn<QString>("blocked");
    QTest::newRow("document") << QStringLiteral(".a.gxml.run");
    QTest::newRow("report") << QStringLiteral(".a.html.run");
  }
  void aFileThatCannotBePreparedLeavesTheOldPair() {
    QFETCH(QString, blocked);
    QVERIFY(put(document, "old document") && put(report, "old report"));
    QVERIFY(QDir(dir->path()).mkdir(blocked));
    QString why;
    QVERIFY(!writeOutputPair(doc, OutputPair{document, report, page, stamp, {}}, 1000, &why));
    QVERIFY2(why.contains(blocked), qPrintable(why));
    QCOMPARE(contents(document), QByteArray("old document"));
    QCOMPARE(contents(report), QByteArray("old report"));
    QCOMPARE(staged(dir->path()), QStringList{blocked});
  }

  // A link planted at a name of the change, pointing at a private file: at
  // a staged name the change is refused and the link left; at a place of
  // the pair the link is replaced by the new file. The private file is
  // never written.
  void plantedLinksAreNeverWrittenThrough_data() {
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("withDocument");
    QTest::addColumn<bool>("written");
    QTest::newRow("staged report") << QStringLiteral(".a.html.run") << true << false;
    QTest::newRow("staged document") << QStringLiteral(".a.gxml.run") << true << false;
    QTest::newRow("report") << QStringLiteral("a.html") << true << true;
    QTest::newRow("document") << QStringLiteral("a.gxml") << true << true;
    QTest::newRow("staged report alone") << QStringLiteral(".a.html.run") << false << false;
    QTest::newRow("report alone") << QStringLiteral("a.html") << false << true;
  }
  void plantedLinksAreNeverWrittenThrough() {
    QFETCH(QString, planted);
    QFETCH(bool, withDocument);
    QFETCH(bool, written);
    const QString secret = dir->filePath(QStringLiteral("secret"));
    QVERIFY(put(secret, "private") && ::chmod(QFile::encodeName(secret).constData(), 0600) == 0);
    const QString link = dir->filePath(planted);
    QVERIFY(QFile::link(secret, link));
    QString why;
    const OutputPair pair{withDocument ? document : QString(), report, page, stamp, {}};
    QCOMPARE(writeOutputPair(doc, pair, 1000, &why), written);
    QCOMPARE(contents(secret), QByteArray("private"));
    QCOMPARE(modeOf(secret), 0600u);
    if (!written) {
      QVERIFY2(why.contains(link) && why.contains(QStringLiteral("symbolic link")), qPrintable(why));
      QCOMPARE(QFileInfo(link).symLinkTarget(), secret);
      QVERIFY(!QFileInfo::exists(report));
      return;
    }
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(contents(report), page);
    QCOMPARE(staged(dir->path()), QStringList());
  }

  // Outputs go into a folder that every account may write only where it
  // has the sticky bit.
  void aFolderEveryAccountMayWriteNeedsTheStickyBit() {
    const QByteArray folder = QFile::encodeName(dir->path());
    QVERIFY(::chmod(folder.constData(), 0777) == 0);
    QString why;
    QVERIFY(!writeOutputPair(doc, OutputPair{document, report, page, stamp, {}}, 1000, &why));
    QVERIFY2(why.contains(dir->path()) && why.contains(QStringLiteral("sticky bit")), qPrintable(why));
    QCOMPARE(outputFolderRefusal(dir->path()), why);
    QVERIFY(QDir(dir->path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(::chmod(folder.constData(), 01777) == 0);
    QVERIFY2(writeOutputPair(doc, OutputPair{document, report, page, stamp, {}}, 1000, &why),
             qPrintable(why));
    QCOMPARE(runStampOfDocument(document), stamp);
    QVERIFY(::chmod(folder.constData(), 0700) == 0);
  }

  // A pair names the stamp of the pair it replaced, so that a run that
  // replaced a later run's pair can say so.
  void theReplacedPairIsNamed() {
    QString why, replaced = QStringLiteral("x");
    QVERIFY2(writeOutputPair(doc, OutputPair{document, report, page, stamp, {}}, 1000, &why, &replaced),
             qPrintable(why));
    QCOMPARE(replaced, QString());
    const QString earlier = QStringLiteral("20000101T000000.000Z-1-00000000");
    const QByteArray older = stampedReportPage(QStringLiteral("<html><head></head></html>"), earlier).toUtf8();
    QVERIFY(writeOutputPair(doc, OutputPair{document, report, older, earlier, {}}, 1000, &why, &replaced));
    QCOMPARE(replaced, stamp);
    QVERIFY(replaced > earlier);
    QVERIFY(writeOutputPair(doc, OutputPair{QString(), report, page, stamp, {}}, 1000, &why, &replaced));
    QCOMPARE(replaced, earlier);  // read from the report where no document is written
  }

  // A folder its group may write (the group not its owner's own) is
  // refused unless the user's setting allows such folders; the pair is put
  // in the folder the account's own link leads to, reached through the
  // folder opened, and messages name the folder's own path.
  void aFolderItsGroupMayWriteNeedsTheSetting() {
    if (::geteuid() != 0) QSKIP("only root can give the folder a group that is not its owner's own here");
    const QByteArray folder = QFile::encodeName(dir->path());
    QVERIFY(::chown(folder.constData(), 0, 65534) == 0 && ::chmod(folder.constData(), 0770) == 0);
    QString why;
    QVERIFY(!writeOutputPair(doc, OutputPair{document, report, page, stamp, {}}, 1000, &why));
    QVERIFY2(why.contains(QStringLiteral("group")) && why.contains(dir->path()), qPrintable(why));
    VelotraSettings().setValue(QLatin1String(kSharedOutputFoldersKey), true);
    QTemporaryDir links;
    const QString via = links.filePath(QStringLiteral("results"));
    QVERIFY(::symlink(folder.constData(), QFile::encodeName(via).constData()) == 0);
    const QString viaDocument = via + QStringLiteral("/a.gxml");
    QVERIFY2(writeOutputPair(doc, OutputPair{viaDocument, via + QStringLiteral("/a.html"), page, stamp, {}}, 1000, &why),
             qPrintable(why));
    VelotraSettings().remove(QLatin1String(kSharedOutputFoldersKey));
    QCOMPARE(runStampOfDocument(document), stamp);
    QCOMPARE(contents(report), page);
    QCOMPARE(staged(dir->path()), QStringList());
    // A staged name taken by a folder is refused, named by its own path.
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral(".a.html.run")));
    VelotraSettings().setValue(QLatin1String(kSharedOutputFoldersKey), true);
    QVERIFY(!writeOutputPair(doc, OutputPair{document, report, page, stamp, {}}, 1000, &why));
    VelotraSettings().remove(QLatin1String(kSharedOutputFoldersKey));
    QVERIFY2(why.contains(dir->path() + QStringLiteral("/.a.html.run")) && !why.contains(QStringLiteral("/proc/")),
             qPrintable(why));
    QVERIFY(::chmod(folder.constData(), 0700) == 0);
  }

 private:
  std::unique_ptr<QTemporaryDir> dir;  // a new folder for each test
  void* doc = nullptr;
  QString document, report, stamp;
  QByteArray page;
};

QTEST_MAIN(OutputPairTest)
#include "test_output_pair.moc"
