#include "OutputPair.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileIo.h"
#include "GxmlMask.h"
#include "LaterPictures.h"
#include "VelotraSettings.h"
#include "ReportAssembly.h"
#include "gx.h"

namespace {

QString tr(const char* text) { return QCoreApplication::translate("OutputPair", text); }

QByteArray local(const QString& path) { return QFile::encodeName(path); }

// The lock of a folder: flock on the folder itself, so that it leaves no
// file behind and ends with the process that holds it, however it ends.
// The folder is the one opened, held by its descriptor.
class FolderLock {
 public:
  FolderLock(int folder, int waitMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
      if (::flock(folder, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if ((errno != EWOULDBLOCK && errno != EINTR) || clock.elapsed() >= waitMs) return;
      QThread::msleep(20);
    }
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// A folder opened for the pair (velotra::openOutputFolder): every name in
// it is reached through the descriptor, so that nothing done to its path
// meanwhile (a link put in its place) moves the files elsewhere.
class OutputFolder {
 public:
  OutputFolder(const QString& folder, QString* why) : folder_(folder) {
    std::string error;
    fd_ = velotra::openOutputFolder(local(folder).toStdString(), sharedOutputFoldersAllowed(), &error);
    if (fd_ < 0) {
      *why = QString::fromLocal8Bit(error.c_str());
      return;
    }
    // The system's name of the open folder; where there is none, its path.
    const QString through = QStringLiteral("/proc/self/fd/%1").arg(fd_);
    base_ = QFileInfo(through).isDir() ? through : folder;
  }
  ~OutputFolder() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock too
  }
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  int fd() const { return fd_; }
  // A name in the folder, reached through it.
  QString at(const QString& name) const { return base_ + QLatin1Char('/') + name; }
  // A message with the folder's own path in place of the system's name of it.
  QString shown(QString text) const {
    if (base_ != folder_) text.replace(base_, folder_);
    return text;
  }

 private:
  QString folder_;
  QString base_;
  int fd_ = -1;
};

// The hidden name a file of the pair is prepared under, beside it. One
// name per output, so that what a killed run left is replaced by the next.
QString stagingName(const QString& path) {
  return QLatin1Char('.') + QFileInfo(path).fileName() + QStringLiteral(".run");
}

bool renameOver(const QString& from, const QString& to, QString* why) {
  if (std::rename(local(from).constData(), local(to).constData()) == 0) return true;
  *why =
      tr("%1 could not be put in place: %2").arg(to, QString::fromLocal8Bit(std::strerror(errno)));
  return false;
}

bool removeIfThere(const QString& path, QString* why) {
  if (::unlink(local(path).constData()) == 0 || errno == ENOENT) return true;
  *why = tr("%1 could not be removed: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
  return false;
}

}  // namespace

QString newRunStamp() {
  return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss.zzzZ")) +
         QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
         QString::number(QRandomGenerator::global()->generate(), 16)
             .rightJustified(8, QLatin1Char('0'));
}

QString stampedReportPage(const QString& page, const QString& stamp) {
  QString out = page;
  const QString meta =
      QStringLiteral("<meta name=\"velotra-run\" content=\"%1\">\n").arg(stamp.toHtmlEscaped());
  const int head = out.indexOf(QLatin1String("<head>"));
  if (head >= 0)
    out.insert(head + 6, QLatin1Char('\n') + meta);
  else
    out.prepend(meta);
  return out;
}

QString runStampOfReport(const QByteArray& page) {
  static const QRegularExpression re(
      QStringLiteral("<meta name=\"velotra-run\" content=\"([^\"]*)\">"));
  return re.match(QString::fromUtf8(page)).captured(1);
}

QString runStampOfDocument(const QString& path) {
  QByteArray bytes;
  if (!velotra::readRegularFile(path, qint64(256) << 20, &bytes)) return QString();
  static const QRegularExpression re(QStringLiteral("<RUN STAMP=\"([^\"]*)\""));
  return re.match(QString::fromUtf8(bytes.left(4096))).captured(1);
}

bool sharedOutputFoldersAllowed() {
  return VelotraSettings().value(QLatin1String(kSharedOutputFoldersKey), false).toBool();
}

QString outputFolderRefusal(const QString& folder) {
  return QString::fromLocal8Bit(
      velotra::sharedFolderRefusal(local(folder).toStdString(), sharedOutputFoldersAllowed()).c_str());
}

bool writeOutputPair(void* doc, const OutputPair& pair, int waitMs, QString* why, QString* replaced) {
  const auto fail = [&](const QString& text) {
    if (why) *why = text;
    return false;
  };
  const bool withDocument = !pair.document.isEmpty(), withReport = !pair.report.isEmpty();
  if (!withDocument && !withReport) return true;
  const QString folder = QFileInfo(withDocument ? pair.document : pair.report).absolutePath();
  QString refusal;
  const OutputFolder out(folder, &refusal);
  if (out.fd() < 0) return fail(refusal);
  const FolderLock lock(out.fd(), waitMs);
  if (!lock.held())
    return fail(tr("the output folder %1 is in use by another run (waited %2 s)")
                    .arg(folder)
                    .arg(waitMs / 1000));

  // Both files are prepared in full under names of their own before
  // anything in place changes, and each is then renamed within the folder:
  // nothing is ever written through a link another account planted.
  QString reason;
  const QString document = withDocument ? out.at(QFileInfo(pair.document).fileName()) : QString();
  const QString report = withReport ? out.at(QFileInfo(pair.report).fileName()) : QString();
  const QString stagedDocument = withDocument ? out.at(stagingName(pair.document)) : QString();
  const QString stagedReport = withReport ? out.at(stagingName(pair.report)) : QString();
  bool documentStaged = false, reportStaged = false;
  const auto dropStaged = [&]() {
    if (documentStaged) ::unlink(local(stagedDocument).constData());
    if (reportStaged) ::unlink(local(stagedReport).constData());
  };
  const auto failHere = [&](const QString& text) {
    dropStaged();
    return fail(out.shown(text));
  };
  // The report is prepared on a thread of its own while the document is
  // written: each write waits for the disk to hold it, and the two waits
  // overlap.
  std::string reportError;
  std::future<bool> reportWriting;
  if (withReport)
    reportWriting = std::async(std::launch::async, [&stagedReport, &pair, &reportError]() {
      const QByteArray* page = &pair.reportBytes;
      QByteArray filled;
      if (pair.pictures) {
        filled = pair.reportBytes;
        QString why;
        if (!pair.pictures->fillPage(&filled, reports::ReportBound().characters, &why)) {
          reportError = why.toStdString();
          return false;
        }
        page = &filled;
      }
      return velotra::writeStagedFile(local(stagedReport).toStdString(), page->constData(),
                                      std::size_t(page->size()), &reportError);
    });
  const auto reportWritten = [&]() {
    if (withReport) reportStaged = reportWriting.get();
    return !withReport || reportStaged;
  };
  if (withDocument) {
    // The document is merged into a text that holds only the stamp, which so
    // stays in it; the document's own sections are written whole.
    const QByteArray seed =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TOVRIN>\n    <RUN STAMP=\"" +
        pair.stamp.toHtmlEscaped().toUtf8() + "\"/>\n</TOVRIN>\n";
    documentStaged = gxWriteGXMLInto(doc, stagedDocument, GXML_DOCUMENT & ~GXML_NEW_FILE,
                                     seed.toStdString()) == 0;
    if (!documentStaged) {
      QString message;
      gxGetLastMessage(doc, &message);
      reportWritten();
      return failHere(message.isEmpty() ? tr("the document could not be written: %1").arg(pair.document)
                                        : message);
    }
  }
  if (!reportWritten()) return failHere(QString::fromStdString(reportError));

  // The old report goes first: from here a stop leaves a document alone,
  // never beside a report of another run. A report left by a run that
  // wrote none goes too, when it is one of ours.
  QByteArray oldReport;
  const QString besideReport =
      withReport ? report : out.at(QFileInfo(pair.document).completeBaseName() + QStringLiteral(".html"));
  const bool oursBeside = !withReport &&
                          velotra::readRegularFile(besideReport, qint64(64) << 20, &oldReport) &&
                          !runStampOfReport(oldReport).isEmpty();
  // The pair this one replaces, by its stamp.
  if (replaced) {
    QByteArray oldPage;
    *replaced = withDocument ? runStampOfDocument(document) : QString();
    if (replaced->isEmpty() && withReport && velotra::readRegularFile(report, qint64(64) << 20, &oldPage))
      *replaced = runStampOfReport(oldPage);
  }
  if (withDocument && (withReport || oursBeside) && !removeIfThere(besideReport, &reason))
    return failHere(reason);
  if (withDocument && !renameOver(stagedDocument, document, &reason)) return failHere(reason);
  documentStaged = false;
  if (withReport && !renameOver(stagedReport, report, &reason)) return failHere(reason);
  if (withDocument) gxDOCSetFileName(doc, pair.document);
  return true;
}

OutputPairWriting::OutputPairWriting(void* doc, OutputPair pair, int waitMs) : doc_(doc) {
  writing_ = std::async(std::launch::async, [this, pair = std::move(pair), waitMs]() {
    return writeOutputPair(doc_, pair, waitMs, &why_);
  });
}

OutputPairWriting::~OutputPairWriting() { wait(nullptr); }

bool OutputPairWriting::done() const {
  return waited_ || writing_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool OutputPairWriting::wait(QString* why) {
  if (!waited_) {
    written_ = writing_.get();
    waited_ = true;
    if (doc_) gxDelHarlin(&doc_);
  }
  if (why) *why = why_;
  return written_;
}
