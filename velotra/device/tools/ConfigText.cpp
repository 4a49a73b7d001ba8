/*
 * Turns the configuration text into rows, checks values and builds the text to upload. configRows
 * splits the text, checkConfigValue judges one value by the first rule whose name part matches,
 * and checkConfigText runs both over a whole text. configUpload goes the other way and writes rows
 * back into the lines they came from, matching them by exact name. A name without a rule of its
 * own is put to the board's parameters, and what the board does not know is accepted.
 */
#include "ConfigText.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "Board.h"
#include "Channel.h"
#include "HVChannel.h"
#include "ModelParameter.h"
#include "Spectra.h"

namespace VARN {

namespace {

// Case counts here, unlike in has: "ch_x" is treated as a plain name and keeps its place in the
// text.
bool prefixed(const QString& name) {
  return name.startsWith(QLatin1String("CH_")) || name.startsWith(QLatin1String("HV")) ||
         name.startsWith(QLatin1String("ENERGY")) || name.startsWith(QLatin1String("ROI"));
}

// Matches anywhere in the name and ignores case, so a short part also catches longer names that
// contain it.
bool has(const QString& name, const char* part) {
  return name.contains(QLatin1String(part), Qt::CaseInsensitive);
}

// The value of a line: between the first and second "=", or everything
// after the first for the watchdog request, which may hold "=" itself.
QString lineValue(const QString& line, const QString& name) {
  const int eq = line.indexOf(QLatin1Char('='));
  const QString rest = line.mid(eq + 1);
  if (has(name, "WD_request")) return rest;
  const int second = rest.indexOf(QLatin1Char('='));
  return second < 0 ? rest : rest.left(second);
}

// Blanks around "=" stay in both parts: "A = 5" gives "A " and " 5". configUpload compares names
// exactly, so trimming the name only here would make it miss the line and add the row as a new
// one.
ConfigRow rowOf(const QString& line) {
  const QString name = line.left(line.indexOf(QLatin1Char('=')));
  return {name, lineValue(line, name)};
}

// An empty text, "1.5" and a number too large for int all read as 0.
int leniantInt(const QString& v) {
  bool ok = false;
  const int n = v.toInt(&ok);
  return ok ? n : 0;
}

double leniantNumber(const QString& v) {
  bool ok = false;
  const double n = v.toDouble(&ok);
  return ok ? n : 0;
}

// The node that holds a name's parameter, by the name's beginning.
ParametrizedBase* nodeFor(Board* board, const QString& upper) {
  // The first channel and the first HV channel stand for all of them. A null result means there is
  // nothing to ask, and deviceModelAllows then lets the value pass.
  if (!board || board->channels().empty()) return nullptr;
  Channel* first = board->channels().front().get();
  if (upper.startsWith(QLatin1String("HVRANGE"))) {
    if (board->hvChannels().empty()) return nullptr;
    return board->hvChannels().front()->getActiveRange();
  }
  if (upper.startsWith(QLatin1String("CH"))) return first;
  if (upper.startsWith(QLatin1String("ENERGY"))) return first->spectrum();
  if (upper.startsWith(QLatin1String("ROI"))) {
    Spectrum* s = first->spectrum();
    // One digit is read as the index, which covers ROIs 0 to 9, in line with the limit of 10 that
    // checkConfigValue sets on "NROIs".
    if (!s || upper.size() < 4 || !upper[3].isDigit()) return nullptr;
    return s->roi(size_t(upper[3].digitValue()));
  }
  return nullptr;
}

// A name such as "ch_threshold" is looked up as "PARAM_CH_THRESHOLD". Only RANGE and LIST
// parameters can refuse; list values are compared in upper case.
bool deviceModelAllows(Board* board, const QString& name, const QString& value) {
  const QString upper = name.toUpper();
  ParametrizedBase* node = nodeFor(board, upper);
  if (!node) return true;
  ModelParameter* p = node->getParameter((QStringLiteral("PARAM_") + upper).toStdString());
  if (!p) return true;
  if (p->getKind() == RANGE) return p->isValueAllowed(leniantNumber(value));
  if (p->getKind() == LIST) return p->isCodenameAllowed(value.toUpper().toStdString());
  return true;
}

}  // namespace

ConfigRows configRows(const QString& text) {
  ConfigRows out;
  QStringList deferred;
  bool started = false;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    // Nothing after the end is uploaded, so nothing after it is offered.
    if (line.contains(QLatin1String("$END"))) break;
    if (line.split(QLatin1Char('=')).size() < 2) continue;
    const QString name = line.left(line.indexOf(QLatin1Char('=')));
    if (name.startsWith(QLatin1Char(';')) || name.startsWith(QLatin1Char('$'))) continue;
    // Lines before the first "FacilityCode" name are dropped; from then on the flag stays set and
    // every parameter line counts.
    if (!started && !has(name, "FacilityCode")) continue;
    started = true;
    if (prefixed(name)) {
      deferred << line;
      continue;
    }
    const ConfigRow r = rowOf(line);
    if (has(name, "NROIs")) out.roiCount = leniantInt(r.value);
    out.rows << r;
  }
  // Whole lines are sorted, so "ROI0_HIGH" comes before "ROI0_LOW", the order newRoiRows also
  // uses, and "ROI10_" comes before "ROI1_".
  std::sort(deferred.begin(), deferred.end());  // by UTF-16 code units
  for (const QString& line : deferred) out.rows << rowOf(line);
  return out;
}

ValueCheck checkConfigValue(const QString& rawName, const QString& typed, const QString& nroisCell,
                            Board* board, int listsMax) {
  // The rules below form one chain in which the first match decides, so their order matters: a
  // name containing "Save" is held to TRUE or FALSE even if a later rule would match it too.
  ValueCheck c;
  const QString name = QString(rawName).remove(QLatin1Char(' '));
  QString value = QString(typed).remove(QLatin1Char(' '));
  auto refuse = [&] {
    c.accepted = false;
    c.refusal = QStringLiteral("Value ") + value + QStringLiteral(" not allowed for ") + name;
    if (has(name, "LIVETIME")) c.refusal += QStringLiteral("\nTime must be in ns unit.");
    return c;
  };
  // A value becomes one line of the text: it may not end the line, start
  // another or end the text early.
  if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
      value.contains(QLatin1String("$END")) ||
      (value.contains(QLatin1Char('=')) && !has(name, "WD_request")))
    return refuse();
  auto oneOf = [&](std::initializer_list<const char*> allowed, Qt::CaseSensitivity cs) {
    for (const char* a : allowed)
      if (value.compare(QLatin1String(a), cs) == 0) return true;
    return false;
  };
  auto intIn = [&](long long lo, long long hi) {
    const long long v = leniantInt(value);
    return v >= lo && v <= hi;
  };
  bool ok = true;
  if (has(name, "FilesPath")) {
    // Both slashes are added where they are missing, so "data" becomes "/data/" and an empty value
    // becomes "/". This rule never refuses; it only leaves a notice when it changed something.
    QString fixed = value;
    if (!fixed.startsWith(QLatin1Char('/'))) fixed.prepend(QLatin1Char('/'));
    if (!fixed.endsWith(QLatin1Char('/'))) fixed.append(QLatin1Char('/'));
    if (fixed != value)
      c.notice = QStringLiteral("Files path automatically fixed: must start and end with /");
    value = fixed;
  } else if (has(name, "DataFileExtension")) {
    ok = oneOf({".spe", ".txt"}, Qt::CaseSensitive);
  } else if (has(name, "MonthlyFolders") || has(name, "NTPstatus") ||
             name == QLatin1String("eWD") || name == QLatin1String("iWD")) {
    ok = oneOf({"false", "true"}, Qt::CaseSensitive);
  } else if (has(name, "Ch_Measurement_Time")) {
    const double v = leniantNumber(value);
    ok = v >= 0 && v <= 864000;
  } else if (has(name, "Counts_Thr_ROI")) {
    // A null cell means there is no count to compare with, and the check is skipped. With a count
    // of 3 the values 0, 1 and 2 pass and 3 is refused; an empty cell that is not null counts as 0
    // and refuses everything.
    if (!nroisCell.isNull()) {
      const int n = leniantInt(QString(nroisCell).remove(QLatin1Char(' ')));
      const int v = leniantInt(value);
      ok = v >= 0 && v < n;
    }
  } else if (has(name, "WorkingMode")) {
    ok = oneOf({"ATTENDED", "UNATTENDED"}, Qt::CaseInsensitive);
  } else if (has(name, "AcquisitionMode")) {
    ok = oneOf({"MCA", "LIST"}, Qt::CaseInsensitive);
  } else if (has(name, "Save") || has(name, "Keep")) {
    ok = oneOf({"TRUE", "FALSE"}, Qt::CaseInsensitive);
  } else if (has(name, "ListsBuffSize")) {
    ok = intIn(0, listsMax);
  } else if (has(name, "ListsFileFormat")) {
    ok = oneOf({"ASCII", "BINARY"}, Qt::CaseInsensitive);
  } else if (has(name, "LogLevel")) {
    ok = intIn(0, 2);
  } else if (has(name, "NROIs")) {
    ok = intIn(0, 10);
  } else if (has(name, "LIVETIME")) {
    const double v = leniantNumber(value);
    // Zero is allowed as a special case; any other time must be at least one second in
    // nanoseconds, so 500 is refused with the unit hint.
    ok = v == 0 || v >= 1000000000.0;
  } else {
    ok = deviceModelAllows(board, name, value);
  }
  if (!ok) return refuse();
  c.accepted = true;
  c.value = value;
  return c;
}

QString checkConfigText(const QString& text, Board* board, int listsMax) {
  // Line ends are made uniform first because checkConfigValue refuses a carriage return, which
  // every row of a "\r\n" text would otherwise carry.
  QString normalised = text;
  normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const ConfigRows rows = configRows(normalised);
  // The ROI count is fetched before the checks, since the row that depends on it may stand ahead
  // of the count. It stays null when no row has it.
  QString nrois;
  for (const ConfigRow& r : rows.rows)
    if (has(r.name, "NROIs")) {
      nrois = r.value;
      break;
    }
  for (const ConfigRow& r : rows.rows) {
    const ValueCheck c = checkConfigValue(r.name, r.value, nrois, board, listsMax);
    if (!c.accepted) return c.refusal;
  }
  return QString();
}

// From 2 to 4 gives four rows, for ROI 2 and ROI 3; nothing comes back when from is not below to.
QVector<ConfigRow> newRoiRows(int from, int to) {
  QVector<ConfigRow> out;
  for (int i = from; i < to; ++i) {
    out << ConfigRow{QStringLiteral("ROI%1_HIGH").arg(i), QStringLiteral("32767")};
    out << ConfigRow{QStringLiteral("ROI%1_LOW").arg(i), QStringLiteral("0")};
  }
  return out;
}

bool isRoiLimitName(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^ROI\\d+_"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re.match(name).hasMatch();
}

// Works in three steps: rewrite the lines that have a row, cut after "$END", then insert the rows
// that matched no line. Lines without a row, such as comments, are sent unchanged.
ConfigUpload configUpload(const QString& textAsRead, const QVector<ConfigRow>& rows, int max) {
  QStringList lines = textAsRead.split(QLatin1Char('\n'));
  QSet<QString> written;
  for (QString& line : lines) {
    const int eq = line.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? line : line.left(eq);
    for (const ConfigRow& r : rows)
      if (r.name == name) {
        line = r.name + QStringLiteral(" = ") + r.value;
        written.insert(r.name);
        break;
      }
  }
  int end = -1;
  for (int i = 0; i < lines.size() && end < 0; ++i)
    if (lines[i].contains(QLatin1String("$END"))) end = i;
  if (end >= 0) lines = lines.mid(0, end + 1);
  // Rows with no line of their own (ROIs added in the table) go in before
  // the end, so the device gets their limits with the new count.
  QStringList added;
  for (const ConfigRow& r : rows)
    if (!written.contains(r.name)) added << r.name + QStringLiteral(" = ") + r.value;
  const int at = end >= 0 ? end : lines.size();
  // Inserting at the index of "$END" pushes that line down. With it at index 2, two added rows
  // land at 2 and 3 in their own order and "$END" moves to 4.
  for (int i = 0; i < added.size(); ++i) lines.insert(at + i, added[i]);
  ConfigUpload u;
  for (const QString& l : lines) u.bytes += l.toUtf8() + '\n';
  // The length is measured in UTF-8 bytes, not characters, with the line ends included. A negative
  // max switches the limit off, and a refused text is cleared so that none of it is left to send.
  if (max >= 0 && u.bytes.size() > max) {
    u.refusal =
        QStringLiteral("The configuration text is %1 bytes long; the device takes at most %2.")
            .arg(u.bytes.size())
            .arg(max);
    u.bytes.clear();
  }
  return u;
}

}  // namespace VARN
