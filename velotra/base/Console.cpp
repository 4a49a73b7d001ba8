/*
 * Writes styled text to the console and filters Qt's messages. The step functions pass their text
 * through write(), which flushes after each piece, so an open line is visible while its step runs.
 * Once keepQtNotesOff() has installed quietHandler(), the messages it lets through go to the
 * handler saved in qtHandler.
 */
#include "Console.h"

#include <unistd.h>

#include <QCoreApplication>
#include <cstring>

Q_LOGGING_CATEGORY(velotraNotes, "velotra")

namespace console {

namespace {

// While this is null, quietHandler() formats and prints the message to standard error itself.
QtMessageHandler qtHandler = nullptr;

// Notes below critical are the program's to print only when they come from
// one of its own categories.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const char* category = context.category ? context.category : "default";
  // Only the first seven characters are compared, so a category such as "velotra.io" counts as the
  // program's own too.
  const bool own = std::strncmp(category, "velotra", 7) == 0;
  if (!(type == QtCriticalMsg || type == QtFatalMsg || own)) return;
  if (qtHandler) {
    qtHandler(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
    std::fflush(stderr);
  }
}

}  // namespace

void keepQtNotesOff() {
  QtMessageHandler previous = qInstallMessageHandler(quietHandler);
  // On a second call the previous handler is quietHandler itself; saving that would make it call
  // itself without end.
  if (previous != quietHandler) qtHandler = previous;
}

QString style(FILE* stream, Style s) {
  // The test is made for each stream, so with only standard output redirected, standard error
  // keeps its colours.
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
