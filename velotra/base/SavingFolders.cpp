/*
 * Resolves and maintains the places where user files are kept, with the settings store as the
 * shared state between calls. Setting up the folders writes the root, the structure flag and one
 * path per kind, and the lookups later read those same keys, falling back to the root where a kind
 * has none. Data files are settled separately, moving to the application-data folder when the
 * stored file is read-only. QA/QC paths are derived from the QA folder, after the ID has been
 * checked to be a single plain entry name.
 */
#include "SavingFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QStandardPaths>
#include <QVector>
#include <algorithm>

#include "FileIo.h"
#include "VelotraSettings.h"

namespace {

const QString kRootKey = QStringLiteral("default_saving_dirs/root");
const QString kStructureKey = QStringLiteral("default_saving_dirs/useStructure");

QString appDataFile(const QString& name) {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).absoluteFilePath(name);
}

}  // namespace

// Each name serves twice: as the folder below the root and as the last part of its settings key.
// Renaming one therefore also loses the path stored under the old key.
const QStringList& savingSubFolders() {
  static const QStringList names{
      QStringLiteral("Calibrations"),     QStringLiteral("Certificates"),        QStringLiteral("Devices"),
      QStringLiteral("Efficiency_calibrations"), QStringLiteral("Models"),        QStringLiteral("Procedures"),
      QStringLiteral("Radiation_libraries"), QStringLiteral("Report_templates"), QStringLiteral("Reports"),
      QStringLiteral("Rois"),             QStringLiteral("Spectra"),             QStringLiteral("Templates"),
      QStringLiteral("QA")};
  return names;
}

QString defaultSavingRoot() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::HomeLocation))
      .absoluteFilePath(QStringLiteral("Velotra"));
}

QString savingFolderOf(const QString& subFolder) {
  VelotraSettings s;
  const QString root = s.value(kRootKey, defaultSavingRoot()).toString();
  if (!s.value(kStructureKey, true).toBool()) return root;
  // A kind without a stored path gives the root itself, not a sub-folder of that name below it.
  return s.value(QStringLiteral("default_saving_dirs/") + subFolder, root).toString();
}

QString documentFolder(const QString& documentPath) {
  // A device view's pseudo path (":/...") and a document not yet on disk
  // have no folder of their own.
  if (!documentPath.isEmpty() && !documentPath.startsWith(QLatin1Char(':'))) {
    const QFileInfo info(documentPath);
    // A relative path, or one whose folder has since gone, drops through to the stored folders
    // below.
    if (info.isAbsolute() && info.absoluteDir().exists()) return info.absolutePath();
  }
  VelotraSettings s;
  const QString root = s.value(kRootKey, defaultSavingRoot()).toString();
  const QString spectra = s.value(QStringLiteral("default_saving_dirs/Spectra"), root).toString();
  // The defaults are nested, so the last used folder wins, then the Spectra folder, then the
  // stored root, then the default root.
  return s.value(QStringLiteral("preferences/program/gxmlDir"), spectra).toString();
}

QDir checkSavingDir(const QString& preferred, const QString& fallback) {
  for (const QString& candidate : {preferred, fallback}) {
    if (candidate.isEmpty()) continue;
    QDir dir(candidate);
    if (dir.exists()) return dir;
    // Reached only for a missing folder. When its parents cannot be made either, the loop moves on
    // to the fallback.
    if (QDir().mkpath(dir.absolutePath())) return QDir(dir.absolutePath());
  }
  return QDir(QString());
}

bool updateFileSavingDirs(const QString& root, bool useStructure) {
  QDir rootDir(root);
  // mkdir makes a single level, so a mistyped parent fails here instead of creating a whole new
  // tree. No key has been touched at this point.
  if (!rootDir.exists() && !QDir().mkdir(rootDir.absolutePath())) return false;
  VelotraSettings s;
  // Every key this writes, as it was, so a failure puts them all back and
  // the old location keeps working.
  QStringList keys{kRootKey, kStructureKey};
  for (const QString& name : savingSubFolders())
    keys.append(QStringLiteral("default_saving_dirs/") + name);
  QVector<QVariant> before;
  // An invalid QVariant marks a key that was absent, which lets the restore below remove it again
  // instead of storing an empty value.
  for (const QString& key : keys) before.append(s.contains(key) ? s.value(key) : QVariant());

  bool all = true;
  QVector<QPair<QString, QString>> made;
  if (useStructure) {
    for (const QString& name : savingSubFolders()) {
      const QString path = QDir(rootDir.absolutePath()).absoluteFilePath(name);
      // An existing folder counts as made, so running this again on the same root succeeds. After
      // a failure the loop still tries the remaining names.
      if (QFileInfo(path).isDir() || QDir().mkdir(path))
        made.append({QStringLiteral("default_saving_dirs/") + name, path});
      else
        all = false;
    }
  }
  // The keys are written only once every folder is there, so a failure up to here needs no
  // restoring.
  if (!all) return false;
  s.setValue(kRootKey, root);
  s.setValue(kStructureKey, useStructure);
  // Without the structure flag this list is empty and the sub-folder paths stored earlier stay in
  // place; savingFolderOf() ignores them while the flag is off.
  for (const auto& m : made) s.setValue(m.first, m.second);
  // setValue() may only cache the change. The sync forces the write, so that the status tested
  // next tells whether it reached the store.
  s.sync();
  if (s.status() == QSettings::NoError) return true;
  for (int i = 0; i < keys.size(); ++i) {
    if (before.at(i).isValid())
      s.setValue(keys.at(i), before.at(i));
    else
      s.remove(keys.at(i));
  }
  s.sync();
  return false;
}

QString defaultDataFilePath(int kind) {
  switch (kind) {
    case kMaterialsData: return appDataFile(QStringLiteral("tovrin_materials.gdat"));
    case kLogBook: return appDataFile(QStringLiteral("tovrin_logbook.glog"));
    default: return appDataFile(QStringLiteral("tovrin_detectors.gdat"));
  }
}

void updateDataFileDirs(int kind) {
  QString key;
  switch (kind) {
    case kMaterialsData: key = QStringLiteral("default_data_dirs/MaterialsData"); break;
    case kLogBook: key = QStringLiteral("default_data_dirs/LogBook"); break;
    // The kind is normalised together with the key, so that key and default path belong to the
    // same data file for an unknown number too.
    default: key = QStringLiteral("default_data_dirs/DetectorData"); kind = kDetectorData; break;
  }
  const QString defaultPath = defaultDataFilePath(kind);
  VelotraSettings s;
  const QString stored = s.value(key, defaultPath).toString();
  if (stored.isEmpty()) return;

  const QFileInfo storedInfo(stored);
  // A stored folder that is gone is made again; when that fails, the stored file name is looked
  // for in the default folder.
  const QDir folder = checkSavingDir(storedInfo.absolutePath(), QFileInfo(defaultPath).absolutePath());
  QString file = folder.absoluteFilePath(storedInfo.fileName());
  const QFileInfo info(file);
  // A file that does not exist is neither writable nor readable, so it skips this branch and its
  // path is kept for later creation.
  if (!info.isWritable() && info.isReadable()) {
    // A data file on a medium we cannot write to: carry its content over to
    // the default file once, and use that from now on.
    if (!QFileInfo::exists(defaultPath)) {
      QFile in(file);
      const QByteArray content = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
      if (!content.isEmpty()) {
        QDir().mkpath(QFileInfo(defaultPath).absolutePath());
        velotra::replaceFile(defaultPath, content);
      }
    }
    file = defaultPath;
  }
  s.setValue(key, QFileInfo(file).absoluteFilePath());
}

// The stamp goes before the last dot: "a.b.txt" becomes "a.b_20300102-030405.txt", and with n = 2
// "a.b_20300102-030405-2.txt". A name without a dot gets it at the end.
QString backupFileName(const QString& path, const QDateTime& when, int n) {
  const QFileInfo fi(path);
  QString stamp = QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (n > 1) stamp += QStringLiteral("-%1").arg(n);
  const QString name = fi.fileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  const QString renamed = dot < 0 ? name + stamp : name.left(dot) + stamp + name.mid(dot);
  return fi.dir().filePath(renamed);
}

// Moves the file rather than duplicating it, so after success nothing is left at the old path. An
// empty path, a folder or a missing file returns false, and backupPath is written only on success.
bool createFileCopy(const QString& path, QString* backupPath, const QDateTime& when) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  // Taken once before the loop, so that the numbered names tried share one time and differ only in
  // n.
  const QDateTime stamp = when.isValid() ? when : QDateTime::currentDateTime();
  QFile file(path);
  // A rename never replaces an existing file, so a taken name only moves on
  // to the next number, also when another process takes it meanwhile.
  for (int n = 1; n <= 1000; ++n) {
    const QString target = backupFileName(path, stamp, n);
    if (QFileInfo::exists(target)) continue;
    if (file.rename(target)) {
      if (backupPath) *backupPath = target;
      return true;
    }
    // If the target exists now, another process took the name between the check and the rename,
    // and the next number is tried. If it does not, a further number would not help.
    if (!QFileInfo::exists(target)) return false;  // failed for another reason
  }
  return false;
}

QString qaSavingFolder() { return savingFolderOf(QStringLiteral("QA")); }

QStringList getQAFiles() {
  const QDir dir(qaSavingFolder());
  QStringList names = dir.entryList({QStringLiteral("*.gqa")}, QDir::Files, QDir::Unsorted);
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;  // names differing only in case keep one order
  });
  QStringList files;
  for (const QString& name : names) files << dir.absoluteFilePath(name);
  return files;
}

QString pathInsideFolder(const QString& folder, const QString& name) {
  // The two dot names contain no separator, so the character loop would let them through, yet they
  // mean the folder itself and its parent.
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QString();
  for (QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
      return QString();
  return QDir(folder).absoluteFilePath(name);
}

bool isPlainQaId(const QString& qaId) {
  // The folder "." is a mere placeholder here, since only the test of the name counts. The second
  // condition turns away an ID such as ".gqa", which has nothing before its last dot.
  return !pathInsideFolder(QStringLiteral("."), qaId).isEmpty() &&
         !QFileInfo(qaId).completeBaseName().isEmpty();
}

QString qaDefinitionFile(const QString& qaId) {
  if (!isPlainQaId(qaId)) return QString();
  // The ID loses what follows its last dot: both "weekly" and "weekly.gqa" lead to "weekly.gqa".
  // The result folder below uses the whole ID instead.
  return pathInsideFolder(qaSavingFolder(),
                          QFileInfo(qaId).completeBaseName() + QStringLiteral(".gqa"));
}

QString qaResultFolder(const QString& qaId) {
  return isPlainQaId(qaId) ? pathInsideFolder(qaSavingFolder(), qaId) : QString();
}
