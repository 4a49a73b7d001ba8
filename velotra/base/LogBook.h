// The log book of user actions: an XML file (root TOVRIN, then DATE, USER
// and ACTION elements with TIME, FILENAME and COMMENTS), written only while
// users support is on.
//
// An entry is appended in place: only the end of the file is read and
// rewritten, so the cost of an entry does not grow with the log book, and
// every entry is complete on disk before the call returns, so a program
// killed between two entries loses none. The entry joins the last USER
// element when that is today's and the same user's; otherwise a new USER
// (and, on a new day, a new DATE) element is opened at the end.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QVector>

struct LogBookEntry {
  QDate date;
  QTime time;
  int userId = -1;
  QString userName;
  int actionId = -1;
  QString actionName;
  QString fileName;
  QString comments;
  // The entry's place in the log book's chain (LogBookChain.h): its number
  // from 1 and its hash; 0 and empty for an entry written before log books
  // were chained, -1 for a number that is not one. The writer sets both.
  qint64 seq = 0;
  QString hash;
  // An entry of a check of the log book: the numbers of the entries it
  // found altered or missing ("3 6-9"); empty for every other entry.
  QString altered;
};

// What became of an entry: written or not, and a message for the user when
// something went wrong (also when a damaged log book was moved aside and a
// new one started).
struct LogBookWrite {
  bool written = false;
  QString message;
  qint64 seq = 0;  // the number the entry was given
};

namespace logbook {
struct ChainReport;
}

// The log book's file: default_data_dirs/LogBook of the machine-wide store
// when it names one; else, with users support held on by the machine-wide
// store, "tovrin_logbook.glog" in the application-data folder, whatever the
// user's own store says; else the user's default_data_dirs/LogBook, or that
// default.
QString logBookPath();
// True when the user's own store has no say in logBookPath (so start-up
// leaves the user's key alone).
bool logBookPathFixedByMachine();
// The program's users-support state (UserSession), not a fresh read of the
// settings: a store edited during a session changes nothing.
bool usersSupportEnabled();

// Appends one entry to the log book at path; the entry's date and time are
// those it carries.
LogBookWrite appendLogBookEntry(const QString& path, const LogBookEntry& entry);

// MainWindow::insertLogBookEntry's work: with users support on, an entry now
// for the signed-in user, the action's name from the action table. The
// caller has already put the active view's file in place of an empty file
// name. With users support off nothing is written and the result says
// written = false with no message; sign-ins, sign-outs and the accounts'
// entries are held then, for writeHeldLogBookEntries.
LogBookWrite insertLogBookEntry(int code, const QString& comments, const QString& fileName);
// When users support is switched on: the held entries of this run, with
// their own times, so that the log book shows who came in and how before
// support was switched on. Forgets them either way.
void writeHeldLogBookEntries();
// How many entries of this process could not be written (with users support
// on): an unattended run that lost part of its audit trail must say so.
int lostLogBookEntries();

// Reads every entry in file order. False (and the reason) when the file
// cannot be opened, does not parse or has no TOVRIN root.
bool readLogBook(const QString& path, QVector<LogBookEntry>* entries, QString* error = nullptr);

// The log book at path held against its chain, the account's own record of
// the last entry it wrote there and the system log (LogBookChain.h). The
// file is not changed.
logbook::ChainReport checkLogBook(const QString& path);
// Writes an entry of the check for what it found that no earlier check
// entry recorded (nothing when there is nothing new), numbered after every
// entry it found. written = false with no message when there was nothing.
LogBookWrite recordLogBookCheck(const QString& path, const logbook::ChainReport& report);
// At the start of a window or a silent run, with users support on: the log
// book checked, and what is new recorded as an entry. The text to tell the
// user, or empty when the log book follows its chain and its records.
QString checkLogBookAtStart();

// Sign-out: writes entry 1000 under the user who leaves, then forgets him
// and his rights. Returns the status text ("User signed out successfully");
// a log-book failure is in the write result.
QString signOutUser(const QString& activeViewFile, LogBookWrite* write = nullptr);
