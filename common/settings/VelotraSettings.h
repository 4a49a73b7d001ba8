// The settings store of the program (organisation TOLMIRA, application
// Velotra). Key names match without regard to case, as the registry does on
// the platform the store was first written for: one part of the program may
// write "defaultDetector" and another read "defaultdetector".
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "SettingsStamp.h"

class VelotraSettings {
 public:
  static constexpr const char* kOrganisation = "TOLMIRA";
  static constexpr const char* kApplication = "Velotra";

  // The user's store.
  VelotraSettings();
  // The user's store, its stamp just taken by the caller: a kept view the
  // stamp still matches is read without another look at the files.
  explicit VelotraSettings(const velotra::SettingsStamp& now);
  // A store in an INI file of its own (tests, exported settings).
  explicit VelotraSettings(const QString& iniFile);

  VelotraSettings(const VelotraSettings&) = delete;
  VelotraSettings& operator=(const VelotraSettings&) = delete;

  QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
  void setValue(const QString& key, const QVariant& value);
  bool contains(const QString& key) const;
  // Removes the key (or group) in every spelling.
  void remove(const QString& key);

  void beginGroup(const QString& group);
  void endGroup();
  QString group() const;

  // Keys and groups directly below the current group, in their stored spelling.
  QStringList childKeys() const;
  QStringList childGroups() const;
  QStringList allKeys() const;

  void sync();
  QSettings::Status status() const;

  // The stored spelling of a key, or the key itself when it is new.
  QString resolve(const QString& key) const;

 private:
  struct View;

  QString fullKey(const QString& key) const;
  void openUserStore() const;
  // The object's QSettings, made at its first use where the object reads
  // from a kept view of the user's store.
  QSettings& store() const;
  // The kept view of the user's store while it holds for this object; else
  // null, and the object reads through its QSettings.
  const View* view() const;
  // The keys of the store, of a view where there is one.
  QStringList storeKeys() const;
  static std::shared_ptr<const View>& keptView();

  mutable std::unique_ptr<QSettings> store_;
  mutable std::shared_ptr<const View> view_;
  // Whether the QSettings, made by the constructor, still reads the files
  // as they were when it was made, so that a view may be taken of it.
  mutable bool mayKeepView_ = false;
  mutable velotra::SettingsStamp opened_;
  QStringList groups_;
};

// The machine-wide store: settings an administrator sets for every account
// of the machine, read-only to the program. It is one file at a fixed
// system path (kFixedPath, /etc/velotra/Velotra.conf unless the build names
// another), whatever the environment says: an account cannot point the
// program at a store of its own and so lift what the machine enforces. Only
// a build made with the override (the test build) reads the file named by
// VELOTRA_MACHINE_SETTINGS instead. Keys match whatever their case, as in
// the user's store. A missing file is an empty store; a file that is there
// but cannot be read is one too, and says so (unreadable()).
class VelotraMachineSettings {
 public:
  static constexpr const char* kPathVariable = "VELOTRA_MACHINE_SETTINGS";
  static const char* const kFixedPath;

  VelotraMachineSettings();
  VelotraMachineSettings(const VelotraMachineSettings&) = delete;
  VelotraMachineSettings& operator=(const VelotraMachineSettings&) = delete;

  // The file the store is read from.
  static QString path();
  // Whether this build lets VELOTRA_MACHINE_SETTINGS name the file.
  static bool overrideAllowed();

  QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
  bool contains(const QString& key) const;
  QStringList allKeys() const;
  QSettings::Status status() const;
  // The file is there but cannot be read (no permission, not a regular
  // file): what the machine enforces is not known.
  bool unreadable() const { return unreadable_; }

 private:
  std::unique_ptr<QSettings> store_;
  bool unreadable_ = false;
};
