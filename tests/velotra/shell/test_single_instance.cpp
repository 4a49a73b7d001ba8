// One window per user and home: the segment protocol in one process, and the
// real program as two processes: hand-over, wake-up, a stale segment left by
// a killed instance, and a silent run beside a running window.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "SingleInstance.h"
#include "VelotraSettings.h"
#include "support_process.h"

namespace {

QString uniqueKey(const char* name) {
  return QStringLiteral("VelotraTest-%1-%2").arg(QLatin1String(name)).arg(QCoreApplication::applicationPid());
}

QStringList recentFiles(const proc::Home& home) {
  VelotraSettings s(home.configFile());
  return s.value(QStringLiteral("spectra/recentfiles")).toStringList();
}

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanupTestCase() {
    for (const char* name : {"handover", "one", "other", "long", "garbage", "after", "queue", "untaken", "planted"})
      proc::releaseIpc(uniqueKey(name));
  }

  void firstSecondAndHandOver() {
    QTemporaryDir locks;
    SingleInstance first(uniqueKey("handover"), locks.path());
    QCOMPARE(first.start(), SingleInstance::Role::First);
    QVERIFY(!first.takeRequest());  // a new segment holds nothing

    const QString path = QStringLiteral("/data/Messungen/Bodenprobe \u00e4\u00f6\u00fc \u65e5\u672c.spe");
    {
      SingleInstance second(uniqueKey("handover"), locks.path());
      QCOMPARE(second.start(), SingleInstance::Role::Second);
      QVERIFY(second.handOver(path));
    }
    const std::optional<QString> got = first.takeRequest();
    QVERIFY(got);
    QCOMPARE(*got, path);  // UTF-8 both ways, nothing cut
    QVERIFY(SingleInstance::isFileRequest(*got));
    QVERIFY(!first.takeRequest());  // answered "_done"

    SingleInstance third(uniqueKey("handover"), locks.path());
    QCOMPARE(third.start(), SingleInstance::Role::Second);
    QVERIFY(third.handOver(QLatin1String(SingleInstance::kWakeUp)));
    const std::optional<QString> wake = first.takeRequest();
    QVERIFY(wake);
    QVERIFY(!SingleInstance::isFileRequest(*wake));
  }

  // Two homes' windows each keep their own segment: a file handed to one is
  // never taken by the other.
  void twoKeysNeverMeet() {
    QTemporaryDir locks;
    SingleInstance one(uniqueKey("one"), locks.path());
    SingleInstance other(uniqueKey("other"), locks.path());
    QCOMPARE(one.start(), SingleInstance::Role::First);
    QCOMPARE(other.start(), SingleInstance::Role::First);
    SingleInstance second(uniqueKey("one"), locks.path());
    QCOMPARE(second.start(), SingleInstance::Role::Second);
    QVERIFY(second.handOver(QStringLiteral("/lab/mine.spe")));
    QVERIFY(!other.takeRequest());
    QCOMPARE(*one.takeRequest(), QStringLiteral("/lab/mine.spe"));
  }

  void longPathsFitOrAreRefused() {
    QTemporaryDir locks;
    SingleInstance first(uniqueKey("long"), locks.path());
    QCOMPARE(first.start(), SingleInstance::Role::First);
    SingleInstance second(uniqueKey("long"), locks.path());
    QCOMPARE(second.start(), SingleInstance::Role::Second);
    // A path of 4095 bytes (the longest a Linux path can be) in two-byte
    // characters passes whole; one byte too many is refused, never cut.
    const QString longest = QLatin1Char('/') + QString(2047, QChar(0x00e9));
    QCOMPARE(longest.toUtf8().size(), 4095);
    QVERIFY(second.handOver(longest));
    QCOMPARE(*first.takeRequest(), longest);
    QVERIFY(!second.handOver(QString(SingleInstance::kTextCapacity + 1, QLatin1Char('a'))));
    QVERIFY(!first.takeRequest());
  }

  void malformedContentIsAnsweredAndIgnored() {
    QTemporaryDir locks;
    const QString key = uniqueKey("garbage");
    SingleInstance first(key, locks.path());
    QCOMPARE(first.start(), SingleInstance::Role::First);
    // Another process of the user writing what it likes into the segment.
    const int fd = ::shm_open(SingleInstance::segmentName(key).constData(), O_RDWR, 0);
    QVERIFY(fd >= 0);
    void* raw = ::mmap(nullptr, SingleInstance::kSegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    QVERIFY(raw != MAP_FAILED);
    auto write = [&](const QByteArray& bytes) { memcpy(raw, bytes.constData(), size_t(bytes.size())); };
    write(QByteArray("/etc/passwd\0", 12));  // no magic, no length: not ours
    QVERIFY(!first.takeRequest());
    write(QByteArray("VLT2\x01\x00\x00\x00\xff\xff\xff\x7f/a", 14));  // length beyond the segment
    QVERIFY(!first.takeRequest());
    write(QByteArray("VLT2\x01\x00\x00\x00\x03\x00\x00\x00/\xc3\x28", 15));  // invalid UTF-8
    QVERIFY(!first.takeRequest());
    // Each was answered, so nothing stays pending.
    QVERIFY(!first.takeRequest());
    ::munmap(raw, SingleInstance::kSegmentSize);
  }

  // Starts at the same moment each wait for the slot: none overwrites
  // another, and the receiver takes every request exactly once.
  void simultaneousRequestsAreEachTakenOnce() {
    QTemporaryDir locks;
    SingleInstance first(uniqueKey("queue"), locks.path());
    QCOMPARE(first.start(), SingleInstance::Role::First);
    constexpr int kStarts = 8;
    std::atomic<int> handed{0}, taken{0};
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i)
      starts.emplace_back([&, i] {
        SingleInstance second(uniqueKey("queue"), locks.path());
        if (second.start() != SingleInstance::Role::Second) return;
        if (second.handOver(QStringLiteral("/lab/s%1.spe").arg(i), 20000)) ++handed;
        if (second.waitUntilTaken(20000)) ++taken;
      });
    QStringList received;
    QElapsedTimer clock;
    clock.start();
    while (taken < kStarts && clock.elapsed() < 30000) {
      if (const std::optional<QString> r = first.takeRequest()) received << *r;
      QThread::msleep(5);
    }
    for (std::thread& t : starts) t.join();
    QCOMPARE(handed.load(), kStarts);
    QCOMPARE(taken.load(), kStarts);
    received.sort();
    QStringList expected;
    for (int i = 0; i < kStarts; ++i) expected << QStringLiteral("/lab/s%1.spe").arg(i);
    QCOMPARE(received, expected);
  }

  // Nobody takes the request: the start says so and withdraws it, so the
  // window does not open it later, and the slot serves the next start.
  void anUntakenRequestIsWithdrawn() {
    QTemporaryDir locks;
    SingleInstance first(uniqueKey("untaken"), locks.path());
    QCOMPARE(first.start(), SingleInstance::Role::First);
    SingleInstance second(uniqueKey("untaken"), locks.path());
    QCOMPARE(second.start(), SingleInstance::Role::Second);
    QVERIFY(second.handOver(QStringLiteral("/lab/late.spe"), 1000));
    SingleInstance third(uniqueKey("untaken"), locks.path());
    QCOMPARE(third.start(), SingleInstance::Role::Second);
    QVERIFY(!third.handOver(QStringLiteral("/lab/other.spe"), 200));  // the slot is still taken
    QVERIFY(!second.waitUntilTaken(200));
    QVERIFY(!first.takeRequest());
    QVERIFY(third.handOver(QStringLiteral("/lab/other.spe"), 200));
    QCOMPARE(*first.takeRequest(), QStringLiteral("/lab/other.spe"));
    QVERIFY(third.waitUntilTaken(200));
  }

  void theNextStartAfterTheFirstEndsIsFirst() {
    QTemporaryDir locks;
    {
      SingleInstance first(uniqueKey("after"), locks.path());
      QCOMPARE(first.start(), SingleInstance::Role::First);
    }
    SingleInstance next(uniqueKey("after"), locks.path());
    QCOMPARE(next.start(), SingleInstance::Role::First);
  }

  // A name that is not this user's window's (another account's, not 0600,
  // not of the slot's size, content this program never writes) is never
  // used nor removed: the first start runs alone and says why, and so does
  // a second start. A stale one of ours (0600, the slot's size, our magic
  // or still zero) is taken over.
  void aNameNotOursIsNeverUsed_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("otherAccount");
    QTest::addColumn<QString>("said");  // empty: taken over
    const QByteArray slot("VLT2\x01\x00\x00\x00\x0b\x00\x00\x00/etc/shadow", 23);
    const int full = SingleInstance::kSegmentSize;
    QTest::newRow("a slot open to all") << 0666 << full << slot << false << "its mode is 0666, not 0600";
    QTest::newRow("too short") << 0600 << 12 << slot << false << "it holds 12 bytes, not 8192";
    QTest::newRow("too long") << 0600 << 2 * full << slot << false << "it holds 16384 bytes, not 8192";
    QTest::newRow("not this program's") << 0600 << full << QByteArray("garbage") << false
                                       << "it holds what this program never writes";
    QTest::newRow("another account's") << 0600 << full << slot << true << "it belongs to account 65534";
    QTest::newRow("a stale one of ours") << 0600 << full << slot << false << "";
    QTest::newRow("ours, never written") << 0600 << full << QByteArray() << false << "";
  }
  void aNameNotOursIsNeverUsed() {
    QFETCH(int, mode);
    QFETCH(int, size);
    QFETCH(QByteArray, content);
    QFETCH(bool, otherAccount);
    QFETCH(QString, said);
    if (otherAccount && ::geteuid() != 0) QSKIP("only root can plant a segment of another account");
    const QString key = uniqueKey("planted");
    const QByteArray name = SingleInstance::segmentName(key);
    proc::releaseIpc(key);
    const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    QVERIFY(::ftruncate(fd, size) == 0 && ::fchmod(fd, mode_t(mode)) == 0);
    content.truncate(size);
    QVERIFY(::pwrite(fd, content.constData(), size_t(content.size()), 0) == content.size());
    if (otherAccount) QVERIFY(::fchown(fd, 65534, 65534) == 0);
    ::close(fd);
    struct Release {
      QString key;
      ~Release() { proc::releaseIpc(key); }
    } release{key};

    QTemporaryDir locks;
    SingleInstance first(key, locks.path());
    if (said.isEmpty()) {
      QCOMPARE(first.start(), SingleInstance::Role::First);
      QVERIFY(first.problem().isEmpty());
      QVERIFY(!first.takeRequest());  // cleared, not read
      return;
    }
    QCOMPARE(first.start(), SingleInstance::Role::Alone);
    const QString held = QStringLiteral("another program holds the instance name /dev/shm") +
                         QString::fromLatin1(name) + QStringLiteral(" (") + said + QLatin1Char(')');
    QCOMPARE(first.problem(), held + QStringLiteral(": this window runs alone, and a later start "
                                                    "opens a window of its own."));
    SingleInstance second(key, locks.path());
    QCOMPARE(second.start(), SingleInstance::Role::Alone);
    QCOMPARE(second.problem(), QStringLiteral("A Velotra window runs already, but ") + held +
                                   QStringLiteral(": this start opened a window of its own."));
    // Left as it was.
    const int again = ::shm_open(name.constData(), O_RDONLY, 0);
    QVERIFY(again >= 0);
    struct stat st {};
    QVERIFY(::fstat(again, &st) == 0);
    QByteArray now(content.size(), '\0');
    QVERIFY(::pread(again, now.data(), size_t(now.size()), 0) == now.size());
    ::close(again);
    QCOMPARE(int(st.st_mode & 07777), mode);
    QCOMPARE(int(st.st_size), size);
    QCOMPARE(now, content);
  }

  // ---- the real program ----

  // The program's own name planted first (0666, a slot naming another
  // file): the window says it on the console and runs alone; a second
  // start says it opened a window of its own.
  void aPlantedNameIsSaidOnTheConsole() {
    proc::Home home;
    const QByteArray name = SingleInstance::segmentName(SingleInstance::keyFor(home.path()));
    const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    const QByteArray slot("VLT2\x01\x00\x00\x00\x0b\x00\x00\x00/etc/shadow", 23);
    QVERIFY(::ftruncate(fd, SingleInstance::kSegmentSize) == 0 && ::fchmod(fd, 0666) == 0 &&
            ::pwrite(fd, slot.constData(), size_t(slot.size()), 0) == slot.size());
    ::close(fd);
    const QString held = QStringLiteral("another program holds the instance name /dev/shm") +
                         QString::fromLatin1(name) + QStringLiteral(" (its mode is 0666, not 0600)");
    const auto saysOnItsConsole = [](QProcess& p, const QString& text) {
      QString out, err;
      const bool started = proc::waitForOutput(p, QStringLiteral("Running in normal GUI mode..."),
                                               proc::kStartTimeoutMs, &out);
      const bool said = proc::waitFor(
          [&] {
            QCoreApplication::processEvents();
            err += QString::fromLocal8Bit(p.readAllStandardError());
            return err.contains(text);
          },
          proc::kAnswerTimeoutMs);
      return started && said ? QString() : out + err;
    };
    auto first = proc::start(home, {});
    QString wrong = saysOnItsConsole(*first, held + QStringLiteral(": this window runs alone"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    auto second = proc::start(home, {});
    wrong = saysOnItsConsole(*second, QStringLiteral("A Velotra window runs already, but ") + held +
                                          QStringLiteral(": this start opened a window of its own."));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(first->state(), QProcess::Running);
    proc::stop(*second);
    proc::stop(*first);
  }

  void secondStartHandsItsFileOver() {
    proc::Home home;
    auto first = proc::start(home, {});
    QString seen;
    QVERIFY2(proc::waitForOutput(*first, QStringLiteral("Running in normal GUI mode..."), proc::kStartTimeoutMs, &seen),
             qPrintable(seen));
    // A relative name, resolved in the second start's own folder, with
    // characters beyond ASCII.
    const QString folder = home.path() + QStringLiteral("/Messungen");
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/Probe-\u00e4.spe");
    QVERIFY(QFile::copy(proc::demoSpectrum(), file));
    const proc::Result second = proc::run(home, {QStringLiteral("Probe-\u00e4.spe")}, QString(), proc::kStartTimeoutMs, folder);
    QCOMPARE(second.exitCode, 0);
    QVERIFY(second.out.contains(QStringLiteral("Application is already running...")));
    QVERIFY(second.out.contains(QStringLiteral("File will be opened in the currently running application...")));
    QVERIFY2(proc::waitFor([&] { return recentFiles(home).contains(file); }, proc::kAnswerTimeoutMs),
             qPrintable(recentFiles(home).join('\n')));

    // Without a file the second start only wakes the window up.
    const proc::Result wake = proc::run(home, {});
    QCOMPARE(wake.exitCode, 0);
    QVERIFY(wake.out.contains(QStringLiteral("Application is already running...")));
    QVERIFY(!wake.out.contains(QStringLiteral("File will be opened")));
    QTest::qWait(1200);
    QCOMPARE(recentFiles(home), QStringList{file});
    QCOMPARE(first->state(), QProcess::Running);
    proc::stop(*first);
  }

  // Eight second starts at once, as real processes: every file opens. A
  // missing file or a folder is refused by the start itself, and a window
  // that takes nothing (stopped) makes the start fail and open nothing later.
  void simultaneousStartsAndRefusedRequests() {
    proc::Home home;
    home.setSetting(QStringLiteral("spectra/maxrecentfiles"), 10);
    auto first = proc::start(home, {});
    QString seen;
    QVERIFY2(
        proc::waitForOutput(*first, QStringLiteral("Running in normal GUI mode..."), proc::kStartTimeoutMs, &seen),
        qPrintable(seen));
    QStringList files;
    QList<QStringList> starts;
    for (int i = 0; i < 8; ++i) {
      files << home.path() + QStringLiteral("/s%1.spe").arg(i);
      QVERIFY(QFile::copy(proc::demoSpectrum(), files.last()));
      starts << QStringList{files.last()};
    }
    const QList<proc::Result> results = proc::runAll(home, starts, 8);
    for (const proc::Result& r : results) {
      QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
      QVERIFY(r.out.contains(
          QStringLiteral("File will be opened in the currently running application...")));
    }
    QVERIFY2(proc::waitFor(
                 [&] {
                   const QStringList recent = recentFiles(home);
                   return std::all_of(files.begin(), files.end(),
                                      [&](const QString& f) { return recent.contains(f); });
                 },
                 proc::kAnswerTimeoutMs),
             qPrintable(recentFiles(home).join('\n')));

    struct Refused {
      QString argument, message;
    };
    const QString folder = home.path() + QStringLiteral("/Messungen");
    QDir().mkpath(folder);
    for (const Refused& c : {Refused{home.path() + QStringLiteral("/gone.spe"),
                                     QStringLiteral("File does not exist!")},
                             Refused{folder, QStringLiteral("This is a folder, not a file:")}}) {
      const proc::Result r = proc::run(home, {c.argument});
      QCOMPARE(r.exitCode, proc::shellCode(-14));
      QVERIFY2(r.err.contains(c.message) && r.err.contains(c.argument), qPrintable(r.err));
      QVERIFY(!r.out.contains(QStringLiteral("File will be opened")));
    }

    const QString late = home.path() + QStringLiteral("/late.spe");
    QVERIFY(QFile::copy(proc::demoSpectrum(), late));
    ::kill(pid_t(first->processId()), SIGSTOP);
    const proc::Result untaken = proc::run(home, {late});
    ::kill(pid_t(first->processId()), SIGCONT);
    QCOMPARE(untaken.exitCode, proc::shellCode(-10));
    QVERIFY2(untaken.err.contains(QStringLiteral("did not take the request")),
             qPrintable(untaken.err));
    QTest::qWait(1500);
    QVERIFY(!recentFiles(home).contains(late));
    QCOMPARE(first->state(), QProcess::Running);
    proc::stop(*first);
  }

  void aKilledInstanceDoesNotStopTheNextStart() {
    proc::Home home;
    auto killed = proc::start(home, {});
    QVERIFY(proc::waitForOutput(*killed, QStringLiteral("Running in normal GUI mode..."), proc::kStartTimeoutMs, nullptr));
    QTest::qWait(500);
    killed->kill();  // SIGKILL: its segment stays behind
    QVERIFY(killed->waitForFinished(proc::kAnswerTimeoutMs));

    auto next = proc::start(home, {});
    QString seen;
    QVERIFY2(proc::waitForOutput(*next, QStringLiteral("Running in normal GUI mode..."), proc::kStartTimeoutMs, &seen),
             qPrintable(seen));
    QVERIFY(!seen.contains(QStringLiteral("Application is already running...")));
    // It owns the segment for real: a further start hands over to it.
    const QString file = home.path() + QStringLiteral("/demo.spe");
    QVERIFY(QFile::copy(proc::demoSpectrum(), file));
    const proc::Result handed = proc::run(home, {file});
    QCOMPARE(handed.exitCode, 0);
    QVERIFY(handed.out.contains(QStringLiteral("Application is already running...")));
    QVERIFY(proc::waitFor([&] { return recentFiles(home).contains(file); }, proc::kAnswerTimeoutMs));
    proc::stop(*next);
  }

  void aSilentRunBesideAWindowRuns() {
    proc::Home home;
    auto window = proc::start(home, {});
    QVERIFY(proc::waitForOutput(*window, QStringLiteral("Running in normal GUI mode..."), proc::kStartTimeoutMs, nullptr));
    const QString output = home.path() + QStringLiteral("/beside.gxml");
    const proc::Result silent = proc::run(
        home, {"-m", "-i", proc::demoSpectrum(), "-w", "1", "-v", "1", "-p", proc::demoProcedure(), "-o", output});
    QVERIFY2(silent.exitCode == 0, qPrintable(silent.out + silent.err));
    QVERIFY(!silent.out.contains(QStringLiteral("Application is already running...")));
    QVERIFY(QFileInfo(output).isFile());
    QCOMPARE(window->state(), QProcess::Running);
    // The window still owns the segment: the silent run took nothing from it.
    const QString file = home.path() + QStringLiteral("/after.spe");
    QVERIFY(QFile::copy(proc::demoSpectrum(), file));
    QCOMPARE(proc::run(home, {file}).exitCode, 0);
    QVERIFY(proc::waitFor([&] { return recentFiles(home).contains(file); }, proc::kAnswerTimeoutMs));
    proc::stop(*window);
  }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
