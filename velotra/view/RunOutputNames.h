// The names of the files a QA run, a procedure and a batch item write.
#pragma once

#include <QDateTime>
#include <QString>

// <folder>/<id>_yyyyMMdd_HHmmss.gxml
QString qaOutputPath(const QString& folder, const QString& qaId, const QDateTime& when);
// The procedure's output name with its base name stamped:
// <dir>/<complete base name>_yyyyMMdd_HHmmss.gxml
QString stampedOutputPath(const QString& fileName, const QDateTime& when);
// A batch item's base name: the complete base name of the document's short
// file name, then "_" and the stamp when there is one.
QString batchOutputBaseName(const QString& shortFileName, const QString& stamp);
