// The document and the report a run writes under one output name, as a
// pair that belongs together.
//
// Both carry the run's stamp: the document as a RUN element under its root
// (the reader keeps elements it does not know and the program ignores it),
// the report as a meta element of its head. Runs that write into one
// folder take its lock for the time of the change, so two runs never
// interleave their files; the change removes the old report first, then
// puts the new document and the new report in place, each by a rename. A
// run stopped at any point leaves the old pair, the old or the new document
// without a report, or the new pair; never a document beside a report of
// another run.
#pragma once

#include <QByteArray>
#include <QString>
#include <future>
#include <memory>

namespace reports {
class LaterPictures;
}

// A stamp no other run has: date and time to the millisecond, the process
// and a random part.
QString newRunStamp();

// The report page with the stamp in its head.
QString stampedReportPage(const QString& page, const QString& stamp);
// The stamp of a report page or of a document file; empty when it has none.
QString runStampOfReport(const QByteArray& page);
QString runStampOfDocument(const QString& path);

struct OutputPair {
  QString document;        // the document's path; empty: none is written
  QString report;          // the report's path; empty: none is written
  QByteArray reportBytes;  // the stamped page
  QString stamp;
  // The page's picture still being drawn, whose mark the page holds.
  std::shared_ptr<reports::LaterPictures> pictures;
};

// Why a run's outputs must not go into the folder, or empty when they may:
// its path passes through a symbolic link another account owns, or another
// account could replace what is put there (every account may write it and
// it has no sticky bit; its group may, or it is another account's, unless
// the user's setting preferences/program/sharedOutputFolders allows such
// folders).
QString outputFolderRefusal(const QString& folder);
constexpr const char* kSharedOutputFoldersKey = "preferences/program/sharedOutputFolders";
bool sharedOutputFoldersAllowed();

// How long a run waits for another run's change of the same folder.
constexpr int kOutputLockWaitMs = 30000;

// Writes the pair into its folder (the document's, else the report's),
// which is opened once, without following another account's link, and
// reached through that for every file (the report in the same folder).
// False with the reason when the folder is refused (outputFolderRefusal),
// stays locked beyond waitMs or a file cannot be written; what was there
// before is then left as it was. Each file is staged under a hidden name of
// its own beside its place and renamed there, so a link planted at either
// name is replaced, never written through.
// *replaced, where asked for, is the stamp of the pair it replaced (empty
// when there was none of ours).
bool writeOutputPair(void* doc, const OutputPair& pair, int waitMs, QString* why,
                     QString* replaced = nullptr);

// A pair written by writeOutputPair on a thread of its own, of a document
// nothing else holds any more: the thread that made it goes on meanwhile.
// wait() gives writeOutputPair's result and frees the document; the
// destructor waits too.
class OutputPairWriting {
 public:
  OutputPairWriting(void* doc, OutputPair pair, int waitMs);
  ~OutputPairWriting();
  OutputPairWriting(const OutputPairWriting&) = delete;
  OutputPairWriting& operator=(const OutputPairWriting&) = delete;
  bool wait(QString* why);
  // True once the write has ended, whichever way: wait() then returns at once.
  bool done() const;

 private:
  void* doc_;
  QString why_;
  std::future<bool> writing_;
  bool waited_ = false;
  bool written_ = false;
};
