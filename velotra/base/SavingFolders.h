// Where the user's files live: one saving root with a sub-folder per file
// kind, the stored paths of the three per-user data files, time-stamped
// backups of damaged files, and the QA/QC definition files. All state is in
// the settings store.
#pragma once

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QStringList>

// The 13 sub-folders below the saving root, in the order they are made.
const QStringList& savingSubFolders();
// "Velotra" in the home folder, absolute: the default saving root.
QString defaultSavingRoot();
// The folder a file dialog proposes for a kind (one of savingSubFolders()):
// with default_saving_dirs/useStructure (default true) the kind's stored
// folder, else the stored root; either defaults to the default root.
QString savingFolderOf(const QString& subFolder);

// Where the open and save dialogs of documents start: the folder of the
// given document when it is a file on disk, else the folder a document was
// last saved to (preferences/program/gxmlDir), which defaults to the
// Spectra saving folder.
QString documentFolder(const QString& documentPath);

// A folder that exists: the preferred one (made with its parents when
// missing), else the fallback, else the current working folder.
QDir checkSavingDir(const QString& preferred, const QString& fallback);

// Makes the root (one level: its parent must exist) and, with the structure
// flag, every sub-folder, storing their paths. False when the root or a
// sub-folder could not be made or the store could not be written; a failure
// leaves every key as it was (folders already made stay).
bool updateFileSavingDirs(const QString& root, bool useStructure);

enum DataFileKind { kDetectorData = 1, kMaterialsData = 2, kLogBook = 3 };
// The data files' default names in the application-data folder.
QString defaultDataFilePath(int kind);
// Settles the stored path of a data file; a file that cannot be written is
// replaced by the default file (seeded with its content when there is none
// yet). Kinds other than 2 and 3 count as 1.
void updateDataFileDirs(int kind);

// Renames an existing file aside: "name_yyyyMMdd-HHmmss.suffix" beside it,
// with "-2", "-3"... added when that name is taken (a second backup within
// the same second). when defaults to now. The new path goes to backupPath.
bool createFileCopy(const QString& path, QString* backupPath = nullptr, const QDateTime& when = QDateTime());
// The name createFileCopy tries first (n = 1) and then (n = 2, 3, ...).
QString backupFileName(const QString& path, const QDateTime& when, int n = 1);

// The QA/QC folder, where definitions (.gqa) and their result folders
// live: the saving folder of the kind "QA" (savingFolderOf), so listing,
// saving, running, reviewing and deleting all look in the same place.
QString qaSavingFolder();
// The "*.gqa" files of the QA/QC folder, absolute, sorted by name without
// regard to case.
QStringList getQAFiles();
// True when a QA/QC ID can name its definition file and its result folder
// inside the QA/QC folder: not empty, not "." or "..", no separator or
// control character, and a file base name left before its last dot.
bool isPlainQaId(const QString& qaId);
// The definition file of an ID in the QA/QC folder: the ID's complete base
// name with ".gqa". Empty when the ID is not plain.
QString qaDefinitionFile(const QString& qaId);
// The folder of a QA/QC definition's results: the definition's ID as one
// folder inside the QA/QC folder. Empty when the ID, which comes from the
// definition file, cannot name such a folder.
QString qaResultFolder(const QString& qaId);
// A single entry name inside folder, or empty when the name would reach
// outside it.
QString pathInsideFolder(const QString& folder, const QString& name);
