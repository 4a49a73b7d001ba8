// Whole files written by the records dialogs: through the one atomic
// writer, with its reason in the program's words on failure.
#pragma once

#include <QByteArray>
#include <QString>

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error);
// The page printed to a PDF file on A4 paper; a failed print leaves an
// existing file as it was and says why.
bool writePdfPage(const QString& path, const QString& html, bool landscape, QString* error);
