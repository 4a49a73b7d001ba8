// User rights and the one check at the entry of every command.
//
// A user's rights are 70 bits; bit n grants the action of code n (see
// ProgramTables.h). Their stored form, the credentials text, is exactly 70
// characters "0" or "1" with bit 69 first. A text of any other length or
// with any other character grants nothing: a short text is never
// renumbered into other rights.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <bitset>
#include <cstdint>

#include "ProgramTables.h"

class QWidget;

class UserRights {
 public:
  static constexpr int kBits = 70;

  UserRights() = default;
  // Nothing for a text that is not exactly 70 characters of "0" and "1".
  static UserRights fromCredentials(const QString& credentials);
  // Every right but bit 0: what everybody holds while users support is off.
  static UserRights allButSignedIn();

  QString toCredentials() const;
  // Bits 0-31, 32-63 and 64-69, as the docks and dialogs take them.
  uint32_t word(int index) const;

  bool test(int bit) const { return bit >= 0 && bit < kBits && bits_.test(static_cast<size_t>(bit)); }
  bool has(UserAction a) const { return test(actionCode(a)); }
  void set(int bit, bool on = true);
  void clear() { bits_.reset(); }
  bool none() const { return bits_.none(); }
  // The set bits, ascending.
  QList<int> codes() const;

  bool operator==(const UserRights& o) const { return bits_ == o.bits_; }
  bool operator!=(const UserRights& o) const { return bits_ != o.bits_; }

 private:
  std::bitset<kBits> bits_;
};

// Who is signed in and what he may do, for the whole program. The main
// window keeps its signed-in user here, so that every command, dialog and
// dock asks the same place.
class UserSession : public QObject {
  Q_OBJECT
 public:
  static UserSession& instance();

  const stUserData& user() const { return user_; }
  // Users support as the program runs with it: set once at start and
  // changed only through changeUsersSupport.
  bool usersSupport() const { return usersSupport_; }
  int userId() const { return user_.id; }
  const UserRights& rights() const { return rights_; }
  bool hasRight(UserAction a) const { return rights_.has(a); }

  // Takes over a signed-in user: his rights from his credentials (a text
  // that is not valid grants none) plus bit 0, and his credentials rewritten
  // as 70 characters.
  void signIn(const stUserData& user);
  // Nobody signed in; no rights with users support on (credentials seventy
  // "0"), every right but bit 0 with it off.
  void signOut();
  // Users support switched on or off: on, nobody signed in keeps no rights;
  // off, nobody is signed in and every right but bit 0 is held.
  void applyUsersSupport(bool on);

 signals:
  void changed();

 private:
  UserSession();
  stUserData user_;
  UserRights rights_;
  bool usersSupport_ = false;
};

inline UserSession& userSession() { return UserSession::instance(); }

// How a refused right is told: a box through the prompts seam (a command
// in the window), or only in the text handed back (a step of a run, whose
// caller reports it in its own way).
enum class RightRefusal { Box, Quiet };

// The one check at the entry of every command and of every step of a run:
// true when the signed-in user (with users support off, anybody) holds the
// right. A refusal is told as asked, its text goes to *why, and it is
// written to the log book, so that every attempt leaves a trace.
bool requireRight(UserAction right, QWidget* parent, RightRefusal how = RightRefusal::Box,
                  QString* why = nullptr);
// The refusal's text for the signed-in user.
QString rightRefusalText(UserAction right);

// Users support as the stores say, read once at start: on when the
// machine-wide store switches it on, whatever the user's own store says;
// otherwise the user's store (default off).
bool usersSupportSetting();
bool machineWideUsersSupport();
// Switching users support on or off needs the administrator right: without
// it a user could switch it off and so gain every right.
bool mayChangeUsersSupport();
bool requireUsersSupportChange(QWidget* parent);
// The one way to switch users support while the program runs: the
// administrator right is required (a refusal told and logged), the
// machine-wide store's "on" cannot be undone, and the change is stored in
// the user's store, applied and logged. False when nothing changed.
bool changeUsersSupport(bool on, QWidget* parent);
