#include "Console.h"

#include <unistd.h>

#include <QCoreApplication>

namespace console {

QString style(FILE* stream, Style s) {
  if (!stream || !isatty(fileno(stream))) return QString();
  switch (s) {
    case Style::Reset:
      return QStringLiteral("\x1b[0m");
    case Style::Bold:
      return QStringLiteral("\x1b[1m");
    case Style::Cyan:
      return QStringLiteral("\x1b[96m");
    case Style::Red:
      return QStringLiteral("\x1b[91m");
    case Style::Green:
      return QStringLiteral("\x1b[92m");
    case Style::Note:
      return QStringLiteral("\x1b[94m\x1b[47m");
  }
  return QString();
}

void write(FILE* stream, const QString& text) {
  if (!stream) return;
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
  std::fflush(stream);
}

QString styled(FILE* stream, Style s, const QString& text) {
  return style(stream, s) + text + style(stream, Style::Reset);
}

void step(const QString& text) { write(stdout, text + QLatin1Char(' ')); }

void stepDone() {
  write(stdout, styled(stdout, Style::Green, QCoreApplication::translate("MainWindow", "successfully done!")) +
                    QLatin1Char('\n'));
}

void stepFailed(const QString& text) { write(stdout, styled(stdout, Style::Red, text) + QLatin1Char('\n')); }

}  // namespace console
