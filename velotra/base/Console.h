// Console output of start-up and the silent run. Texts are written in the
// system's 8-bit encoding and flushed at once; the colour and weight escapes
// are written only when the stream is a terminal, so a log file or a pipe
// gets plain text.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <cstdio>

// The program's own warnings: kept on the console in every run.
Q_DECLARE_LOGGING_CATEGORY(velotraNotes)

namespace console {

enum class Style { Reset, Bold, Cyan, Red, Green, Note };

// The escape sequence of the style for that stream, or an empty text when
// the stream is not a terminal.
QString style(FILE* stream, Style s);

void write(FILE* stream, const QString& text);

// Text in a style, then the reset: {style}text{reset}.
QString styled(FILE* stream, Style s, const QString& text);

// The silent run's steps on standard output: "Step... " leaves the line
// open for its outcome, "successfully done!" in green or the error in red.
void step(const QString& text);
void stepDone();
void stepFailed(const QString& text);

// From here on Qt's own notes and warnings (its platform plugin's among them)
// stay off the console, so an unattended run prints only its own lines;
// critical and fatal messages, and those of the program's own categories,
// still reach standard error.
void keepQtNotesOff();

}  // namespace console
