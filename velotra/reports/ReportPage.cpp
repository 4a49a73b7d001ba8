#include "ReportPage.h"

#include "ReportStyle.h"

namespace reports {

QString reportPage(const QString& body, bool grayscale, const QString& fontFamily, int fontSize) {
  QString head = reportCreateHeader(grayscale, fontFamily, fontSize);
  // The character set first in the head, where a browser looks for it.
  head.replace(QStringLiteral("<head>\n"), QStringLiteral("<head>\n<meta charset=\"utf-8\">\n"));
  return head + QStringLiteral("<body>\n") + body + QStringLiteral("\n</body>\n</html>\n");
}

QByteArray reportPageUtf8(const QString& body, bool grayscale, const QString& fontFamily,
                          int fontSize) {
  return reportPage(body, grayscale, fontFamily, fontSize).toUtf8();
}

}  // namespace reports
