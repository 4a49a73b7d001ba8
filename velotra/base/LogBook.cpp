#include "LogBook.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstring>
#include <unistd.h>

#include "FileIo.h"
#include "LogBookChain.h"
#include "SavingFolders.h"
#include "SystemLog.h"
#include "UnitsTexts.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "XmlReaders.h"

namespace {

using velotra::tr;

const QByteArray kDeclaration("<?xml version='1.0' encoding='utf-8'?>\n");
const QByteArray kEmptyRoot("<TOVRIN>\n</TOVRIN>\n");
const QByteArray kCloseUser("        </USER>\n");
const QByteArray kCloseDate("    </DATE>\n");
const QByteArray kCloseRoot("</TOVRIN>\n");

// The end of a log book is read in growing pieces up to this size; an
// element that began further back is not looked for (a new one is opened).
constexpr qint64 kFirstTail = 16 * 1024;
constexpr qint64 kTailLimit = 4 * 1024 * 1024;

// Characters XML 1.0 cannot hold (control characters, lone surrogates)
// become U+FFFD, so that every entry keeps the file readable. A carriage
// return is written as a reference, in texts too: read back in text mode
// it would be lost otherwise, and the entry would no longer match its hash.
QByteArray escaped(const QString& text, bool attribute) {
  const QString safe = logbook::xmlSafeText(text);
  QString out;
  out.reserve(safe.size());
  for (const QChar c : safe) {
    const ushort u = c.unicode();
    if (u == '&') {
      out += QLatin1String("&amp;");
    } else if (u == '<') {
      out += QLatin1String("&lt;");
    } else if (u == '>') {
      out += QLatin1String("&gt;");
    } else if (attribute && u == '"') {
      out += QLatin1String("&quot;");
    } else if (u == '\r' || (attribute && (u == '\t' || u == '\n'))) {
      out += QStringLiteral("&#%1;").arg(u);
    } else {
      out += c;
    }
  }
  return out.toUtf8();
}

QByteArray dateOpen(const LogBookEntry& e) {
  return "    <DATE DATE=\"" + escaped(e.date.toString(Qt::ISODate), true) + "\">\n";
}

QByteArray userOpen(const LogBookEntry& e) {
  return "        <USER USERNAME=\"" + escaped(e.userName, true) + "\" ID=\"" + QByteArray::number(e.userId) +
         "\">\n";
}

QByteArray actionElement(const LogBookEntry& e) {
  QByteArray chain;
  if (e.seq >= 1) {
    chain = " SEQ=\"" + QByteArray::number(e.seq) + '"';
    if (!e.altered.isEmpty()) chain += " ALTERED=\"" + escaped(e.altered, true) + '"';
    chain += " HASH=\"" + e.hash.toLatin1() + '"';
  }
  return "            <ACTION NAME=\"" + escaped(e.actionName, true) + "\" ID=\"" + QByteArray::number(e.actionId) +
         '"' + chain + ">\n                <TIME>" + e.time.toString(QStringLiteral("HH:mm:ss")).toLatin1() +
         "</TIME>\n                <FILENAME>" + escaped(e.fileName, false) +
         "</FILENAME>\n                <COMMENTS>" + escaped(e.comments, false) + "</COMMENTS>\n            </ACTION>\n";
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Index of the last non-blank byte before end, plus one.
int skipBlanksBack(const QByteArray& t, int end) {
  while (end > 0 && isSpace(t.at(end - 1))) --end;
  return end;
}

bool endsWithAt(const QByteArray& t, int end, const char* what) {
  const int n = int(qstrlen(what));
  return end >= n && std::memcmp(t.constData() + end - n, what, size_t(n)) == 0;
}

// Where new lines go in front of the closing tag at pos: the start of its
// line when only indentation precedes it there.
int lineStart(const QByteArray& t, int pos, bool* needsBreak) {
  int p = pos;
  while (p > 0 && (t.at(p - 1) == ' ' || t.at(p - 1) == '\t')) --p;
  *needsBreak = !(p > 0 && t.at(p - 1) == '\n');
  return *needsBreak ? pos : p;
}

// The start tag "<NAME ...>" that begins last before end, parsed; null
// when there is none. Texts are escaped, so every "<" in a log book of ours
// is markup.
XmlNode* lastStartTag(const QByteArray& t, int end, const char* name, XmlFile* holder, int* at) {
  const QByteArray open = QByteArray("<") + name;
  int p = end;
  while ((p = t.lastIndexOf(open, p - 1)) >= 0) {
    const char next = p + open.size() < t.size() ? t.at(p + open.size()) : '\0';
    if (isSpace(next) || next == '>' || next == '/') break;
    if (p == 0) return nullptr;
  }
  if (p < 0) return nullptr;
  const int close = t.indexOf('>', p);
  if (close < 0 || close > end) return nullptr;
  QByteArray tag = t.mid(p, close - p);
  if (tag.endsWith('/')) tag.chop(1);
  if (holder->parse(tag + "/>") != XmlFile::Ok) return nullptr;
  *at = p;
  return holder->root(name);
}

struct Splice {
  enum Kind { Done, NeedsMoreTail, NeedsFullRead } kind = NeedsFullRead;
  int at = 0;        // offset in the tail where the new bytes go
  QByteArray bytes;  // replace everything from there to the end
};

// The entry as it joins the chain after head: numbered next, or, for the
// entry of a check that found entries missing, after the last it found
// (and naming those it skips).
LogBookEntry chained(LogBookEntry e, const logbook::Head& head) {
  qint64 seq = head.seq + 1;
  if (!e.altered.isEmpty() && e.seq > seq) {
    logbook::SeqRanges altered;
    logbook::SeqRanges::parse(e.altered, &altered);
    altered.add(seq, e.seq - 1);
    e.altered = altered.text();
    seq = e.seq;
  }
  e.seq = seq;
  e.hash = logbook::entryHash(head.hash, e, seq);
  return e;
}

// Decides where the entry goes from the end of the text. With checked false
// the text is the raw end of a file and anything unusual asks for the whole
// file to be read; with checked true it is a whole log book of ours.
Splice spliceEntry(const QByteArray& t, bool wholeText, bool checked, const LogBookEntry& stored,
                   const logbook::Head& head, LogBookEntry* out) {
  Splice s;
  LogBookEntry& e = *out;
  e = chained(stored, head);
  const int end = skipBlanksBack(t, t.size());
  if (!endsWithAt(t, end, "</TOVRIN>")) return s;
  const int rootClose = end - 9;
  const int beforeRoot = skipBlanksBack(t, rootClose);
  bool needsBreak = false;

  auto newDate = [&] {
    s.kind = Splice::Done;
    s.at = lineStart(t, rootClose, &needsBreak);
    s.bytes = (needsBreak ? "\n" : "") + dateOpen(e) + userOpen(e) + actionElement(e) + kCloseUser + kCloseDate +
              kCloseRoot;
    return s;
  };

  if (!endsWithAt(t, beforeRoot, "</DATE>")) {
    if (checked || endsWithAt(t, beforeRoot, "<TOVRIN>")) return newDate();
    return s;  // the root ends with something else: not necessarily a log book
  }
  const int dateClose = beforeRoot - 7;
  const int beforeDate = skipBlanksBack(t, dateClose);
  const bool lastIsUser = endsWithAt(t, beforeDate, "</USER>");
  if (!lastIsUser && !checked) return s;

  XmlFile dateTag, userTag;
  int dateAt = -1, userAt = -1;
  XmlNode* date = lastStartTag(t, dateClose, "DATE", &dateTag, &dateAt);
  XmlNode* user = lastIsUser ? lastStartTag(t, beforeDate, "USER", &userTag, &userAt) : nullptr;
  if (!date && !wholeText) {
    s.kind = Splice::NeedsMoreTail;
    return s;
  }
  const bool today = date && QDate::fromString(xmlText(findXmlAttribute(date, "DATE")), Qt::ISODate) == e.date;
  if (!today) return newDate();

  if (lastIsUser && user && userAt > dateAt) {
    bool ok = false;
    int id = xmlText(findXmlAttribute(user, "ID")).toInt(&ok);
    if (!ok) id = -1;
    if (id == e.userId) {
      // The entry is the user's of that element, under the name it bears.
      LogBookEntry joined = stored;
      joined.userName = xmlText(findXmlAttribute(user, "USERNAME"));
      e = chained(joined, head);
      s.kind = Splice::Done;
      s.at = lineStart(t, beforeDate - 7, &needsBreak);
      s.bytes = (needsBreak ? "\n" : "") + actionElement(e) + kCloseUser + kCloseDate + kCloseRoot;
      return s;
    }
  }
  s.kind = Splice::Done;
  s.at = lineStart(t, dateClose, &needsBreak);
  s.bytes = (needsBreak ? "\n" : "") + userOpen(e) + actionElement(e) + kCloseUser + kCloseDate + kCloseRoot;
  return s;
}

// A whole log book printed in our layout: one element per line, four
// blanks per level, text-only elements on one line.
void printElement(QByteArray& out, const XmlNode* node, int level) {
  const QByteArray indent(4 * level, ' ');
  out += indent + '<' + QByteArray(node->name(), int(node->name_size()));
  for (const XmlAttribute* a = node->first_attribute(); a; a = a->next_attribute())
    out += ' ' + QByteArray(a->name(), int(a->name_size())) + "=\"" +
           escaped(QString::fromUtf8(a->value(), int(a->value_size())), true) + '"';
  const XmlNode* child = node->first_node();
  bool hasElements = false;
  for (const XmlNode* c = child; c; c = c->next_sibling()) hasElements |= c->type() == rapidxml::node_element;
  if (!hasElements && level > 0) {
    out += '>' + escaped(QString::fromUtf8(node->value(), int(node->value_size())), false) + "</" +
           QByteArray(node->name(), int(node->name_size())) + ">\n";
    return;
  }
  out += ">\n";
  for (const XmlNode* c = child; c; c = c->next_sibling())
    if (c->type() == rapidxml::node_element) printElement(out, c, level + 1);
  out += indent + "</" + QByteArray(node->name(), int(node->name_size())) + ">\n";
}

// A log book is created readable by its account only (or the group the
// machine-wide store names).
bool writeWhole(const QString& path, const QByteArray& bytes) {
  const velotra::NewFileAccess access = velotra::usersFilesAccess();
  return velotra::replaceFile(path, bytes, nullptr, &access);
}

LogBookWrite failed(const QString& message) { return LogBookWrite{false, message}; }

QString cannotWrite(const QString& path, const QString& why) {
  return tr("The log book %1 could not be written: %2").arg(QDir::toNativeSeparators(path), why);
}

// ---- the chain ----

// Entries of a parsed log book, in file order; false with the reason for
// an entry whose date, time or identifiers are not what the writer puts.
bool entriesOf(XmlNode* root, QVector<LogBookEntry>* out, QString* why);

// The last chained entry's number and hash in the text up to end, from its
// ACTION start tag; false when no entry there carries them.
bool headInText(const QByteArray& t, int end, logbook::Head* head) {
  XmlFile tag;
  int at = end;
  for (XmlNode* action; (action = lastStartTag(t, at, "ACTION", &tag, &at));) {
    bool ok = false;
    const qint64 seq = xmlText(findXmlAttribute(action, "SEQ")).toLongLong(&ok);
    const QString hash = xmlText(findXmlAttribute(action, "HASH"));
    if (ok && seq >= 1 && logbook::isHashText(hash)) {
      *head = logbook::Head{seq, hash};
      return true;
    }
    if (at == 0) break;
  }
  return false;
}

// What the next entry of a whole log book follows: its last chained
// entry, else the chain of its entries as they were written before
// entries were chained.
logbook::Head headOfWhole(const QByteArray& text, XmlFile* parsed) {
  logbook::Head head;
  if (headInText(text, text.size(), &head)) return head;
  XmlFile own;
  XmlFile* xml = parsed;
  if (!xml) {
    if (own.parse(text) != XmlFile::Ok) return head;
    xml = &own;
  }
  QVector<LogBookEntry> entries;
  QString why;
  if (XmlNode* root = xml->root("TOVRIN"); root && entriesOf(root, &entries, &why))
    head = logbook::chainHead(entries);
  return head;
}

// The whole file, when its end was not one of ours: checked, printed anew
// and written through a temporary file.
LogBookWrite rewriteWhole(const QString& path, QFile& file, const LogBookEntry& given, LogBookEntry* e) {
  file.seek(0);
  const QByteArray content = file.readAll();
  XmlFile xml;
  QString note;
  QByteArray text = kEmptyRoot;
  logbook::Head head;
  if (content.trimmed().isEmpty()) {
    // blank: a new log book
  } else if (xml.parse(content) != XmlFile::Ok) {
    QString backup;
    if (!createFileCopy(path, &backup))
      return failed(cannotWrite(path, tr("it cannot be read (%1) and could not be moved aside").arg(xml.error())));
    note = tr("The log book %1 could not be read (%2); it was moved to %3 and a new log book was started.")
               .arg(QDir::toNativeSeparators(path), xml.error(), QDir::toNativeSeparators(backup));
  } else {
    const XmlNode* root = xml.root("TOVRIN");
    bool ours = root != nullptr;
    for (const XmlNode* c = root ? root->first_node() : nullptr; c && ours; c = c->next_sibling())
      ours = c->type() != rapidxml::node_element || std::strcmp(c->name(), "DATE") == 0;
    if (!ours) return failed(cannotWrite(path, tr("the file is not a log book")));
    text.clear();
    printElement(text, root, 0);
    head = headOfWhole(text, &xml);
  }
  const Splice s = spliceEntry(text, true, true, given, head, e);
  if (s.kind != Splice::Done || !writeWhole(path, kDeclaration + text.left(s.at) + s.bytes))
    return failed(cannotWrite(path, tr("the file cannot be replaced")));
  return LogBookWrite{true, note, e->seq};
}

// ---- what is kept of the chain outside the log book ----

// The name a log book is known by outside it: its canonical path, or its
// absolute one while it does not exist.
QString logBookKey(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The account's own record of the last entry it wrote to a log book, in
// its application-data folder, where another account cannot reach it.
QString ownHeadPath(const QString& key) {
  const QByteArray id = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .absoluteFilePath(QStringLiteral("logbook-heads/") + QString::fromLatin1(id));
}

void writeOwnHead(const QString& key, const LogBookEntry& e) {
  const QString file = ownHeadPath(key);
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) return;
  const QByteArray text = key.toUtf8() + '\n' + QByteArray::number(e.seq) + '\n' + e.hash.toLatin1() + '\n';
  velotra::NewFileAccess access;
  access.mode = 0600;
  velotra::replaceFile(file, text, nullptr, &access);
}

bool readOwnHead(const QString& key, logbook::TrustedRecord* record) {
  QByteArray bytes;
  if (!velotra::readRegularFile(ownHeadPath(key), 4096, &bytes)) return false;
  const QList<QByteArray> lines = bytes.split('\n');
  bool ok = false;
  if (lines.size() < 3 || QString::fromUtf8(lines[0]) != key) return false;
  record->seq = lines[1].toLongLong(&ok);
  record->hash = QString::fromLatin1(lines[2]);
  record->source = tr("this account's record of its last entry");
  return ok && record->seq >= 1 && logbook::isHashText(record->hash);
}

// An entry is in the log book: it goes to the account's record and the
// system log too.
void recordOutside(const QString& path, const LogBookEntry& e) {
  const QString key = logBookKey(path);
  writeOwnHead(key, e);
  systemlog::sendLogBookEntry(key, e);
}

}  // namespace

namespace {
const char kLogBookKey[] = "default_data_dirs/LogBook";

QString machineWideLogBook() {
  const QString path =
      VelotraMachineSettings().value(QLatin1String(kLogBookKey)).toString().trimmed();
  return path.isEmpty() ? QString() : QDir::cleanPath(QDir(path).absolutePath());
}
}  // namespace

bool logBookPathFixedByMachine() {
  return !machineWideLogBook().isEmpty() || machineWideUsersSupport();
}

QString logBookPath() {
  // The quality manager's log book: where the machine-wide store names one
  // or holds users support on, a user's own store cannot move it.
  const QString machine = machineWideLogBook();
  if (!machine.isEmpty()) return machine;
  if (machineWideUsersSupport()) return defaultDataFilePath(kLogBook);
  VelotraSettings s;
  return s.value(QLatin1String(kLogBookKey), defaultDataFilePath(kLogBook)).toString();
}

bool usersSupportEnabled() { return userSession().usersSupport(); }

LogBookWrite appendLogBookEntry(const QString& path, const LogBookEntry& given) {
  if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
    return failed(cannotWrite(path, tr("its folder does not exist")));
  // One writer at a time, across processes; a lock left by a killed
  // process is found stale and taken over. The chain is read and extended
  // under it.
  QLockFile lock(path + QStringLiteral(".lock"));
  if (!lock.tryLock(5000)) return failed(cannotWrite(path, tr("it is locked by another program")));
  const LogBookEntry stored = logbook::storedEntry(given);
  LogBookEntry e;
  const auto done = [&](const LogBookWrite& w) {
    if (w.written) recordOutside(path, e);
    return w;
  };

  QFile file(path);
  if (!file.exists() || QFileInfo(path).size() == 0) {
    const Splice s = spliceEntry(kEmptyRoot, true, true, stored, logbook::Head(), &e);
    if (!writeWhole(path, kDeclaration + kEmptyRoot.left(s.at) + s.bytes))
      return failed(cannotWrite(path, tr("the file cannot be created")));
    return done(LogBookWrite{true, QString(), e.seq});
  }
  if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
    return failed(cannotWrite(path, file.errorString()));

  const qint64 size = file.size();
  bool headKnown = false;
  logbook::Head head;
  for (qint64 want = kFirstTail;; want *= 4) {
    const qint64 start = qMax<qint64>(0, size - want);
    file.seek(start);
    const QByteArray tail = file.read(size - start);
    if (tail.size() != size - start) return failed(cannotWrite(path, file.errorString()));
    if (!headKnown) {
      // The last entry is nearly always in the tail; only a log book of
      // entries written before the chain is read whole, once.
      if (!headInText(tail, tail.size(), &head)) {
        if (start > 0) file.seek(0);
        head = headOfWhole(start > 0 ? file.readAll() : tail, nullptr);
      }
      headKnown = true;
    }
    Splice s = spliceEntry(tail, start == 0 || want >= kTailLimit, false, stored, head, &e);
    if (s.kind == Splice::NeedsMoreTail) continue;
    if (s.kind == Splice::NeedsFullRead) return done(rewriteWhole(path, file, stored, &e));

    // Rewrite only the end. The new end is never shorter than the old one,
    // so no stale bytes are left behind should the program stop right here.
    const qint64 at = start + s.at;
    if (s.bytes.size() < size - at) s.bytes.insert(s.bytes.size() - 1, QByteArray(int(size - at - s.bytes.size()), ' '));
    if (!file.seek(at) || file.write(s.bytes) != s.bytes.size() || ::fdatasync(file.handle()) != 0)
      return failed(cannotWrite(path, file.errorString()));
    return done(LogBookWrite{true, QString(), e.seq});
  }
}

namespace {
int g_lostEntries = 0;
// Without users support only the administrator signs in: how he came in
// and what he did to the accounts waits here for support to be switched on.
QVector<LogBookEntry>& heldEntries() {
  static QVector<LogBookEntry> held;
  return held;
}
constexpr int kMostHeldEntries = 200;
bool heldWithoutUsersSupport(int code) {
  return code == actionCode(UserAction::SignedIn) || code == actionCode(UserAction::Admin) ||
         code == actionCode(UserAction::SignedOut);
}

// An entry now, for the signed-in user.
LogBookEntry entryNow(int code, const QString& comments, const QString& fileName) {
  const QDateTime now = QDateTime::currentDateTime();
  const stUserData& user = userSession().user();
  LogBookEntry e;
  e.date = now.date();
  e.time = now.time();
  e.userId = user.id;
  e.userName = user.username;
  e.actionId = code;
  e.actionName = userActionName(code);
  e.fileName = fileName;
  e.comments = comments;
  return e;
}
}  // namespace

int lostLogBookEntries() { return g_lostEntries; }

void writeHeldLogBookEntries() {
  QVector<LogBookEntry> held;
  held.swap(heldEntries());
  if (!usersSupportEnabled()) return;
  for (const LogBookEntry& e : held)
    if (!appendLogBookEntry(logBookPath(), e).written) ++g_lostEntries;
}

LogBookWrite insertLogBookEntry(int code, const QString& comments, const QString& fileName) {
  const bool on = usersSupportEnabled();
  if (!on && !heldWithoutUsersSupport(code)) return LogBookWrite();
  const LogBookEntry e = entryNow(code, comments, fileName);
  if (!on) {
    if (heldEntries().size() < kMostHeldEntries) heldEntries().push_back(e);
    return LogBookWrite();
  }
  const LogBookWrite w = appendLogBookEntry(logBookPath(), e);
  if (!w.written) ++g_lostEntries;
  return w;
}

namespace {

// A whole number from -1 (-1: none), as the writer puts identifiers.
bool identifierOf(const XmlAttribute* a, int* out) {
  const QString text = xmlText(a).trimmed();
  static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]{1,9}$"));
  if (!whole.match(text).hasMatch()) return false;
  *out = text.toInt();
  return *out >= -1;
}

bool entriesOf(XmlNode* root, QVector<LogBookEntry>* out, QString* why) {
  // An entry whose date, time or identifiers are not what the writer puts
  // refuses the log book: a review must not show a record it cannot trust
  // as if it were one. Its number and hash are the chain's to judge.
  const auto refuse = [&](const QString& where, const char* field, const XmlAttribute* a,
                          const QString& text, const QString& expected) {
    *why = tr("%1: %2 is \"%3\", not %4")
               .arg(where, QLatin1String(field), a ? xmlText(a) : text, expected);
    return false;
  };
  const QString identifier = tr("a whole number from -1");
  QVector<LogBookEntry> read;
  int d = 0;
  for (XmlNode* dn = root->first_node("DATE"); dn; dn = dn->next_sibling("DATE")) {
    const XmlAttribute* da = findXmlAttribute(dn, "DATE");
    const QDate date = QDate::fromString(xmlText(da).trimmed(), Qt::ISODate);
    const QString atDate = tr("DATE %1").arg(++d);
    if (!date.isValid()) return refuse(atDate, "DATE", da, QString(), tr("a date"));
    int u = 0;
    for (XmlNode* un = dn->first_node("USER"); un; un = un->next_sibling("USER")) {
      const QString atUser = atDate + tr(", USER %1").arg(++u);
      int userId = -1;
      const XmlAttribute* ua = findXmlAttribute(un, "ID");
      if (!identifierOf(ua, &userId)) return refuse(atUser, "ID", ua, QString(), identifier);
      const QString userName = xmlText(findXmlAttribute(un, "USERNAME"));
      int k = 0;
      for (XmlNode* an = un->first_node("ACTION"); an; an = an->next_sibling("ACTION")) {
        const QString atAction = atUser + tr(", ACTION %1").arg(++k);
        LogBookEntry e;
        e.date = date;
        e.userId = userId;
        e.userName = userName;
        const XmlAttribute* aa = findXmlAttribute(an, "ID");
        if (!identifierOf(aa, &e.actionId))
          return refuse(atAction, "ID", aa, QString(), identifier);
        e.actionName = xmlText(findXmlAttribute(an, "NAME"));
        const QString time = xmlText(an->first_node("TIME")).trimmed();
        e.time = QTime::fromString(time, Qt::ISODate);
        if (!e.time.isValid()) return refuse(atAction, "TIME", nullptr, time, tr("a time"));
        e.fileName = xmlText(an->first_node("FILENAME"));
        e.comments = xmlText(an->first_node("COMMENTS"));
        if (const XmlAttribute* seq = findXmlAttribute(an, "SEQ")) {
          bool ok = false;
          e.seq = xmlText(seq).toLongLong(&ok);
          if (!ok || e.seq < 1) e.seq = -1;
        }
        e.hash = xmlText(findXmlAttribute(an, "HASH"));
        e.altered = xmlText(findXmlAttribute(an, "ALTERED"));
        read.push_back(e);
      }
    }
  }
  *out += read;
  return true;
}

}  // namespace

bool readLogBook(const QString& path, QVector<LogBookEntry>* entries, QString* error) {
  XmlFile xml;
  const XmlFile::Status status = xml.load(path);
  QString why;
  XmlNode* root = nullptr;
  if (status == XmlFile::NotOpened)
    why = tr("the file cannot be opened");
  else if (status == XmlFile::ParseError)
    why = xml.error();
  else if (!(root = xml.root("TOVRIN")))
    why = tr("the file has no TOVRIN root");
  QVector<LogBookEntry> read;
  if (root && !entriesOf(root, &read, &why)) root = nullptr;
  if (!root) {
    if (error) *error = why;
    return false;
  }
  if (entries) *entries += read;
  return true;
}

logbook::ChainReport checkLogBook(const QString& path) {
  const QString key = logBookKey(path);
  QVector<logbook::TrustedRecord> records;
  logbook::TrustedRecord own;
  if (readOwnHead(key, &own)) records << own;
  QString journal;
  for (const systemlog::LogBookRecord& r : systemlog::logBookRecords(key, &journal))
    records << logbook::TrustedRecord{r.seq, r.hash, journal};
  // A log book that is not there, or is blank, is one that holds nothing.
  const QFileInfo info(path);
  QByteArray start;
  const bool blank = info.isFile() && info.size() < 4096 &&
                     velotra::readRegularFile(path, 4096, &start) && start.trimmed().isEmpty();
  const bool missing = !info.exists() || blank;
  QVector<LogBookEntry> entries;
  QString unreadable;
  if (!missing && !readLogBook(path, &entries, &unreadable) && unreadable.isEmpty())
    unreadable = tr("the file cannot be read");
  logbook::ChainReport report = logbook::verifyChain(entries, records, missing, unreadable);
  if (!journal.isEmpty() && !report.sources.contains(journal)) report.sources << journal;
  return report;
}

LogBookWrite recordLogBookCheck(const QString& path, const logbook::ChainReport& report) {
  const QVector<logbook::Finding> findings = report.unrecorded();
  if (findings.isEmpty()) return LogBookWrite();
  logbook::SeqRanges altered;
  QStringList texts;
  for (const logbook::Finding& f : findings) {
    altered.add(f.numbers);
    texts << f.text;
  }
  QString comments = tr("Log book check: %1").arg(texts.join(QLatin1Char(' ')));
  if (comments.size() > 4000) comments = comments.left(3997) + QStringLiteral("...");
  LogBookEntry e = entryNow(actionCode(UserAction::LogBook), comments, path);
  e.altered = altered.text();
  // After every entry the check found, so that none of its numbers is
  // given twice.
  e.seq = qMax(report.head.seq, altered.last()) + 1;
  return appendLogBookEntry(path, e);
}

QString checkLogBookAtStart() {
  if (!usersSupportEnabled()) return QString();
  const QString path = logBookPath();
  const logbook::ChainReport report = checkLogBook(path);
  const QVector<logbook::Finding> findings = report.unrecorded();
  if (findings.isEmpty()) return QString();
  const LogBookWrite w = recordLogBookCheck(path, report);
  QString text = tr("The log book %1 was altered: %2").arg(QDir::toNativeSeparators(path), findings.first().text);
  if (findings.size() > 1)
    text += QLatin1Char(' ') + QCoreApplication::translate("QObject", "(%n more finding(s).)", nullptr,
                                                           int(findings.size() - 1));
  if (w.written)
    text += QLatin1Char(' ') + tr("This was written to the log book as entry %1.").arg(w.seq);
  else
    text += QLatin1Char(' ') + tr("It could not be written to the log book: %1").arg(w.message);
  if (!w.written) ++g_lostEntries;
  return text;
}

QString signOutUser(const QString& activeViewFile, LogBookWrite* write) {
  const QString text = tr("User signed out successfully");
  const LogBookWrite w = insertLogBookEntry(actionCode(UserAction::SignedOut), text, activeViewFile);
  if (write) *write = w;
  userSession().signOut();
  return text;
}
