/*
 * Holds the rights in force as 70 bits and answers whether an action may be carried out. A
 * credentials text becomes a UserRights, the single UserSession keeps it beside the user's data,
 * and requireRight tests it and logs a refusal. With users support off everybody holds all rights
 * but bit 0; with it on, rights come from signIn. The setting is read from two stores, of which
 * the machine-wide one can force it on. changeUsersSupport checks the right and that store before
 * it stores, applies and logs a change.
 */
#include "UserRights.h"

#include <QCoreApplication>

#include "Console.h"
#include "LogBook.h"
#include "Prompts.h"
#include "UnitsTexts.h"
#include "VelotraSettings.h"

UserRights UserRights::fromCredentials(const QString& credentials) {
  UserRights r;
  if (credentials.size() != kBits) return r;
  // The whole text is checked before the first bit is set, so a bad character near the end cannot
  // leave a half-filled set.
  for (QChar c : credentials)
    if (c != QLatin1Char('0') && c != QLatin1Char('1')) return r;
  // Character i stands for bit 69 - i: the first character is bit 69, the last is bit 0.
  for (int i = 0; i < kBits; ++i)
    if (credentials.at(i) == QLatin1Char('1')) r.bits_.set(static_cast<size_t>(kBits - 1 - i));
  return r;
}

UserRights UserRights::allButSignedIn() {
  UserRights r;
  r.bits_.set();
  r.bits_.reset(0);
  return r;
}

QString UserRights::toCredentials() const {
  // to_string writes the highest bit first, the order fromCredentials reads, so a valid text
  // survives the round trip unchanged.
  return QString::fromStdString(bits_.to_string());
}

// Bit 65 appears as bit 1 of word 2. Past bit 69 test answers false, so the rest of word 2 stays
// 0.
uint32_t UserRights::word(int index) const {
  uint32_t w = 0;
  for (int b = 0; b < 32; ++b)
    if (test(index * 32 + b)) w |= uint32_t(1) << b;
  return w;
}

void UserRights::set(int bit, bool on) {
  // Without the range check bitset::set would throw for a code outside the 70 bits; such a code is
  // ignored.
  if (bit >= 0 && bit < kBits) bits_.set(static_cast<size_t>(bit), on);
}

QList<int> UserRights::codes() const {
  QList<int> out;
  for (int b = 0; b < kBits; ++b)
    if (test(b)) out << b;
  return out;
}

UserSession& UserSession::instance() {
  // Built at the first call and kept for the rest of the run.
  static UserSession session;
  return session;
}

// A new window holds every right but bit 0 until users support says otherwise.
UserSession::UserSession() : rights_(UserRights::allButSignedIn()) {
  user_.credentials = rights_.toCredentials();
}

void UserSession::signIn(const stUserData& user) {
  user_ = user;
  rights_ = UserRights::fromCredentials(user.credentials);
  // This has to follow fromCredentials, which replaces the whole set. Even a user whose text is
  // invalid ends up with this one right.
  rights_.set(actionCode(UserAction::SignedIn));
  user_.credentials = rights_.toCredentials();
  // Emitted last, so that a slot reading the session finds user and rights already in step.
  emit changed();
}

void UserSession::signOut() {
  user_ = stUserData();
  // Without users support nobody signs in, and a sign-out reached anyway
  // must not leave the program with no rights at all.
  if (usersSupport_)
    rights_.clear();
  else
    rights_ = UserRights::allButSignedIn();
  user_.credentials = rights_.toCredentials();
  emit changed();
}

void UserSession::applyUsersSupport(bool on) {
  usersSupport_ = on;
  if (on) {
    if (user_.id == -1) rights_.clear();
  } else {
    // The signed-in user is dropped as well, so that his narrower rights do not outlast users
    // support.
    user_ = stUserData();
    rights_ = UserRights::allButSignedIn();
    user_.credentials = rights_.toCredentials();
  }
  emit changed();
}

namespace {

// "Edit" and "Execute" stand twice in the table; name them with their parent.
QString rightDisplayName(int right) {
  const QString name = userActionName(right);
  int same = 0;
  // Counts how many entries of the table bear this name, the right's own included; only a count
  // above 1 calls for the parent's name.
  for (const QString& n : userActionNames()) same += n == name ? 1 : 0;
  const int parent = userRightParent(right);
  if (same > 1 && parent >= 0) return userActionName(parent) + QLatin1Char(' ') + name;
  return name;
}

}  // namespace

QString rightRefusalText(UserAction right) {
  const UserSession& s = userSession();
  const QString name = rightDisplayName(actionCode(right));
  // The two-argument arg fills both places in one pass, so a user name containing "%2" is not
  // itself replaced.
  return s.userId() == -1
             ? QCoreApplication::translate(
                   "QObject",
                   "Nobody is signed in. Please sign in as a user who holds the "
                   "right \"%1\".")
                   .arg(name)
             : QCoreApplication::translate("QObject", "The user %1 does not hold the right \"%2\".")
                   .arg(s.user().username, name);
}

bool requireRight(UserAction right, QWidget* parent, RightRefusal how, QString* why) {
  if (userSession().hasRight(right)) return true;
  const QString text = rightRefusalText(right);
  if (why) *why = text;
  // Logged for a quiet refusal too; only the box depends on how.
  insertLogBookEntry(actionCode(right),
                     QCoreApplication::translate("QObject", "Refused: %1").arg(text), QString());
  if (how == RightRefusal::Box)
    prompts().warning(parent, QCoreApplication::translate("QObject", "Velotra"), text);
  return false;
}

namespace {
const char kUsersSupportKey[] = "preferences/program/usersSupport";
}

bool machineWideUsersSupport() {
  const VelotraMachineSettings machine;
  // A machine store that is there but cannot be read may enforce users
  // support: the program does not run as if it did not.
  if (machine.unreadable()) {
    // The setting may be asked for repeatedly, but the warning is given once per run.
    static bool said = false;
    if (!said)
      qCWarning(velotraNotes, "%s",
                qPrintable(QCoreApplication::translate(
                               "QObject",
                               "The machine-wide settings store %1 cannot be read: users support "
                               "is held on, as that store may enforce it.")
                               .arg(VelotraMachineSettings::path())));
    said = true;
    return true;
  }
  return machine.value(QLatin1String(kUsersSupportKey), false).toBool();
}

bool usersSupportSetting() {
  // The user's own store is read only when the machine-wide one does not switch users support on.
  if (machineWideUsersSupport()) return true;
  return VelotraSettings().value(QLatin1String(kUsersSupportKey), false).toBool();
}

// Only asks; requireUsersSupportChange makes the same test but tells and logs a refusal.
bool mayChangeUsersSupport() { return userSession().hasRight(UserAction::Admin); }

bool requireUsersSupportChange(QWidget* parent) { return requireRight(UserAction::Admin, parent); }

bool changeUsersSupport(bool on, QWidget* parent) {
  UserSession& session = userSession();
  // A request for the present state ends before the right is checked, so it leaves no refusal in
  // the log book.
  if (on == session.usersSupport()) return false;
  if (!requireUsersSupportChange(parent)) return false;
  // Asked only after the right is established. An unreadable machine store counts as on and blocks
  // switching off too.
  if (!on && machineWideUsersSupport()) {
    const QString text =
        QCoreApplication::translate("QObject",
                                    "Users support is switched on for every account of this "
                                    "machine; it cannot be switched off here.");
    insertLogBookEntry(actionCode(UserAction::Admin),
                       QCoreApplication::translate("QObject", "Refused: %1").arg(text), QString());
    prompts().warning(parent, QCoreApplication::translate("QObject", "Velotra"), text);
    return false;
  }
  VelotraSettings().setValue(QLatin1String(kUsersSupportKey), on);
  // Written while the change is made: switched off, nothing is logged any more.
  const QString text = on ? QCoreApplication::translate("QObject", "Users support switched on")
                          : QCoreApplication::translate("QObject", "Users support switched off");
  if (!on) insertLogBookEntry(actionCode(UserAction::Admin), text, QString());
  // When this switches users support on with nobody signed in, all rights go at once, and the next
  // protected action needs a sign-in.
  session.applyUsersSupport(on);
  if (on) {
    writeHeldLogBookEntries();
    insertLogBookEntry(actionCode(UserAction::Admin), text, QString());
  }
  return true;
}
