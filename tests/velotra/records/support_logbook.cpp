/*
 * Builds a log book as XML text in memory and writes it in one go, then adds a last entry through
 * appendLogBookEntry, so the file holds both hand-built text and the program's own output. A
 * failure at either step ends the process.
 */
#include "support_logbook.h"

#include <QFile>
#include <QTime>

#include "LogBook.h"

namespace logbooktest {

void writeLogBook(const QString& path, int n, QDate first) {
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOVRIN>\n";
  QDate day;
  for (int i = 0; i < n; ++i) {
    const QDate d = first.addDays(i / 10);
    // An entry's USER stays open until the next entry or the end of the loop closes it; day is
    // invalid before the first entry, which has nothing to close.
    if (d != day) {
      if (day.isValid()) xml += "        </USER>\n    </DATE>\n";
      xml += "    <DATE DATE=\"" + d.toString(Qt::ISODate).toLatin1() + "\">\n";
      day = d;
    } else {
      xml += "        </USER>\n";
    }
    const int user = 1 + i % 5;
    xml += "        <USER USERNAME=\"user" + QByteArray::number(user) + "\" ID=\"" +
           QByteArray::number(user) + "\">\n";
    const QTime t = QTime(8, 0).addSecs((i % 10) * 47 * 60);
    static const int actions[] = {2000, 16, 4, 11, 21, 1000, 0};
    xml += "            <ACTION NAME=\"\" ID=\"" + QByteArray::number(actions[i % 7]) +
           "\">\n                <TIME>" + t.toString(QStringLiteral("HH:mm:ss")).toLatin1() +
           "</TIME>\n                <FILENAME>/data/run" + QByteArray::number(i) +
           ".gxml</FILENAME>\n                <COMMENTS>entry " + QByteArray::number(i) +
           "</COMMENTS>\n            </ACTION>\n";
  }
  if (day.isValid()) xml += "        </USER>\n    </DATE>\n";
  xml += "</TOVRIN>\n";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size())
    qFatal("cannot write %s", qPrintable(path));
  f.close();
  LogBookEntry e;
  // Rounding up gives the first day without entries: for n = 25 the entries fill days 0 to 2 and
  // 34 / 10 = 3.
  e.date = first.addDays((n + 9) / 10);
  e.time = QTime(12, 0);
  e.userId = 9;
  e.userName = QStringLiteral("writer");
  e.actionId = 16;
  e.actionName = QStringLiteral("Analysis");
  e.fileName = QStringLiteral("/data/written.gxml");
  e.comments = QStringLiteral("by the writer");
  if (!appendLogBookEntry(path, e).written)
    qFatal("the writer did not append to %s", qPrintable(path));
}

}  // namespace logbooktest
