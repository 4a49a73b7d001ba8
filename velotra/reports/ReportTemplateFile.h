// Report template files (.grep): one template line per text line, UTF-8.
// Parsed into lines first; the dialog and the unattended runs apply them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace reports {

// The lines of a template file's bytes: UTF-8 (a leading byte-order mark is
// dropped), or Latin-1 when the bytes are not valid UTF-8, which is what
// files written in a Western 8-bit encoding hold. CR LF, LF and CR end a
// line; each line is simplified (outer blanks removed, inner runs made one
// space). A line end after the last line starts no further line.
QStringList parseTemplateBytes(const QByteArray& bytes);

// The largest template read; real ones are a few kilobytes.
constexpr qint64 kMaxTemplateBytes = 1 << 20;

// True when the lines are a report template: at least one report tag
// ("_TAB...") or HTML element, so that a text of another kind is never
// pasted into a report as it stands.
bool holdsReportTemplate(const QStringList& lines);

// Reads and parses a report template: a ".grep" file (any letter case),
// regular and at most kMaxTemplateBytes long, of text without control
// characters, holding a template. False with the reason (naming the file)
// otherwise; *lines is then left as it was.
bool readTemplateFile(const QString& path, QStringList* lines, QString* error = nullptr);

// The file's bytes: every line followed by a line feed.
QByteArray templateFileBytes(const QStringList& lines);

// Writes through a temporary file that replaces the target only once it is
// complete, so a failed write leaves the old file as it was. False with the
// reason on failure.
bool writeTemplateFile(const QString& path, const QStringList& lines, QString* error = nullptr);

}  // namespace reports
