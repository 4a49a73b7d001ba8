#include "UserRights.h"

#include <QCoreApplication>

#include "Prompts.h"
#include "UnitsTexts.h"

UserRights UserRights::fromCredentials(const QString& credentials) {
  UserRights r;
  if (credentials.size() != kBits) return r;
  for (QChar c : credentials)
    if (c != QLatin1Char('0') && c != QLatin1Char('1')) return r;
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
  return QString::fromStdString(bits_.to_string());
}

uint32_t UserRights::word(int index) const {
  uint32_t w = 0;
  for (int b = 0; b < 32; ++b)
    if (test(index * 32 + b)) w |= uint32_t(1) << b;
  return w;
}

void UserRights::set(int bit, bool on) {
  if (bit >= 0 && bit < kBits) bits_.set(static_cast<size_t>(bit), on);
}

QList<int> UserRights::codes() const {
  QList<int> out;
  for (int b = 0; b < kBits; ++b)
    if (test(b)) out << b;
  return out;
}

UserSession& UserSession::instance() {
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
  rights_.set(actionCode(UserAction::SignedIn));
  user_.credentials = rights_.toCredentials();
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
  for (const QString& n : userActionNames()) same += n == name ? 1 : 0;
  const int parent = userRightParent(right);
  if (same > 1 && parent >= 0) return userActionName(parent) + QLatin1Char(' ') + name;
  return name;
}

}  // namespace

bool requireRight(UserAction right, QWidget* parent) {
  const UserSession& s = userSession();
  if (s.hasRight(right)) return true;
  const QString name = rightDisplayName(actionCode(right));
  const QString text =
      s.userId() == -1
          ? QCoreApplication::translate("QObject", "Nobody is signed in. Please sign in as a user who holds the "
                                                   "right \"%1\".")
                .arg(name)
          : QCoreApplication::translate("QObject", "The user %1 does not hold the right \"%2\".")
                .arg(s.user().username, name);
  prompts().warning(parent, QCoreApplication::translate("QObject", "Velotra"), text);
  return false;
}

bool mayChangeUsersSupport() { return userSession().hasRight(UserAction::Admin); }

bool requireUsersSupportChange(QWidget* parent) { return requireRight(UserAction::Admin, parent); }
