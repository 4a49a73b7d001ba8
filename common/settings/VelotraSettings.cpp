#include "VelotraSettings.h"

#include <QSet>

namespace {

QString joinKey(const QString& prefix, const QString& key) {
  if (prefix.isEmpty()) return key;
  if (key.isEmpty()) return prefix;
  return prefix + QLatin1Char('/') + key;
}

QString normalise(QString key) {
  key.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (key.contains(QStringLiteral("//"))) key.replace(QStringLiteral("//"), QStringLiteral("/"));
  if (key.startsWith(QLatin1Char('/'))) key.remove(0, 1);
  if (key.endsWith(QLatin1Char('/'))) key.chop(1);
  return key;
}

bool startsWithGroup(const QString& key, const QString& prefix) {
  if (prefix.isEmpty()) return true;
  return key.size() > prefix.size() && key.at(prefix.size()) == QLatin1Char('/') &&
         key.startsWith(prefix, Qt::CaseInsensitive);
}

// The stored spelling of a full key in store, or the key itself when it is new.
QString resolveIn(const QSettings& store, const QString& wanted) {
  if (store.contains(wanted)) return wanted;
  const QStringList keys = store.allKeys();
  for (const QString& k : keys)
    if (k.compare(wanted, Qt::CaseInsensitive) == 0) return k;
  // A new key below a group stored in another spelling joins that group.
  const int slash = wanted.lastIndexOf(QLatin1Char('/'));
  if (slash > 0) {
    const QString parent = wanted.left(slash);
    for (const QString& k : keys) {
      if (startsWithGroup(k, parent)) return k.left(parent.size()) + wanted.mid(slash);
    }
  }
  return wanted;
}

}  // namespace

VelotraSettings::VelotraSettings()
    : store_(std::make_unique<QSettings>(QString::fromLatin1(kOrganisation),
                                         QString::fromLatin1(kApplication))) {}

VelotraSettings::VelotraSettings(const QString& iniFile)
    : store_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

QString VelotraSettings::fullKey(const QString& key) const {
  return normalise(joinKey(groups_.join(QLatin1Char('/')), normalise(key)));
}

QString VelotraSettings::resolve(const QString& key) const {
  return resolveIn(*store_, fullKey(key));
}

QVariant VelotraSettings::value(const QString& key, const QVariant& defaultValue) const {
  return store_->value(resolve(key), defaultValue);
}

namespace {
// The value is already stored: the same value, or the same text as which an
// INI file gives numbers and flags back. Writing it again would only write
// the whole file once more.
bool alreadyStored(const QVariant& stored, const QVariant& value) {
  if (!stored.isValid() || !value.isValid()) return false;
  if (stored.userType() == value.userType()) return stored == value;
  const int plain = value.userType();
  const bool textual = plain == QMetaType::Bool || plain == QMetaType::Int || plain == QMetaType::Double ||
                       plain == QMetaType::LongLong || plain == QMetaType::UInt;
  return stored.userType() == QMetaType::QString && textual && stored.toString() == value.toString();
}
}  // namespace

void VelotraSettings::setValue(const QString& key, const QVariant& value) {
  const QString k = resolve(key);
  if (store_->contains(k) && alreadyStored(store_->value(k), value)) return;
  store_->setValue(k, value);
}

bool VelotraSettings::contains(const QString& key) const {
  return store_->contains(resolve(key));
}

void VelotraSettings::remove(const QString& key) {
  const QString wanted = fullKey(key);
  QSet<QString> doomed;
  for (const QString& k : store_->allKeys()) {
    if (k.compare(wanted, Qt::CaseInsensitive) == 0) doomed.insert(k);
    else if (startsWithGroup(k, wanted)) doomed.insert(k);
  }
  for (const QString& k : doomed) store_->remove(k);
  if (doomed.isEmpty()) store_->remove(wanted);
}

void VelotraSettings::beginGroup(const QString& group) { groups_.append(normalise(group)); }

void VelotraSettings::endGroup() {
  if (!groups_.isEmpty()) groups_.removeLast();
}

QString VelotraSettings::group() const { return groups_.join(QLatin1Char('/')); }

QStringList VelotraSettings::allKeys() const {
  const QString prefix = fullKey(QString());
  QStringList out;
  for (const QString& k : store_->allKeys())
    if (startsWithGroup(k, prefix)) out.append(prefix.isEmpty() ? k : k.mid(prefix.size() + 1));
  return out;
}

QStringList VelotraSettings::childKeys() const {
  QStringList out;
  for (const QString& k : allKeys())
    if (!k.contains(QLatin1Char('/')) && !out.contains(k, Qt::CaseInsensitive)) out.append(k);
  return out;
}

QStringList VelotraSettings::childGroups() const {
  QStringList out;
  for (const QString& k : allKeys()) {
    const int slash = k.indexOf(QLatin1Char('/'));
    if (slash < 0) continue;
    const QString g = k.left(slash);
    if (!out.contains(g, Qt::CaseInsensitive)) out.append(g);
  }
  return out;
}

void VelotraSettings::sync() { store_->sync(); }

QSettings::Status VelotraSettings::status() const { return store_->status(); }

// ---- the machine-wide store ----

QString VelotraMachineSettings::path() {
  const QString named = qEnvironmentVariable(kPathVariable);
  if (!named.isEmpty()) return named;
  // The native format names the file as Qt's user store does (".conf").
  return QSettings(QSettings::SystemScope, QString::fromLatin1(VelotraSettings::kOrganisation),
                   QString::fromLatin1(VelotraSettings::kApplication))
      .fileName();
}

// Nothing here ever writes: QSettings only writes back what was changed.
VelotraMachineSettings::VelotraMachineSettings()
    : store_(std::make_unique<QSettings>(path(), QSettings::IniFormat)) {}

QVariant VelotraMachineSettings::value(const QString& key, const QVariant& defaultValue) const {
  return store_->value(resolveIn(*store_, normalise(key)), defaultValue);
}

bool VelotraMachineSettings::contains(const QString& key) const {
  return store_->contains(resolveIn(*store_, normalise(key)));
}

QStringList VelotraMachineSettings::allKeys() const { return store_->allKeys(); }

QSettings::Status VelotraMachineSettings::status() const { return store_->status(); }
