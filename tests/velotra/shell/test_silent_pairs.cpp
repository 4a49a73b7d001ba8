// Runs that write one output name at the same time, and runs killed while
// they write: the document and the report left are always one run's, and a
// run's stamp is in both.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

#include "HarlinAdminRecords.h"
#include "support_process.h"

using proc::entriesOf;
using proc::stampOfDocument;
using proc::stampOfReport;

namespace {
// The suite runs a few rounds; the environment asks for more where the
// machine has the time (20 rounds and 50 kills for a release).
int stressCount(const char* name, int fallback) {
  const int n = qEnvironmentVariableIntValue(name);
  return n > 0 ? n : fallback;
}

// The output folder of the n-th case, holding an old pair of "old" files;
// empty when it cannot be made.
QString folderWithOldPair(const proc::Home& home, int n) {
  const QString out = home.path() + QStringLiteral("/out%1/").arg(n);
  if (!QDir().mkpath(out)) return QString();
  for (const char* name : {"demo.gxml", "demo.html"}) {
    QFile f(out + QLatin1String(name));
    if (!f.open(QIODevice::WriteOnly) || f.write("old") != 3) return QString();
  }
  return out;
}

bool holdsTheOldPair(const QString& out) {
  for (const char* name : {"demo.gxml", "demo.html"}) {
    QFile f(out + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly) || f.readAll() != "old") return false;
  }
  return true;
}
}  // namespace

class SilentPairsTest : public QObject {
  Q_OBJECT
  proc::Lab lab;

 private slots:
  void initTestCase() { QVERIFY(lab.make()); }
  void runsAtOnceKeepTheirPairs();
  void killedRunsNeverMixPairs();
  void plantedNamesAreNeverWrittenThrough();
  void aReportBeyondItsBoundWritesNothing();
};

// Eight runs at once into one output name, round after round: every run
// succeeds and the pair left is always one run's.
void SilentPairsTest::runsAtOnceKeepTheirPairs() {
  proc::Home home;
  home.leakCheck = false;
  const QString out = home.path() + QStringLiteral("/out/");
  QVERIFY(QDir().mkpath(out));
  const QString pro = lab.procedure(QStringLiteral("together"), [](stProcedureData&) {});
  const int rounds = stressCount("VELOTRA_STRESS_ROUNDS", 5);
  QStringList stamps;
  for (int round = 0; round < rounds; ++round) {
    QList<QStringList> args;
    for (int i = 0; i < 8; ++i) args << proc::silentRunArgs(proc::demoSpectrum(), pro, out);
    const QList<proc::Result> results = proc::runAll(home, args, 8, 300000);
    for (const proc::Result& r : results)
      QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.out + r.err));
    const QString document = stampOfDocument(out + QStringLiteral("demo.gxml"));
    QVERIFY(!document.isEmpty());
    QCOMPARE(stampOfReport(out + QStringLiteral("demo.html")), document);
    QVERIFY(!stamps.contains(document));
    stamps << document;
    QCOMPARE(entriesOf(out), QStringList({"demo.gxml", "demo.html"}));
  }
}

// Runs killed at delays spread over the run, most of them where it
// writes: the old pair, a document alone, or the new pair; never a
// document beside another run's report. Five run at a time, each killed at
// its own delay.
void SilentPairsTest::killedRunsNeverMixPairs() {
  proc::Home home;
  home.leakCheck = false;
  const QString pro = lab.procedure(QStringLiteral("killed"), [](stProcedureData&) {});
  constexpr int kAtOnce = 5;
  const int kKills = stressCount("VELOTRA_STRESS_KILLS", 20) / kAtOnce * kAtOnce;
  // How long five runs at once take here, and the pair they leave.
  QList<QStringList> args;
  for (int i = 0; i < kAtOnce; ++i)
    args << proc::silentRunArgs(proc::demoSpectrum(), pro,
                                home.path() + QStringLiteral("/first%1/").arg(i));
  for (int i = 0; i < kAtOnce; ++i)
    QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/first%1").arg(i)));
  QElapsedTimer clock;
  clock.start();
  for (const proc::Result& r : proc::runAll(home, args, kAtOnce, 300000))
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
  const qint64 duration = clock.elapsed();
  const QString first = home.path() + QStringLiteral("/first0/");
  const QString oldStamp = stampOfDocument(first + QStringLiteral("demo.gxml"));
  QVERIFY(!oldStamp.isEmpty());

  int oldPairs = 0, newPairs = 0, alone = 0;
  for (int batch = 0; batch < kKills; batch += kAtOnce) {
    struct Run {
      QString out;
      qint64 delay;
      std::unique_ptr<QProcess> process;
    };
    std::vector<Run> runs;
    for (int i = batch; i < batch + kAtOnce; ++i) {
      Run r;
      r.out = home.path() + QStringLiteral("/k%1/").arg(i);
      QVERIFY(QDir().mkpath(r.out));
      QVERIFY(
          QFile::copy(first + QStringLiteral("demo.gxml"), r.out + QStringLiteral("demo.gxml")));
      QVERIFY(
          QFile::copy(first + QStringLiteral("demo.html"), r.out + QStringLiteral("demo.html")));
      // A few early, most over the last part of a run's time and beyond.
      r.delay = i < 5 ? duration * i / 10
                      : duration * 3 / 5 + (duration * 3 / 5) * (i - 5) / (kKills - 5);
      runs.push_back(std::move(r));
    }
    clock.restart();
    for (Run& r : runs)
      r.process = proc::start(home, proc::silentRunArgs(proc::demoSpectrum(), pro, r.out));
    for (Run& r : runs) {
      while (clock.elapsed() < r.delay) QThread::msleep(2);
      ::kill(static_cast<pid_t>(r.process->processId()), SIGKILL);
    }
    for (Run& r : runs) {
      r.process->waitForFinished(10000);
      const QString document = stampOfDocument(r.out + QStringLiteral("demo.gxml"));
      const bool report = QFileInfo::exists(r.out + QStringLiteral("demo.html"));
      QVERIFY2(!document.isEmpty(), qPrintable(r.out));
      if (!report) {
        ++alone;
      } else {
        QCOMPARE(stampOfReport(r.out + QStringLiteral("demo.html")), document);
        (document == oldStamp ? oldPairs : newPairs) += 1;
      }
    }
  }
  qInfo("kills: %d old pairs, %d documents alone, %d new pairs", oldPairs, alone, newPairs);
}

// What another account could plant where a run writes, tried with one
// account: a link to a private file at the hidden name a report is staged
// under, a FIFO at the document's, and a folder every account may write
// without the sticky bit. Each run ends with -15 and says why; the private
// file and the old pair are as they were, and the planted names are left.
void SilentPairsTest::plantedNamesAreNeverWrittenThrough() {
  proc::Home home;
  home.leakCheck = false;
  const QString pro = lab.procedure(QStringLiteral("planted"), [](stProcedureData&) {});
  const QString secret = home.path() + QStringLiteral("/secret");
  {
    QFile f(secret);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("private\n") == 8);
  }
  QVERIFY(::chmod(QFile::encodeName(secret).constData(), 0600) == 0);
  const struct {
    const char* label;
    const char* name;  // planted in the output folder; null: the folder is shared
    bool fifo;
    const char* said;
  } cases[] = {
      {"a link at the staged report", ".demo.html.run", false, "is taken by a symbolic link"},
      {"a FIFO at the staged document", ".demo.gxml.run", true, "is taken by something that is not"},
      {"a shared folder", nullptr, false, "has no sticky bit"},
  };
  QList<QStringList> args;
  QStringList outs;
  for (const auto& c : cases) {
    const QString out = folderWithOldPair(home, outs.size());
    QVERIFY(!out.isEmpty());
    const QByteArray planted = QFile::encodeName(out + QLatin1String(c.name ? c.name : ""));
    if (!c.name)
      QVERIFY(::chmod(QFile::encodeName(out).constData(), 0777) == 0);
    else if (c.fifo)
      QVERIFY(::mkfifo(planted.constData(), 0666) == 0);
    else
      QVERIFY(QFile::link(secret, QString::fromLocal8Bit(planted)));
    outs << out;
    args << proc::silentRunArgs(proc::demoSpectrum(), pro, out);
  }
  const QList<proc::Result> results = proc::runEach(home, args, 300000);
  for (int i = 0; i < results.size(); ++i) {
    const proc::Result& r = results[i];
    const QString where = QLatin1String(cases[i].label) + QStringLiteral("\n") + r.out + r.err;
    QVERIFY2(r.finished && r.exitCode == proc::shellCode(-15), qPrintable(where));
    QVERIFY2(r.out.contains(QLatin1String(cases[i].said)), qPrintable(where));
    QVERIFY2(holdsTheOldPair(outs[i]), qPrintable(where));
    QStringList left{"demo.gxml", "demo.html"};
    if (cases[i].name) left.prepend(QLatin1String(cases[i].name));
    // FIFOs too.
    QCOMPARE(QDir(outs[i]).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                     QDir::Name),
             left);
    // Refused before the analysis where the folder itself is refused.
    if (!cases[i].name) QVERIFY2(!r.out.contains(QStringLiteral("Starting analysis")), qPrintable(where));
  }
  QFile f(secret);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("private\n"));
  QVERIFY(::chmod(QFile::encodeName(outs.last()).constData(), 0700) == 0);
}

// Templates beyond the report's bound end the run with -40 and the reason,
// the old pair as it was: too many tags before the analysis, too long a
// report (10,000 full reports would be 3.5 GB) while it is built.
void SilentPairsTest::aReportBeyondItsBoundWritesNothing() {
  proc::Home home;
  home.leakCheck = false;
  const struct {
    const char* tag;
    int count;
    bool analysed;
    const char* said;
  } cases[] = {
      {"_TABALL", 100000, false, "holds more than the 10,000 report tags"},
      {"_TABFIT", 100000, false, "holds more than the 10,000 report tags"},
      {"_TABALL", 10000, true, "longer than 67,108,864 characters"},
      {"_TABSPECPLOT", 10000, true, "longer than 67,108,864 characters"},
  };
  QList<QStringList> args;
  QStringList outs;
  for (const auto& c : cases) {
    const QString out = folderWithOldPair(home, outs.size());
    QVERIFY(!out.isEmpty());
    const QString grep = home.path() + QStringLiteral("/bound%1.grep").arg(outs.size());
    QFile f(grep);
    QByteArray text("<h1>Bound</h1>\n");
    for (int i = 0; i < c.count; ++i) text += QByteArray(c.tag) + (i % 100 == 99 ? "\n" : " ");
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
    f.close();
    const QString pro = lab.procedure(QStringLiteral("bound%1").arg(outs.size()),
                                      [&](stProcedureData& p) { p.reportTemplate = grep; });
    outs << out;
    args << proc::silentRunArgs(proc::demoSpectrum(), pro, out);
  }
  const QList<proc::Result> results = proc::runEach(home, args, 300000);
  for (int i = 0; i < results.size(); ++i) {
    const proc::Result& r = results[i];
    const QString where = QStringLiteral("%1 x %2\n").arg(cases[i].count).arg(cases[i].tag) + r.out + r.err;
    QVERIFY2(r.finished && r.exitCode == proc::shellCode(-40), qPrintable(where));
    QVERIFY2(r.out.contains(QLatin1String(cases[i].said)), qPrintable(where));
    QCOMPARE(r.out.contains(QStringLiteral("Starting analysis")), cases[i].analysed);
    QVERIFY2(holdsTheOldPair(outs[i]), qPrintable(where));
    QCOMPARE(entriesOf(outs[i]), QStringList({"demo.gxml", "demo.html"}));
  }
}

// The tests run many programs; they get longer than Qt Test's usual limit.
int main(int argc, char** argv) {
  qputenv("QTEST_FUNCTION_TIMEOUT", "1700000");
  QCoreApplication app(argc, argv);
  SilentPairsTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "test_silent_pairs.moc"
