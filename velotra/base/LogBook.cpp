#include "LogBook.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <cstring>
#include <unistd.h>

#include "FileIo.h"
#include "SavingFolders.h"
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
// become U+FFFD, so that every entry keeps the file readable.
QByteArray escaped(const QString& text, bool attribute) {
  QString out;
  out.reserve(text.size());
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const ushort u = c.unicode();
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += c;
      out += text.at(++i);
    } else if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != '\t' && u != '\n' && u != '\r')) {
      out += QChar(0xFFFD);
    } else if (u == '&') {
      out += QLatin1String("&amp;");
    } else if (u == '<') {
      out += QLatin1String("&lt;");
    } else if (u == '>') {
      out += QLatin1String("&gt;");
    } else if (attribute && u == '"') {
      out += QLatin1String("&quot;");
    } else if (attribute && (u == '\t' || u == '\n' || u == '\r')) {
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
  return "            <ACTION NAME=\"" + escaped(e.actionName, true) + "\" ID=\"" + QByteArray::number(e.actionId) +
         "\">\n                <TIME>" + e.time.toString(QStringLiteral("HH:mm:ss")).toLatin1() +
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

// Decides where the entry goes from the end of the text. With checked false
// the text is the raw end of a file and anything unusual asks for the whole
// file to be read; with checked true it is a whole log book of ours.
Splice spliceEntry(const QByteArray& t, bool wholeText, bool checked, const LogBookEntry& e) {
  Splice s;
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

// The whole file, when its end was not one of ours: checked, printed anew
// and written through a temporary file.
LogBookWrite rewriteWhole(const QString& path, QFile& file, const LogBookEntry& e) {
  file.seek(0);
  const QByteArray content = file.readAll();
  XmlFile xml;
  QString note;
  QByteArray text = kEmptyRoot;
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
  }
  const Splice s = spliceEntry(text, true, true, e);
  if (s.kind != Splice::Done || !writeWhole(path, kDeclaration + text.left(s.at) + s.bytes))
    return failed(cannotWrite(path, tr("the file cannot be replaced")));
  return LogBookWrite{true, note};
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

LogBookWrite appendLogBookEntry(const QString& path, const LogBookEntry& e) {
  if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
    return failed(cannotWrite(path, tr("its folder does not exist")));
  // One writer at a time, across processes; a lock left by a killed
  // process is found stale and taken over.
  QLockFile lock(path + QStringLiteral(".lock"));
  if (!lock.tryLock(5000)) return failed(cannotWrite(path, tr("it is locked by another program")));

  QFile file(path);
  if (!file.exists() || QFileInfo(path).size() == 0) {
    const Splice s = spliceEntry(kEmptyRoot, true, true, e);
    if (!writeWhole(path, kDeclaration + kEmptyRoot.left(s.at) + s.bytes))
      return failed(cannotWrite(path, tr("the file cannot be created")));
    return LogBookWrite{true, QString()};
  }
  if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
    return failed(cannotWrite(path, file.errorString()));

  const qint64 size = file.size();
  for (qint64 want = kFirstTail;; want *= 4) {
    const qint64 start = qMax<qint64>(0, size - want);
    file.seek(start);
    const QByteArray tail = file.read(size - start);
    if (tail.size() != size - start) return failed(cannotWrite(path, file.errorString()));
    Splice s = spliceEntry(tail, start == 0 || want >= kTailLimit, false, e);
    if (s.kind == Splice::NeedsMoreTail) continue;
    if (s.kind == Splice::NeedsFullRead) return rewriteWhole(path, file, e);

    // Rewrite only the end. The new end is never shorter than the old one,
    // so no stale bytes are left behind should the program stop right here.
    const qint64 at = start + s.at;
    if (s.bytes.size() < size - at) s.bytes.insert(s.bytes.size() - 1, QByteArray(int(size - at - s.bytes.size()), ' '));
    if (!file.seek(at) || file.write(s.bytes) != s.bytes.size() || ::fdatasync(file.handle()) != 0)
      return failed(cannotWrite(path, file.errorString()));
    return LogBookWrite{true, QString()};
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
  // An entry whose date, time or identifiers are not what the writer puts
  // refuses the log book: a review must not show a record it cannot trust
  // as if it were one.
  const auto refuse = [&](const QString& where, const char* field, const XmlAttribute* a,
                          const QString& text, const QString& expected) {
    why = tr("%1: %2 is \"%3\", not %4")
              .arg(where, QLatin1String(field), a ? xmlText(a) : text, expected);
    return false;
  };
  const QString identifier = tr("a whole number from -1");
  QVector<LogBookEntry> read;
  const auto walk = [&]() {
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
          read.push_back(e);
        }
      }
    }
    return true;
  };
  if (root && !walk()) root = nullptr;
  if (!root) {
    if (error) *error = why;
    return false;
  }
  if (entries) *entries += read;
  return true;
}

QString signOutUser(const QString& activeViewFile, LogBookWrite* write) {
  const QString text = tr("User signed out successfully");
  const LogBookWrite w = insertLogBookEntry(actionCode(UserAction::SignedOut), text, activeViewFile);
  if (write) *write = w;
  userSession().signOut();
  return text;
}
